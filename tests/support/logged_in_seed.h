// A control put into a logged-in session without running the handshake, for
// the benchmarks and fuzz targets that measure or shake what comes after
// it. The one place outside the control's own tests that writes a
// component's state: it seeds the chat state as a login and room entry
// would leave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parleybot/ParleyBot.h"
#include "parleybot/records.h"

namespace parleybot::testing {

struct LoggedInSeed {
    sidNo mine{1, 2, 3, 4};
    std::int16_t roomCount = 7;
    sidNo roomOut{20, 21, 22, 23};
    sidNo corridor{30, 31, 32, 33};
};

void seedLoggedIn(ParleyBot& bot, const LoggedInSeed& seed = {});
// The room counter as a room entry leaves it.
void seedRoomCount(ParleyBot& bot, std::int16_t count);
// What the control's framer holds of the chat stream (0: every frame cut).
std::size_t bytesHeld(ParleyBot& bot);
// What the control holds of the current web reply.
std::size_t webReplyHeld(ParleyBot& bot);

}  // namespace parleybot::testing
