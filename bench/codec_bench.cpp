// Throughput of the notation codecs and of Sendcommand into a connected socket.
#include <benchmark/benchmark.h>

#include "codec/notation.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"

namespace {

std::string sampleBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

void BM_AsctoHex(benchmark::State& state) {
    const std::string input = sampleBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::AsctoHex(input));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_AsctoHex)->Arg(64)->Arg(64 << 10);

void BM_Vpdata(benchmark::State& state) {
    const std::string notation =
        parleybot::codec::AsctoHex(sampleBytes(static_cast<std::size_t>(state.range(0)))).substr(1);
    for (auto _ : state) benchmark::DoNotOptimize(parleybot::codec::Vpdata(notation));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * notation.size()));
}
BENCHMARK(BM_Vpdata)->Arg(64)->Arg(64 << 10);

// A sink that forgets frames, so the figure is the control's cost alone.
class NullSocket : public parleybot::Socket {
public:
    void Connect(const std::string&, std::uint16_t) override {}
    void Close() override {}
    void SendData(std::string_view data) override { benchmark::DoNotOptimize(data.data()); }
    std::string GetData() override { return {}; }
    int State() const override { return kConnected; }
    std::string RemoteHost() const override { return "chat.test"; }
};

class NullHost : public parleybot::Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
};

void BM_SendcommandTalk(benchmark::State& state) {
    NullSocket socket;
    NullHost host;
    parleybot::ParleyBot bot(socket, host);
    // A 60-byte talk frame: header placeholders, then the payload.
    std::string frame = parleybot::testing::bytesOf({129, 0, 0, 0, 0}) + std::string(60, 't');
    for (auto _ : state) bot.Sendcommand(frame);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendcommandTalk);

}  // namespace
