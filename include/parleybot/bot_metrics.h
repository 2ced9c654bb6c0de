/// A bot's numbers for watching it: what a Runner (RunnerOptions::
/// metricsAddress) or a fleet serves at /metrics in Prometheus' text format.
///
/// Everything is a plain counter kept on the bot's own loop thread: no lock
/// and no atomic per event. A scrape runs on that thread too and reads them
/// there. An EventMeter counts the events a sink hears and times its
/// handlers; the chat frames and bytes are the control's own count
/// (chatTraffic).
///
///     parleybot_connected                  1 while logged in (gauge)
///     parleybot_logins_total               completed logins
///     parleybot_reconnects_total           logins again after a drop
///     parleybot_send_queue_depth           commands waiting for the pacing bucket (gauge)
///     parleybot_throttled_total            sends that waited for the bucket while online
///     parleybot_dropped_total              sends that will never go out
///     parleybot_events_total{event}        events raised, by name
///     parleybot_frames_total{direction}    chat frames, "in" and "out"
///     parleybot_bytes_total{direction}     their bytes
///     parleybot_handler_seconds            time in the program's handlers (histogram of a
///                                          sample: one event in EventMeter::kTimeOneIn)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "parleybot/event.h"

namespace parleybot {

class ParleyBot;

/// A histogram of handler times with fixed bounds, in seconds.
struct HandlerTimes {
    static constexpr std::array<double, 10> kBounds{1e-5, 5e-5, 1e-4, 5e-4, 1e-3,
                                                    5e-3, 1e-2, 5e-2, 0.1,  1.0};
    std::array<std::uint64_t, kBounds.size()> counts{};  ///< per bound, not cumulative
    std::uint64_t count = 0;                             ///< every observation, +Inf's too
    double seconds = 0;

    void observe(double s);
    HandlerTimes& operator+=(const HandlerTimes& other);
};

struct ChatTraffic {
    std::uint64_t framesIn = 0, framesOut = 0, bytesIn = 0, bytesOut = 0;
    ChatTraffic& operator+=(const ChatTraffic& other);
};

/// The chat frames (a whole frame, or the single byte 128) and bytes the
/// control has received and sent over its whole life.
[[nodiscard]] ChatTraffic chatTraffic(const ParleyBot& bot);

inline constexpr std::size_t kEventKinds = std::variant_size_v<Event>;

/// The name of the event kind with variant index `index` (nameOf).
[[nodiscard]] std::string_view eventKindName(std::size_t index);

struct BotMetrics {
    std::uint64_t connected = 0;  ///< a gauge: 1 while logged in; summed in a fleet
    std::uint64_t logins = 0, reconnects = 0, throttled = 0, dropped = 0;
    std::uint64_t sendQueueDepth = 0;
    std::array<std::uint64_t, kEventKinds> events{};  ///< by Event's variant index
    ChatTraffic traffic;
    HandlerTimes handler;

    BotMetrics& operator+=(const BotMetrics& other);
};

/// Counts every event on its way to `inner` and times inner's handler for
/// one event in kTimeOneIn, the first included: reading the clock twice
/// costs more than the control spends on a talk frame, and a sample shows
/// the handlers' times as well.
class EventMeter final : public EventSink {
public:
    static constexpr unsigned kTimeOneIn = 16;

    explicit EventMeter(EventSink* inner = nullptr) : inner_(inner) {}
    void setInner(EventSink* inner) { inner_ = inner; }
    void onEvent(const Event& event) override;

    const std::array<std::uint64_t, kEventKinds>& events() const { return events_; }
    const HandlerTimes& handler() const { return handler_; }

private:
    EventSink* inner_;
    std::array<std::uint64_t, kEventKinds> events_{};
    HandlerTimes handler_;
    unsigned untilTimed_ = 0;  // events to pass before the next one timed
};

/// One bot's numbers for a scrape; `bot` empty: no bot label.
struct LabelledMetrics {
    std::string_view bot;
    const BotMetrics* metrics = nullptr;
};

/// The scrape's text: each family once, a sample per entry of `bots`.
[[nodiscard]] std::string metricsText(std::span<const LabelledMetrics> bots);
[[nodiscard]] std::string metricsText(const BotMetrics& metrics);

}  // namespace parleybot
