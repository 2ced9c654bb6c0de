#pragma once

#include <chrono>
#include <cstddef>

namespace parley::server::chat {

// How long a session's output may wait for more before it is written, and
// how much may gather meanwhile. A zero time writes at the end of the
// loop's current turn (what a single client wants); a crowd of clients
// entering rooms together trades a little latency for far fewer sends.
struct WriteHold {
    std::chrono::microseconds time{0};
    std::size_t bytes = 64 * 1024;  // reached, the session is written at once
};

}  // namespace parley::server::chat
