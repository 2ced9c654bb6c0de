// Inbound throughput as a program sees it: the public headers only (this
// target's include path has nothing else), a Socket of the program's own
// that pushes what it "reads" to the control in 64 KiB chunks, a login the
// server's frames carry through the real handshake. The same talk stream
// as inbound_talk_stream, whose figure it is compared with (bench/README.md).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "literal/literal.h"
#include "public_program.h"

namespace {

using namespace parleybot;
using namespace parleybot::publicbench;
using Text = std::string_view;

const std::string kMessage = "hello everyone, nice room!";  // 26 bytes
const std::string kGesture = "\x06mile!";

std::string talkFrame(std::int16_t roomCount) {
    const auto count = static_cast<std::uint16_t>(roomCount);
    std::string payload = bytes({0, 15, 0, count >> 8, count & 0xFF, 9, 9, 9, 9, 0, 17, 1, 2, 3, 4,
                                 0, 0}) +
                          lp16(kMessage) + bytes({0, 0, 0, 0, 6}) + kGesture.substr(1);
    return frame(1, payload);
}

struct TalkCheck : ParleyBotEvents {
    std::int64_t talks = 0, wrong = 0;
    void actTalking(Text from, Text to, Text message, Text gesture) override {
        ++talks;
        wrong += from != "9 9 9 9" || to != "1 2 3 4" || message != kMessage || gesture != kGesture;
    }
};

// With `heard`, the timed loop has the program's sink counting every
// actTalking, as the literal reading's handler does; without, no sink is set
// (the events and their texts are then not built at all).
void talkStream(benchmark::State& state, bool heard) {
    Program program;
    bench::require(program.bot.Connected(), "public_inbound_talk_stream", "the login did not end");
    const std::string talk = talkFrame(program.bot.botRoomCount());
    std::string stream;
    while (stream.size() < (4u << 20)) stream += talk;
    const auto frames = static_cast<std::int64_t>(stream.size() / talk.size());
    constexpr std::size_t kChunk = 64 * 1024;
    {
        TalkCheck check;
        program.bot.setEvents(&check);
        program.socket.receive(stream, kChunk);
        program.bot.setEvents(nullptr);
        bench::require(talk.size() == 60, "public_inbound_talk_stream", "the talk frame is not 60 bytes");
        bench::require(check.talks == frames && check.wrong == 0, "public_inbound_talk_stream",
                       "not every frame raised actTalking with its values");
    }
    literal::Receiver reference;
    reference.botRoomCount = program.bot.botRoomCount();
    std::int64_t literalTalks = 0;
    reference.onTalk = [&](const literal::Talk& t) {
        literalTalks += t.from == "9 9 9 9" && t.to == "1 2 3 4" && t.message == kMessage &&
                        t.gesture == kGesture;
    };
    const std::string literalStream = stream.substr(0, kChunk * 4);
    const auto literalFrames = static_cast<std::int64_t>(literalStream.size() / talk.size());
    const auto literalPass = [&] {
        for (std::size_t at = 0; at < literalStream.size(); at += kChunk)
            reference.arrive(std::string_view(literalStream).substr(at, kChunk));
    };
    literalPass();
    bench::require(literalTalks == literalFrames, "public_inbound_talk_stream",
                   "the literal reading did not raise every talk");
    TalkCheck counting;
    if (heard) program.bot.setEvents(&counting);
    const auto oursPass = [&] { program.socket.receive(stream, kChunk); };
    for (auto _ : state) oursPass();
    reportAgainstLiteral(state, frames, oursPass, literalFrames, literalPass);
    program.bot.setEvents(nullptr);
    bench::require(!heard || (counting.talks > 0 && counting.wrong == 0), "public_inbound_talk_stream",
                   "the sink did not hear every talk with its values");
    bench::reportRate(state, "frames/s", frames);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

void public_inbound_talk_stream(benchmark::State& state) { talkStream(state, true); }
BENCHMARK(public_inbound_talk_stream)->Unit(benchmark::kMillisecond);

void public_inbound_talk_stream_unheard(benchmark::State& state) { talkStream(state, false); }
BENCHMARK(public_inbound_talk_stream_unheard)->Unit(benchmark::kMillisecond);

}  // namespace
