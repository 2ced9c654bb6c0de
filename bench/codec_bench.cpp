// Throughput of the notation codecs and of Sendcommand into a connected socket.
// The codec_ cases run on 64 KiB of random bytes.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "codec/notation.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"

namespace {

// Fills n bytes with a fixed repeating pattern. Because 131 is odd, each run of 256 bytes holds
// every byte value once; the first three are 7, 138 and 13.
std::string sampleBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

void BM_AsctoHex(benchmark::State& state) {
    const std::string input = sampleBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::AsctoHex(input));
    // The rate counts the raw bytes read, not the longer notation written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_AsctoHex)->Arg(64)->Arg(64 << 10);

void BM_Vpdata(benchmark::State& state) {
    // AsctoHex puts a space before its first number. Left in place, it would give Vpdata an empty
    // first piece, which decodes to one extra zero byte.
    const std::string notation =
        parleybot::codec::AsctoHex(sampleBytes(static_cast<std::size_t>(state.range(0)))).substr(1);
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::Vpdata(notation));
    // This rate counts characters of notation, so it does not compare directly with codec_vpdata,
    // which counts decoded bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * notation.size()));
}
BENCHMARK(BM_Vpdata)->Arg(64)->Arg(64 << 10);

using parleybot::bench::NullHost;
using parleybot::bench::NullSocket;

void BM_SendcommandTalk(benchmark::State& state) {
    NullSocket socket;
    NullHost host;
    parleybot::ParleyBot bot(socket, host);
    // A 60-byte talk frame: header placeholders, then the payload.
    std::string frame = parleybot::testing::bytesOf({129, 0, 0, 0, 0}) + std::string(60, 't');
    // The same 65 bytes go in on each pass: five of header and 60 of payload. NullSocket reports
    // kConnected at all times, so no connect step is needed first.
    for (auto _ : state) bot.Sendcommand(frame);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendcommandTalk);

}  // namespace

namespace {

constexpr std::size_t kCodecInput = 64 * 1024;

void codec_asctohex(benchmark::State& state) {
    const std::string input = parleybot::bench::randomBytes(kCodecInput);
    const std::string notation = parleybot::codec::AsctoHex(input);
    // The leading space decodes to a zero byte, so the expected value is one zero byte and then
    // the input: a lone byte 7 becomes " 7" and reads back as 0, 7.
    parleybot::bench::require(parleybot::codec::Vpdata(notation) == std::string(1, '\0') + input,
                              "codec_asctohex", "the notation does not read back to its bytes");
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::AsctoHex(input));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(codec_asctohex);

// Bytes decoded per second: the figure counts the output, not the text.
void codec_vpdata(benchmark::State& state) {
    const std::string input = parleybot::bench::randomBytes(kCodecInput);
    // Unlike the output of AsctoHex, this form must decode to exactly the input, with no zero byte
    // in front.
    const std::string notation = parleybot::codec::plainNotation(input);
    parleybot::bench::require(parleybot::codec::Vpdata(notation) == input, "codec_vpdata",
                              "the notation does not decode to its bytes");
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::Vpdata(notation));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(codec_vpdata);

}  // namespace
