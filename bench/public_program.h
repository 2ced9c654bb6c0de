// What the public benchmarks share: a Socket of the program's own that pushes
// what it "reads" to the control, a quiet Host, a bot logged in through the
// real handshake, frame builders, and the yardstick: the literal reading's
// rate, measured in the same run, set beside the control's as a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "parleybot/ParleyBot.h"

namespace parleybot::publicbench {

using Text = std::string_view;

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

inline std::string frame(int kind, const std::string& payload) {
    const auto n = payload.size();
    return bytes({kind, 0, static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                  static_cast<int>(n & 0xFF)}) +
           payload;
}

inline std::string lp16(std::string_view text) {
    return bytes({static_cast<int>(text.size() >> 8), static_cast<int>(text.size() & 0xFF)}).append(text);
}

// What a program writes: its own connection, handing over what it reads.
class PushingSocket : public Socket {
public:
    void Connect(const std::string&, std::uint16_t) override { state_ = 6; }
    void Close() override { state_ = kClosed; }
    void SendData(std::string_view data) override {
        ++frames;
        if (keepLast) last.assign(data);
        benchmark::DoNotOptimize(data.data());
    }
    int State() const override { return state_; }

    void opened() {
        state_ = kConnected;
        listener()->onSocketConnect();
    }
    void receive(std::string_view stream, std::size_t chunk) {
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            listener()->onSocketData(stream.substr(at, chunk));
    }

    bool keepLast = false;
    std::string last;
    std::int64_t frames = 0;

private:
    int state_ = kClosed;
};

class QuietHost : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
};

// A bot logged in through the handshake, in its room.
struct Program {
    PushingSocket socket;
    QuietHost host;
    ParleyBot bot{socket, host};

    Program() {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.opened();
        const std::string welcome = bytes({0, 0, 0, 0, 0}) + bytes({1, 2, 3, 4}) + lp16("bob");
        socket.receive(frame(129, bytes({1, 1, 1, 1})) + frame(130, "") + frame(131, welcome) +
                           frame(132, ""),
                       64 * 1024);
        bot.rmgotoURL("http://rooms.parleychat.example/lobby.html", 1, true);
    }
};

// CPU seconds of the calling thread, the clock Google Benchmark's rates use.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Calls of one function and the CPU seconds they took, over slices of
// about `slice` seconds each. The clock is read once a batch, the batch
// doubling until it takes a tenth of the slice: reading the thread's CPU
// clock costs about as much as a short call.
struct SliceRate {
    std::int64_t calls = 0;
    double seconds = 0;
    std::int64_t batch = 1;

    template <class Call>
    void run(Call& call, double slice) {
        const double start = threadCpuSeconds();
        double now = start;
        do {
            const double before = now;
            for (std::int64_t i = 0; i < batch; ++i) call();
            calls += batch;
            now = threadCpuSeconds();
            if (now - before < slice / 10) batch *= 2;
        } while (now - start < slice);
        seconds += now - start;
    }
    double rate(std::int64_t unitsPerCall) const {
        return static_cast<double>(calls * unitsPerCall) / seconds;
    }
};

// Calls per CPU second of `call`, run for about a tenth of a second.
template <class Call>
double callsPerSecond(Call&& call) {
    SliceRate slice;
    slice.run(call, 0.1);
    return slice.rate(1);
}

// Puts the literal reading's rate (units/s) and its ratio to ours beside the
// case's own figures. The speed of this machine moves within seconds, so the
// two are timed in alternating slices of 5 ms, twenty each, and the ratio is
// of those sums: both see the same moments. The case's own timed loop stays
// what Google Benchmark reports as its time.
template <class Ours, class Literal>
void reportAgainstLiteral(benchmark::State& state, std::int64_t oursUnitsPerCall, Ours&& ours,
                          std::int64_t literalUnitsPerCall, Literal&& literal) {
    constexpr int kSlices = 20;
    constexpr double kSlice = 0.005;
    SliceRate oursRate, literalRate;
    for (int i = 0; i < kSlices; ++i) {
        oursRate.run(ours, kSlice);
        literalRate.run(literal, kSlice);
    }
    const double literalPerSecond = literalRate.rate(literalUnitsPerCall);
    state.counters["literal/s"] = literalPerSecond;
    state.counters["ratio"] = oursRate.rate(oursUnitsPerCall) / literalPerSecond;
}

}  // namespace parleybot::publicbench
