// A bot's numbers and their scrape text, and the metrics address's reading
// of a request line.
#include <gtest/gtest.h>

#include "parleybot/bot_metrics.h"
#include "platform/metrics_server.h"

namespace parleybot {
namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Builds a connected bot with known numbers. Each traffic figure is different, so a swapped
// direction or unit shows in the text: 3 frames in, 4 out, 30 bytes in, 40 out. Event counts are
// indexed by the position of the event's type in Event.
BotMetrics sample(std::uint64_t logins, std::uint64_t talks) {
    BotMetrics m;
    m.connected = 1;
    m.logins = logins;
    m.events[Event(events::actTalking{}).index()] = talks;
    m.traffic = {3, 4, 30, 40};
    // Lies between the bounds 0.001 and 0.005, so the first bucket stays 0 and the ones from 0.005
    // upwards count 1.
    m.handler.observe(0.002);
    return m;
}

TEST(BotMetrics, EachBotLabelledUnderOneHelpAndTypePerFamily) {
    const BotMetrics a = sample(1, 2), b = sample(2, 5);
    // The list holds pointers, so both bots must outlive the metricsText call. The quotes in the
    // second name check that labels are escaped on this path too.
    const std::vector<LabelledMetrics> bots{{"a", &a}, {"b \"2\"", &b}};
    const std::string text = metricsText(bots);
    EXPECT_EQ(occurrences(text, "# TYPE parleybot_events_total counter\n"), 1u) << text;
    EXPECT_EQ(occurrences(text, "# TYPE parleybot_handler_seconds histogram\n"), 1u) << text;
    for (const char* line : {
             "parleybot_logins_total{bot=\"a\"} 1\n",
             "parleybot_logins_total{bot=\"b \\\"2\\\"\"} 2\n",
             "parleybot_events_total{bot=\"a\",event=\"actTalking\"} 2\n",
             "parleybot_events_total{bot=\"b \\\"2\\\"\",event=\"actTalking\"} 5\n",
             "parleybot_events_total{bot=\"a\",event=\"loginDone\"} 0\n",
             "parleybot_frames_total{bot=\"a\",direction=\"in\"} 3\n",
             "parleybot_bytes_total{bot=\"a\",direction=\"out\"} 40\n",
             "parleybot_handler_seconds_bucket{bot=\"a\",le=\"0.001\"} 0\n",
             "parleybot_handler_seconds_bucket{bot=\"a\",le=\"0.005\"} 1\n",
             "parleybot_handler_seconds_bucket{bot=\"a\",le=\"+Inf\"} 1\n",
             "parleybot_handler_seconds_count{bot=\"a\"} 1\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
}

TEST(BotMetrics, SumsAreOneUnlabelledSetWhateverTheFleetsSize) {
    BotMetrics total;
    // Adding sums every number, the connected flag included, which turns it into the count of
    // connected bots: 1000 here. Likewise 2 talks each make 2000, and 4 frames out each make 4000.
    for (int i = 0; i < 1000; ++i) total += sample(1, 2);
    const std::string text = metricsText(total);
    for (const char* line : {"parleybot_connected 1000\n", "parleybot_logins_total 1000\n",
                             "parleybot_events_total{event=\"actTalking\"} 2000\n",
                             "parleybot_frames_total{direction=\"out\"} 4000\n",
                             "parleybot_handler_seconds_count 1000\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    EXPECT_EQ(text.find("bot="), std::string::npos);
    EXPECT_EQ(text, metricsText(total)) << "a scrape changes nothing";
    // The leading line break ties the match to the start of a sample line. One sample per event
    // kind is expected, including the kinds that never occurred.
    EXPECT_EQ(occurrences(text, "\nparleybot_events_total{"), kEventKinds);
}

TEST(BotMetrics, EventKindNamesAreTheEventsNames) {
    // Two lookups must agree, one from the index alone and one from the event itself, or an event
    // would be counted under another's label. The outcome types are tried along with members of
    // the events namespace.
    for (const Event& e : {Event(events::Connected{}), Event(events::cmdSplitProgress{}),
                           Event(LoginOutcome{}), Event(WebFlowOutcome{})}) {
        EXPECT_EQ(eventKindName(e.index()), nameOf(e));
    }
}

// Stands in for the bot's handler and shows that the meter passes on each event, timed or not.
struct CountingSink : EventSink {
    int heard = 0;
    void onEvent(const Event&) override { ++heard; }
};

TEST(BotMetrics, TheMeterCountsByKindAndTimesASampleOfTheHandlers) {
    CountingSink inner;
    EventMeter meter(&inner);
    meter.onEvent(events::actTalking{});
    EXPECT_EQ(meter.handler().count, 1u) << "the first event is timed";
    meter.onEvent(events::actTalking{});
    meter.onEvent(LoginOutcome{});
    EXPECT_EQ(inner.heard, 3);
    EXPECT_EQ(meter.events()[Event(events::actTalking{}).index()], 2u);
    EXPECT_EQ(meter.events()[Event(LoginOutcome{}).index()], 1u);
    EXPECT_EQ(meter.handler().count, 1u);
    // Three events have gone in, so this brings the total to kTimeOneIn + 1, and that last one is
    // the second to be timed. The earlier check for a single timing after three events needs
    // kTimeOneIn to be at least 3.
    for (unsigned i = 3; i <= EventMeter::kTimeOneIn; ++i) meter.onEvent(LoginOutcome{});
    EXPECT_EQ(meter.handler().count, 2u) << "then one in kTimeOneIn";
    EXPECT_EQ(inner.heard, static_cast<int>(EventMeter::kTimeOneIn) + 1);
    // With no inner sink even the first event, which is otherwise timed, leaves the histogram
    // empty.
    EventMeter alone;
    alone.onEvent(LoginOutcome{});
    EXPECT_EQ(alone.handler().count, 0u) << "no handler, nothing timed";
}

TEST(MetricsServer, ReadsThePathOfAGetRequestOnly) {
    // The query is cut off at the question mark. Another method, a line without a path and empty
    // input all give an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "/metrics"},
        {"GET /healthz?probe=1 HTTP/1.0\r\n\r\n", "/healthz"},
        {"POST /metrics HTTP/1.1\r\n\r\n", ""},
        {"GET", ""},
        {"", ""},
    };
    for (const auto& [head, path] : cases) EXPECT_EQ(detail::requestedPath(head), path) << head;
}

}  // namespace
}  // namespace parleybot
