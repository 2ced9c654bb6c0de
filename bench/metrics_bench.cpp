// What watching a bot costs: a stream of talk frames through a logged-in
// control whose handler counts them, once through an EventMeter (the count
// by kind, the handler timed) and once without, so the difference is the
// meter's share of the cheapest events there are; and one scrape of a
// fleet of 10,000 bots summed into one set of series.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "fakes.h"
#include "logged_in.h"
#include "talk_stream.h"
#include "parleybot/bot_metrics.h"

namespace {

using parleybot::bench::LoggedIn;
using parleybot::bench::require;

struct TalkCount : parleybot::ParleyBotEvents {
    std::int64_t talks = 0;
    void actTalking(Text, Text, Text, Text) override { ++talks; }
};

void talkStream(benchmark::State& state, bool metered, const char* name) {
    const parleybot::bench::TalkStream talkStream;
    const std::string& stream = talkStream.bytes;
    const std::int64_t frames = talkStream.frames;
    LoggedIn control;
    TalkCount handler;
    parleybot::EventMeter meter(&handler);
    control.bot.setEvents(metered ? static_cast<parleybot::EventSink*>(&meter) : &handler);
    control.arriveInChunks(stream, 64 * 1024);
    require(handler.talks == frames, name, "not every frame reached the handler");
    const auto talks = meter.events()[parleybot::Event(parleybot::events::actTalking{}).index()];
    require(!metered || (talks == static_cast<std::uint64_t>(frames) && meter.handler().count > 0), name,
            "the meter did not count every talk, or timed none");
    for (auto _ : state) control.arriveInChunks(stream, 64 * 1024);
    control.bot.setEvents(nullptr);
    parleybot::bench::reportRate(state, "frames/s", frames);
}

void unmetered_talk_stream(benchmark::State& state) { talkStream(state, false, "unmetered_talk_stream"); }
void metered_talk_stream(benchmark::State& state) { talkStream(state, true, "metered_talk_stream"); }
BENCHMARK(unmetered_talk_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(metered_talk_stream)->Unit(benchmark::kMillisecond);

// One scrape of 10,000 bots: each bot's numbers summed, then the text.
void scrape_fleet_of_10000(benchmark::State& state) {
    std::vector<parleybot::BotMetrics> bots(10000);
    for (auto& b : bots) {
        b.connected = b.logins = 1;
        b.events[0] = 1;
        b.traffic = {40, 6, 9000, 300};
        b.handler.observe(0.00001);
    }
    for (auto _ : state) {
        parleybot::BotMetrics total;
        for (const auto& b : bots) total += b;
        const std::string text = parleybot::metricsText(total);
        benchmark::DoNotOptimize(text.data());
        require(text.find("parleybot_connected 10000\n") != std::string::npos, "scrape_fleet_of_10000",
                "the sum is not in the text");
    }
}
BENCHMARK(scrape_fleet_of_10000)->Unit(benchmark::kMicrosecond);

}  // namespace
