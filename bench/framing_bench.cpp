// Inbound framing: reassembling one long frame from 1 KiB chunks (the cost
// must grow linearly: 16 MiB at most 20 times 1 MiB), and a stream of 60-byte
// talk frames in 64 KiB chunks through the dispatcher to a sink that ignores
// every event.
#include <benchmark/benchmark.h>

#include <vector>

#include "fakes.h"
#include "logged_in.h"
#include "talk_stream.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::bench::LoggedIn;
using parleybot::testing::bytesOf;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;

std::vector<std::string> chunked(const std::string& stream, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size(); at += size) chunks.push_back(stream.substr(at, size));
    return chunks;
}


// One frame of the given total size, of a kind no test matches, arriving in
// 1 KiB chunks. Every chunk after the first holds the same payload bytes, so
// the source stays in the cache and the figure is the control's own cost.
void BM_ReassembleLongFrame(benchmark::State& state) {
    const auto total = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kChunk = 1024;
    const std::size_t payload = total - 5;
    std::string first = bytesOf({1, 0, static_cast<int>(payload >> 16), static_cast<int>(payload >> 8 & 0xFF),
                                 static_cast<int>(payload & 0xFF), 0, 99, 0});
    first.resize(kChunk, 'x');
    const std::string body(kChunk, 'x');
    const std::size_t fullChunks = total / kChunk - 1;
    const std::string last(total % kChunk, 'x');
    LoggedIn control;
    for (auto _ : state) {
        control.socket.arrive(first);
        for (std::size_t i = 0; i < fullChunks; ++i) control.socket.arrive(body);
        if (!last.empty()) control.socket.arrive(last);
    }
    if (parleybot::testing::bytesHeld(control.bot) != 0) state.SkipWithError("frame not cut");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReassembleLongFrame)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_DispatchTalkFrames(benchmark::State& state) {
    const parleybot::bench::TalkStream talks;
    const std::string& talk = talks.talk;
    const std::string& stream = talks.bytes;
    const std::vector<std::string> chunks = chunked(stream, 64 * 1024);
    const auto frames = static_cast<std::size_t>(talks.frames);
    LoggedIn control;
    for (auto _ : state) {
        for (const auto& chunk : chunks) control.socket.arrive(chunk);
    }
    if (talk.size() != 60) state.SkipWithError("the talk frame is not 60 bytes");
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DispatchTalkFrames)->Unit(benchmark::kMillisecond);

}  // namespace
