// Outbound commands composed and sent into a connected FakeSocket: a 60-byte
// talk with a gesture, and the bot's own room move (commands/s).
#include <benchmark/benchmark.h>

#include "fakes.h"
#include "logged_in_seed.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;

// A logged-in bot in a room, sending into a connected socket whose record of
// sent frames is emptied now and then so memory stays flat.
struct ConnectedBot {
    FakeSocket socket;
    FakeHost host;
    parleybot::ParleyBot bot{socket, host};

    ConnectedBot() {
        socket.forceConnected();
        parleybot::testing::seedLoggedIn(bot, {.roomCount = 0});
    }
    void forgetSent(std::int64_t iteration) {
        if ((iteration & 4095) == 0) socket.sent.clear();
    }
};

void reportCommandsPerSecond(benchmark::State& state) {
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ActTalk60(benchmark::State& state) {
    ConnectedBot b;
    const std::string message(60, 'm');
    std::int64_t i = 0;
    for (auto _ : state) {
        b.bot.actTalk(message, "wave");
        b.forgetSent(++i);
    }
    reportCommandsPerSecond(state);
}
BENCHMARK(BM_ActTalk60);

void BM_RmgotoURL(benchmark::State& state) {
    ConnectedBot b;
    std::int64_t i = 0;
    for (auto _ : state) {
        // The counter stays clear of its 32,767 limit.
        parleybot::testing::seedRoomCount(b.bot, 4);
        b.bot.rmgotoURL("http://rooms.parleychat.example/lobby", 7, true, 100, 50);
        b.forgetSent(++i);
    }
    reportCommandsPerSecond(state);
}
BENCHMARK(BM_RmgotoURL);

}  // namespace
