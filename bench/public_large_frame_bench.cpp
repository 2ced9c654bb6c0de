// One 16 MiB avatar-data frame pushed through the program's own Socket in
// 1 KiB chunks, set beside a memcpy of the same size measured in the same
// process (the goal is a share of memcpy; a literal re-joining of the buffer
// on every chunk would take minutes a frame, so memcpy is its yardstick).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "public_program.h"

namespace {

using namespace parleybot;
using namespace parleybot::publicbench;

constexpr std::size_t kFrameSize = std::size_t{16} << 20;

struct AvatarCheck : ParleyBotEvents {
    const std::string* image = nullptr;
    std::int64_t loaded = 0, wrong = 0;
    void idAVloaded(Text from, std::int16_t number, Text data) override {
        ++loaded;
        wrong += from != "9 9 9 9" || number != 3 || data != *image;
    }
};

struct AvatarCount : ParleyBotEvents {
    std::int64_t loaded = 0;
    void idAVloaded(Text, std::int16_t, Text) override { ++loaded; }
};

// With `heard`, the timed loop has the program's sink counting each
// idAVloaded (a class that overrides only that method, as a program writes
// it: the split events, which it does not hear, are not raised); without,
// no sink is set.
void largeFrame(benchmark::State& state, bool heard) {
    Program program;
    const auto room = static_cast<std::uint16_t>(program.bot.botRoomCount());
    const std::string image = bench::randomBytes(65535);
    std::string payload = bytes({0, 15, 0, room >> 8, room & 0xFF, 9, 9, 9, 9, 0, 21, 0, 3, 0, 0}) + lp16(image);
    payload.resize(kFrameSize - 5, 'x');
    const std::string avatar = frame(1, payload);
    constexpr std::size_t kChunk = 1024;
    {
        AvatarCheck check;
        check.image = &image;
        program.bot.setEvents(&check);
        program.socket.receive(avatar, kChunk);
        program.bot.setEvents(nullptr);
        bench::require(check.loaded == 1 && check.wrong == 0, "public_inbound_large_frame",
                       "the avatar frame was not cut and raised once");
    }
    AvatarCount counting;
    if (heard) program.bot.setEvents(&counting);
    const auto oursPass = [&] { program.socket.receive(avatar, kChunk); };
    for (auto _ : state) oursPass();
    const std::string from = bench::randomBytes(kFrameSize);
    std::string to(kFrameSize, '\0');
    reportAgainstLiteral(state, kFrameSize, oursPass, kFrameSize, [&] {
        std::memcpy(to.data(), from.data(), kFrameSize);
        benchmark::ClobberMemory();
    });
    // The yardstick here is memcpy: its rate and our share of it.
    state.counters["memcpy B/s"] = state.counters["literal/s"];
    state.counters["share of memcpy"] = state.counters["ratio"];
    state.counters.erase("literal/s");
    state.counters.erase("ratio");
    program.bot.setEvents(nullptr);
    bench::require(!heard || counting.loaded > 0, "public_inbound_large_frame",
                   "the sink did not hear the avatar frames");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameSize));
}

void public_inbound_large_frame(benchmark::State& state) { largeFrame(state, true); }
BENCHMARK(public_inbound_large_frame)->Unit(benchmark::kMillisecond);

void public_inbound_large_frame_unheard(benchmark::State& state) { largeFrame(state, false); }
BENCHMARK(public_inbound_large_frame_unheard)->Unit(benchmark::kMillisecond);

void public_memcpy_reference(benchmark::State& state) {
    const std::string from = bench::randomBytes(kFrameSize);
    std::string to(kFrameSize, '\0');
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameSize);
        benchmark::ClobberMemory();
    }
    bench::require(to == from, "public_memcpy_reference", "the copy differs");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameSize));
}
BENCHMARK(public_memcpy_reference)->Unit(benchmark::kMillisecond);

}  // namespace
