// Outbound commands composed as bytes (rules in composer.h).
#include "codec/composer.h"

#include <algorithm>

#include "codec/notation.h"
#include "codec/sid.h"
#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::codec {

// `bytes` is the width as a word: u16(70000) throws "value does not fit two bytes: 70000".
void Command::doesNotFit(std::int32_t v, const char* bytes) {
    throw InvalidArgument(std::string("value does not fit ") + bytes + " bytes: " + std::to_string(v));
}

Command& Command::sidNotBytes(const sidNo& s) { return text(sidBytes(s)); }

// Adds at least kTypicalSize beyond the used bytes, so a run of small appends does not resize each
// time: 120 used and 10 wanted gives 248.
void Command::grow(std::size_t n) { room_.resize(used_ + std::max(n, kTypicalSize)); }

namespace {
constexpr std::size_t kLargestKeptBuffer = 4096;
thread_local std::string tSpareBuffer;
}  // namespace

std::string Command::reusedBuffer() { return std::move(tSpareBuffer); }

void Command::keepForReuse(std::string& buffer) {
    const std::size_t capacity = buffer.capacity();
    if (capacity < kTypicalSize || capacity > kLargestKeptBuffer) return;
    // The larger buffer wins, so a small command does not displace a roomier spare.
    if (tSpareBuffer.capacity() >= capacity) return;
    tSpareBuffer = std::move(buffer);
}

Command& Command::notation(std::string_view text) {
    // The reader appends to a string: the room beyond the command goes.
    room_.resize(used_);
    // With room_ cut to the used bytes, the appended ones directly follow the command, and the new
    // size is the new count.
    appendVpdata(room_, text);
    used_ = room_.size();
    return *this;
}

void Command::tooLong() { throw InvalidArgument("text longer than 65535 bytes"); }

}  // namespace parleybot::codec
