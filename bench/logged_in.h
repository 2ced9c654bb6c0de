// A logged-in control on a connected fake socket, for the inbound cases:
// the login is seeded (SIDs 1 2 3 4, a room count), so no handshake runs
// inside a benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fakes.h"
#include "logged_in_seed.h"
#include "parleybot/ParleyBot.h"

namespace parleybot::bench {

struct LoggedIn {
    static constexpr std::int16_t kRoomCount = 7;

    testing::FakeSocket socket;
    testing::FakeHost host;
    ParleyBot bot{socket, host};

    LoggedIn() {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.completeConnect();
        testing::seedLoggedIn(bot, {.roomCount = kRoomCount, .roomOut = {}, .corridor = {}});
    }
    void arriveInChunks(const std::string& stream, std::size_t size) {
        for (std::size_t at = 0; at < stream.size(); at += size) {
            socket.arrive(std::string_view(stream).substr(at, size));
        }
    }
};

}  // namespace parleybot::bench
