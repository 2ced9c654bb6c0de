// Outbound commands composed, stamped and written into a connected socket
// that forgets them: a talk of 40 bytes with a gesture, and a game with every
// argument left to its default (commands/s). Each case first checks, once,
// the frame it wrote.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "logged_in_seed.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::bench::require;

// A logged-in bot in a room.
struct InRoom {
    parleybot::bench::NullSocket socket;
    parleybot::bench::NullHost host;
    parleybot::ParleyBot bot{socket, host};
    InRoom() {
        parleybot::testing::seedLoggedIn(bot);
    }
    // The one frame a call writes.
    template <class Call>
    std::string frameOf(Call call) {
        socket.keepLast = true;
        const std::int64_t before = socket.frames;
        call();
        socket.keepLast = false;
        return socket.frames == before + 1 ? socket.last : std::string();
    }
};

// The header's 24-bit length is the payload's, and bytes 6-7 are 0 15.
bool wellFramed(const std::string& frame) {
    if (frame.size() < 8) return false;
    const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(frame[i])); };
    return (b(2) << 16 | b(3) << 8 | b(4)) == frame.size() - 5 && b(5) == 0 && b(6) == 15;
}

void outbound_talk(benchmark::State& state) {
    InRoom r;
    const std::string message(40, 'm');
    const std::string frame = r.frameOf([&] { r.bot.actTalk(message, "wave"); });
    require(wellFramed(frame) && frame.find(message) != std::string::npos &&
                frame.find("wave") != std::string::npos,
            "outbound_talk", "the talk frame does not carry its message and gesture");
    for (auto _ : state) r.bot.actTalk(message, "wave");
    parleybot::bench::reportRate(state, "commands/s", 1);
}
BENCHMARK(outbound_talk);

void outbound_game(benchmark::State& state) {
    InRoom r;
    auto game = [&] { r.bot.grpGame({}, {}, {}, {}, {}, {}, 0, {}, {}); };
    const std::string frame = r.frameOf(game);
    const auto& settings = r.bot.settings();
    require(wellFramed(frame) && frame.find("Durezi'd Dizedizev.URA") != std::string::npos &&
                frame.find(settings.defaultGameUrl) != std::string::npos &&
                frame.find(settings.defaultGameDescription) != std::string::npos,
            "outbound_game", "the game frame does not carry its defaults");
    for (auto _ : state) game();
    parleybot::bench::reportRate(state, "commands/s", 1);
}
BENCHMARK(outbound_game);

}  // namespace
