// A SID read from an inbound command into a sidNo member.
#pragma once

#include <cstddef>

#include "codec/reader.h"
#include "parleybot/records.h"

namespace parleybot::inbound {

// The SID of the 4 bytes at p. A command that ends early gives zeros for the
// bytes it does not hold: inbound data is decoded as far as it goes, never
// rejected.
inline sidNo sidAt(const codec::Reader& in, std::size_t p) {
    return sidNo{in.byte(p), in.byte(p + 1), in.byte(p + 2), in.byte(p + 3)};
}

}  // namespace parleybot::inbound
