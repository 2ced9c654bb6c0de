// A bot's numbers and their scrape text (parleybot/bot_metrics.h).
#include "parleybot/bot_metrics.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "control/state.h"
#include "metrics/exposition.h"

namespace parleybot {

namespace {

// The published events in their numbered order, then the two notices.
constexpr std::array<std::string_view, kEventKinds> eventKindNames() {
    std::array<std::string_view, kEventKinds> names{};
    // Ids start at 1 and variant indexes at 0, hence the shift: index 0 takes the name of id 1.
    // The bound stops short of the last two slots, which have no id here and are filled by hand.
    for (std::size_t i = 0; i + 2 < kEventKinds; ++i) names[i] = eventName(static_cast<DispatchId>(i + 1));
    names[kEventKinds - 2] = "loginDone";
    names[kEventKinds - 1] = "webFlowDone";
    return names;
}
constexpr auto kEventKindNames = eventKindNames();
// An event's variant index selects both its counter and its name. These checks stop the build if
// the two notices are no longer the last alternatives, for instance after an event is appended
// behind them.
static_assert(std::is_same_v<std::variant_alternative_t<kEventKinds - 2, Event>, LoginOutcome>);
static_assert(std::is_same_v<std::variant_alternative_t<kEventKinds - 1, Event>, WebFlowOutcome>);

template <std::size_t N>
void addEach(std::array<std::uint64_t, N>& to, const std::array<std::uint64_t, N>& from) {
    for (std::size_t i = 0; i < N; ++i) to[i] += from[i];
}

// Copies the kept per-bound counts as they are; the running totals are formed only when the
// histogram is written.
metrics::Histogram histogramOf(const HandlerTimes& h) {
    return metrics::Histogram({HandlerTimes::kBounds.begin(), HandlerTimes::kBounds.end()},
                              {h.counts.begin(), h.counts.end()}, h.count, h.seconds);
}

// Writes one family: a sample per bot, its bot label first when it has one.
class FamilyWriter {
public:
    // Keeps a reference and a span, so the exposition and the bots' array must outlive the writer.
    // The metrics pointer of each entry is dereferenced unchecked and must not be null.
    FamilyWriter(metrics::Exposition& out, std::span<const LabelledMetrics> bots)
        : out_(out), bots_(bots) {}

    template <typename Write>  // Write(const BotMetrics&, std::string_view bot)
    void each(Write write) {
        for (const LabelledMetrics& b : bots_) write(*b.metrics, b.bot);
    }

    void counter(std::string_view name, std::string_view help,
                 std::uint64_t BotMetrics::*field) {
        each([&](const BotMetrics& m, std::string_view bot) {
            // A bot with an empty name gets no bot label at all, rather than an empty one. The
            // branches make separate calls because a label list is an initializer_list, whose
            // elements would not outlive the statement that built it.
            if (bot.empty()) {
                out_.counter(name, help, m.*field);
            } else {
                out_.counter(name, help, m.*field, {{"bot", bot}});
            }
        });
    }
    void gauge(std::string_view name, std::string_view help, std::uint64_t BotMetrics::*field) {
        each([&](const BotMetrics& m, std::string_view bot) {
            const auto value = static_cast<double>(m.*field);
            if (bot.empty()) {
                out_.gauge(name, help, value);
            } else {
                out_.gauge(name, help, value, {{"bot", bot}});
            }
        });
    }
    // A counter with one more label.
    void labelled(std::string_view name, std::string_view help, std::string_view label,
                  std::string_view value, std::uint64_t count, std::string_view bot) {
        if (bot.empty()) {
            out_.counter(name, help, count, {{label, value}});
        } else {
            out_.counter(name, help, count, {{"bot", bot}, {label, value}});
        }
    }

private:
    metrics::Exposition& out_;
    std::span<const LabelledMetrics> bots_;
};

}  // namespace

void HandlerTimes::observe(double s) {
    // Follows the same rule as Histogram::observe: a time equal to a bound counts there, and one
    // above the last bound shows only in the count and the seconds.
    const auto at = std::lower_bound(kBounds.begin(), kBounds.end(), s);
    if (at != kBounds.end()) ++counts[static_cast<std::size_t>(at - kBounds.begin())];
    ++count;
    seconds += s;
}

HandlerTimes& HandlerTimes::operator+=(const HandlerTimes& other) {
    // Adding slot by slot is valid because both sides use the same kBounds.
    addEach(counts, other.counts);
    count += other.count;
    seconds += other.seconds;
    return *this;
}

ChatTraffic& ChatTraffic::operator+=(const ChatTraffic& o) {
    framesIn += o.framesIn;
    framesOut += o.framesOut;
    bytesIn += o.bytesIn;
    bytesOut += o.bytesOut;
    return *this;
}

ChatTraffic chatTraffic(const ParleyBot& bot) {
    const auto& t = detail::StateAccess::of(bot).session.chat.traffic;
    // The values are matched by position, so their order here must follow the order of the fields
    // in ChatTraffic.
    return {t.framesIn, t.framesOut, t.bytesIn, t.bytesOut};
}

// An index of kEventKinds or more throws std::out_of_range.
std::string_view eventKindName(std::size_t index) { return kEventKindNames.at(index); }

// Sums gauges as well as counters: in a total over several bots, connected becomes the number of
// bots logged in and sendQueueDepth the commands waiting in all of them.
BotMetrics& BotMetrics::operator+=(const BotMetrics& o) {
    connected += o.connected;
    logins += o.logins;
    reconnects += o.reconnects;
    throttled += o.throttled;
    dropped += o.dropped;
    sendQueueDepth += o.sendQueueDepth;
    addEach(events, o.events);
    traffic += o.traffic;
    handler += o.handler;
    return *this;
}

void EventMeter::onEvent(const Event& event) {
    // Counted before the event is handed on, so it is included even when there is no inner
    // listener or the handler throws.
    ++events_[event.index()];
    if (!inner_) return;
    // Only one event in kTimeOneIn is timed, which spares the others two clock reads. The
    // histogram's count is therefore the number of timed calls, not of events.
    if (untilTimed_ != 0) {
        --untilTimed_;
        inner_->onEvent(event);
        return;
    }
    // Set before the handler runs, so an event raised from inside it already sees the new
    // countdown. If kTimeOneIn were 10, the next 9 events would pass untimed and the tenth would
    // be timed.
    untilTimed_ = kTimeOneIn - 1;
    using Clock = std::chrono::steady_clock;
    // A steady clock keeps a change of the system time out of the measured duration.
    const auto start = Clock::now();
    inner_->onEvent(event);
    handler_.observe(std::chrono::duration<double>(Clock::now() - start).count());
}

// Goes through the families outside and the bots inside. The other way round, the family name
// would change between bots and the HELP and TYPE lines would be repeated for each. With no bots
// the text is empty.
std::string metricsText(std::span<const LabelledMetrics> bots) {
    metrics::Exposition out;
    FamilyWriter w(out, bots);
    w.gauge("parleybot_connected", "1 while the bot is logged in", &BotMetrics::connected);
    w.counter("parleybot_logins_total", "Completed logins", &BotMetrics::logins);
    w.counter("parleybot_reconnects_total", "Logins again after a drop", &BotMetrics::reconnects);
    w.gauge("parleybot_send_queue_depth", "Commands waiting for the pacing bucket",
            &BotMetrics::sendQueueDepth);
    w.counter("parleybot_throttled_total", "Sends that waited for the pacing bucket while online",
              &BotMetrics::throttled);
    w.counter("parleybot_dropped_total", "Sends that will never go out", &BotMetrics::dropped);
    // All kinds share one family name, so its header is written once. Kinds that never occurred
    // are written too, with the value 0.
    for (std::size_t kind = 0; kind < kEventKinds; ++kind) {
        w.each([&](const BotMetrics& m, std::string_view bot) {
            w.labelled("parleybot_events_total", "Events raised, by name", "event",
                       eventKindName(kind), m.events[kind], bot);
        });
    }
    // Writes one family with two directions: the in samples of all bots, then the out samples. The
    // member pointers choose which traffic field each direction reads.
    const auto both = [&](std::string_view name, std::string_view help, std::uint64_t ChatTraffic::*in,
                          std::uint64_t ChatTraffic::*outward) {
        // Not a structured binding: clang 14 cannot capture one in a lambda.
        for (const auto& side : {std::pair{"in", in}, std::pair{"out", outward}}) {
            w.each([&](const BotMetrics& m, std::string_view bot) {
                w.labelled(name, help, "direction", side.first, m.traffic.*side.second, bot);
            });
        }
    };
    both("parleybot_frames_total", "Chat frames", &ChatTraffic::framesIn, &ChatTraffic::framesOut);
    both("parleybot_bytes_total", "Bytes of the chat frames", &ChatTraffic::bytesIn,
         &ChatTraffic::bytesOut);
    // Calls the exposition directly because the writer's helpers take single integers, not
    // histograms. The rule for an empty bot name is the same as theirs.
    w.each([&](const BotMetrics& m, std::string_view bot) {
        const std::string_view help = "Time in the program's event handlers, in seconds";
        if (bot.empty()) {
            out.histogram("parleybot_handler_seconds", help, histogramOf(m.handler));
        } else {
            out.histogram("parleybot_handler_seconds", help, histogramOf(m.handler), {{"bot", bot}});
        }
    });
    return out.take();
}

std::string metricsText(const BotMetrics& metrics) {
    // The empty name leaves out the bot label. The span points at this local, which lives until
    // the call has returned its text.
    const LabelledMetrics one{{}, &metrics};
    return metricsText(std::span(&one, 1));
}

}  // namespace parleybot
