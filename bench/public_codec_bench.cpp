// The notation writer and reader on 64 KiB and the entity round trip of a
// group of 20 users, called on the public control, beside the literal
// reading of the same steps.
#include <benchmark/benchmark.h>

#include <string>

#include "literal/literal.h"
#include "public_program.h"

namespace {

using namespace parleybot;
using namespace parleybot::publicbench;

// Each case builds its input, requires the control and the literal reading to agree on it, and
// only then times the control. The untimed part afterwards runs both in alternating slices, so the
// reported ratio is control over literal and a value above 1 means the control is faster. Input is
// built before the loop, so its cost stays out of the figures. The entity case feeds the same
// group bytes to both decoders and compares what they rebuild.
constexpr std::size_t kCodecInput = 64 * 1024;

void public_codec_asctohex(benchmark::State& state) {
    Program program;
    const std::string input = bench::randomBytes(kCodecInput);
    const std::string notation = program.bot.AsctoHex(input);
    // The literal writer takes a callable as its second argument; an empty one keeps host work out
    // of its rate, as QuietHost's empty yieldToHost does for the control.
    const auto noYield = [] {};
    bench::require(notation == literal::asctoHex(input, noYield), "public_codec_asctohex",
                   "the control and the literal writer differ");
    const auto ours = [&] { benchmark::DoNotOptimize(program.bot.AsctoHex(input)); };
    for (auto _ : state) ours();
    reportAgainstLiteral(state, kCodecInput, ours, kCodecInput,
                         [&] { benchmark::DoNotOptimize(literal::asctoHex(input, noYield)); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCodecInput));
}
BENCHMARK(public_codec_asctohex);

// Bytes decoded per second: the figure counts the output, not the text.
void public_codec_vpdata(benchmark::State& state) {
    Program program;
    const std::string input = bench::randomBytes(kCodecInput);
    // Both readers are given the notation without the writer's first character, so the cut is made
    // once here and is not timed.
    const std::string notation = program.bot.AsctoHex(input).substr(1);
    bench::require(program.bot.Vpdata(notation) == input && literal::vpdata(notation) == input,
                   "public_codec_vpdata", "the notation does not decode to its bytes");
    const auto ours = [&] { benchmark::DoNotOptimize(program.bot.Vpdata(notation)); };
    for (auto _ : state) ours();
    reportAgainstLiteral(state, kCodecInput, ours, kCodecInput,
                         [&] { benchmark::DoNotOptimize(literal::vpdata(notation)); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCodecInput));
}
BENCHMARK(public_codec_vpdata);

// High byte first: 300 becomes the bytes 1 and 44.
std::string u16(int v) { return bytes({(v >> 8) & 0xFF, v & 0xFF}); }

std::string nestedUser(int i) {
    return bytes({1, 0, 10, 0, 1, i, 2}) + u16(100 + i) + u16(200) + bytes({0}) +
           lp16("guest" + std::to_string(100 + i)) + u16(i) + u16(1) + bytes({0, 0, 5}) + lp16("v") +
           lp16("Nick " + std::to_string(i)) + lp16("Oslo") + lp16("") + lp16("pbot/1") +
           bytes({127, 0, 0, 1, 0, 0, 0});
}

// The u16(20) just before the users has to agree with the loop, or the decode would not end
// exactly at the last byte. The closing 10 0 1 5 repeats the address bytes of nestedUser(5).
std::string groupOfTwenty() {
    std::string g = bytes({2, 0, 40, 41, 42, 43, 0, 0}) + lp16("a table") + u16(3) + u16(2) +
                    bytes({0, 0, 1}) + lp16("x") + bytes({0, 0, 2}) + lp16("yz") + u16(20) + u16(4) + u16(20);
    for (int i = 0; i < 20; ++i) g += nestedUser(i);
    return g + bytes({1, 10, 0, 1, 5});
}

void public_entity_roundtrip(benchmark::State& state) {
    Program program;
    const std::string encoded = groupOfTwenty();
    const auto literalTrip = [&] {
        std::string list = encoded;
        return literal::buildUser(literal::getuser(list));
    };
    {
        std::string list = encoded;
        const Entity e = program.bot.Getuser(list);
        bench::require(list.empty() && e.grpkids == 20 && program.bot.BuildUser(e) == encoded &&
                           literalTrip() == encoded,
                       "public_entity_roundtrip", "the group does not rebuild to its bytes");
    }
    // Getuser empties the string it is given, so every pass decodes a fresh copy; literalTrip
    // copies too, which keeps the comparison even.
    const auto ours = [&] {
        std::string list = encoded;
        const Entity e = program.bot.Getuser(list);
        benchmark::DoNotOptimize(program.bot.BuildUser(e));
    };
    for (auto _ : state) ours();
    reportAgainstLiteral(state, 1, ours, 1, [&] { benchmark::DoNotOptimize(literalTrip()); });
    bench::reportRate(state, "entities/s", 1);
}
BENCHMARK(public_entity_roundtrip);

}  // namespace
