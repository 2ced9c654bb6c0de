// What the chat server counts as it goes, for its metrics: plain numbers
// on the loop thread, read by a scrape on the same thread.
#pragma once

#include <cstdint>

#include "metrics/exposition.h"

namespace parley::server::chat {

struct ChatCounters {
    std::uint64_t framesIn = 0, framesOut = 0;  // units, a lone 128 included
    std::uint64_t bytesIn = 0, bytesOut = 0;
    std::uint64_t accepted = 0;                 // connections taken on
    // Connections closed at once: their address already held its share of
    // connections waiting for their login.
    std::uint64_t refusedPerAddress = 0;
    // Connections closed before their login for the bytes all such hold.
    std::uint64_t closedPreLoginBytes = 0;
    // From accept to a completed login.
    parleybot::metrics::Histogram loginSeconds{{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10}};
};

}  // namespace parley::server::chat
