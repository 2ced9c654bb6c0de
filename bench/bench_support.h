// What the benchmark cases share: the once-only check that a case really
// decoded or encoded what it was given, a socket that forgets what is sent,
// a host that does nothing when yielded to, and reproducible random bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot::bench {

// A case that measures nothing is a defect: the check runs once, before the
// timed loop, and ends the whole program with a message when it fails.
inline void require(bool holds, std::string_view caseName, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "benchmark %.*s measures nothing: %.*s\n",
                 static_cast<int>(caseName.size()), caseName.data(),
                 static_cast<int>(what.size()), what.data());
    std::abort();
}

// A connected socket that forgets every frame, so a figure is the control's
// cost alone. It can keep the last frame for a check.
class NullSocket : public Socket {
public:
    void Connect(const std::string&, std::uint16_t) override {}
    void Close() override {}
    void SendData(std::string_view data) override {
        ++frames;
        if (keepLast) last.assign(data);
        benchmark::DoNotOptimize(data.data());
    }
    int State() const override { return kConnected; }

    bool keepLast = false;
    std::string last;
    std::int64_t frames = 0;
};

class NullHost : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
};

// n bytes from a fixed seed: every run measures the same input.
inline std::string randomBytes(std::size_t n, std::uint32_t seed = 12345) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(byte(gen));
    return s;
}

inline void reportRate(benchmark::State& state, const char* counter, std::int64_t perIteration) {
    state.counters[counter] = benchmark::Counter(
        static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * perIteration);
}

}  // namespace parleybot::bench
