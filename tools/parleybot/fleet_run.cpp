// A fleet run on one io_context (see fleet_run.h).
#include "fleet_run.h"

#include <memory>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "fleet_bot.h"
#include "fleet_system.h"

namespace parleybot::cli::fleet {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// A passed deadline or a run that has gone quiet is noticed at the next sweep, so up to about this
// much late.
constexpr auto kSweep = 100ms;

// The one host of every bot: yields do nothing (see fleet_run.h), a message
// box counts as dismissed at once, diagnostics are counted for the report.
class FleetHost : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view) override {}
    void diagnostic(std::string_view what) override {
        if (count++ == 0) first = what;
    }
    std::size_t count = 0;
    std::string first;
};

// Bots report back through changed(), greeted() and heard(), which keep the counts. Work that
// starts, moves or closes a bot is posted to the loop, so it never runs inside the callback that
// asked for it.
class Fleet : public BotListener {
public:
    // The plan is held by reference and must outlive the fleet. Without a watch, watch_ refers to
    // the do-nothing unwatched_, so later calls need no null check.
    Fleet(const Plan& plan, RunTimes times, const std::function<void(std::string_view)>& progress,
          FleetWatch* watch)
        : plan_(plan), times_(times), progress_(progress), watch_(watch ? *watch : unwatched_),
          sweep_(io_), rooms_(roomCount(plan)) {
        bots_.reserve(plan.count);
    }

    // Good for one call: the loop is left stopped and the outcome is moved out at the end.
    Outcome run() {
        outcome_.baselineRssKiB = peakRssKiB();
        started_ = Clock::now();
        watch_.started(io_, bots_);
        launch();
        // The first sweep arms the timer, and the pending timer keeps io_.run() from returning
        // until finish() stops it.
        sweep();
        io_.run();
        for (auto& bot : bots_) bot->close();
        // The watch was promised the bots until ended(), so it is told before they are destroyed.
        // Posted handlers that still refer to a bot cannot run by then, as the loop has stopped.
        watch_.ended();
        bots_.clear();
        if (progress_) progress_({});
        outcome_.diagnostics = host_.count;
        outcome_.firstDiagnostic = host_.first;
        outcome_.peakRssKiB = peakRssKiB();
        return std::move(outcome_);
    }

private:
    double secondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }

    void launch() {
        // Cleared before any bot starts, so that a change reported during the starts can post
        // another pass.
        launchPosted_ = false;
        // Both limits are read afresh for each bot. The counts are raised by changed() when a bot
        // reports connecting, not by this loop.
        while (connecting_ < plan_.inFlight && belowUngreetedBound() && bots_.size() < plan_.count) {
            const std::size_t index = bots_.size();
            bots_.push_back(std::make_unique<FleetBot>(io_, host_, settings_, index, *this, watch_.metered()));
            bots_.back()->start(plan_.host, plan_.port, baseName(plan_, index),
                                Clock::now() + times_.timeout);
        }
    }

    // A plan value of 0 switches this bound off and leaves only inFlight.
    bool belowUngreetedBound() const { return plan_.ungreeted == 0 || ungreeted_ < plan_.ungreeted; }

    void changed(FleetBot& bot, BotState from) override {
        watch_.changed(bot, from);
        if (from == BotState::connecting) {
            --connecting_;
            // A greeted bot was already taken off in greeted(), so it must not be taken off twice.
            // With 3 connecting and 2 ungreeted, a greeting leaves 3 and 1; when that bot then
            // logs in, the counts are 2 and 1.
            if (!bot.greeted()) --ungreeted_;
        }
        switch (bot.state()) {
            case BotState::connecting:
                ++connecting_;
                ++ungreeted_;
                break;
            case BotState::entering:
                ++outcome_.loggedIn;
                outcome_.secondsLastLogin = secondsSinceStart();
                // The reference stays valid because bots are destroyed only after the loop has
                // ended.
                asio::post(io_, [&bot, url = roomUrl(roomOf(plan_, bot.index()))] { bot.enter(url); });
                break;
            case BotState::inRoom:
                ++outcome_.inRoom;
                lastRoom_ = secondsSinceStart();
                break;
            case BotState::failed:
                // inRoom counts the bots in a room now, unlike loggedIn, which is not lowered.
                // With 10 bots, 9 in and 1 failed, a lost one gives 8 and 2, so the sum
                // allSettled() tests is still 10.
                if (from == BotState::inRoom) --outcome_.inRoom;
                outcome_.failures.push_back({bot.index(), bot.reason()});
                asio::post(io_, [&bot] { bot.close(); });
                break;
            case BotState::waiting: break;
        }
        // Leaving connecting, by success or failure, frees a login slot.
        if (from == BotState::connecting) postLaunch();
    }

    void greeted(FleetBot&) override {
        --ungreeted_;
        postLaunch();
    }

    // Many changes in one turn of the loop lead to a single launch(), since the flag stays set
    // until that pass begins.
    void postLaunch() {
        if (launchPosted_) return;
        launchPosted_ = true;
        asio::post(io_, [this] { launch(); });
    }

    void heard(FleetBot& bot, std::size_t speaker) override {
        // The range test comes first, so roomOf() is not asked about a speaker outside the plan.
        if (speaker < plan_.count && roomOf(plan_, speaker) == roomOf(plan_, bot.index())) {
            ++outcome_.talksDelivered;
        } else {
            ++outcome_.talksStray;
        }
        lastHeard_ = Clock::now();
    }

    bool allSettled() const {
        return bots_.size() == plan_.count && outcome_.inRoom + outcome_.failures.size() == plan_.count;
    }

    void startTalks() {
        talking_ = true;
        std::vector<RoomTalks> rooms(rooms_);
        // Presence is counted for all rooms before the first bot talks, so the talks themselves
        // cannot alter who was expected to hear them.
        for (auto& bot : bots_) {
            if (bot->state() == BotState::inRoom) ++rooms[roomOf(plan_, bot->index())].present;
        }
        for (auto& bot : bots_) {
            if (bot->talk(talkText(bot->index()))) {
                ++outcome_.talksSent;
                ++rooms[roomOf(plan_, bot->index())].talked;
            }
        }
        outcome_.talksExpected = expectedDeliveries(rooms);
        // The quiet time counts from here. Left at its default, the clock's epoch, it could look
        // long expired before a first talk arrived.
        lastHeard_ = Clock::now();
    }

    void finish() {
        sweep_.cancel();
        io_.stop();
    }

    void sweep() {
        const auto now = Clock::now();
        // Deadlines go first, so that bots failed by them can count as settled in this same sweep.
        for (auto& bot : bots_) bot->checkDeadline(now);
        if (!talking_ && allSettled()) {
            // These two times are set only when the whole plan got that far; one failed login
            // leaves both at their defaults.
            if (outcome_.loggedIn == plan_.count) outcome_.secondsToLogIn = outcome_.secondsLastLogin;
            if (outcome_.inRoom == plan_.count) outcome_.secondsToRooms = lastRoom_;
            if (plan_.talk) {
                startTalks();
            } else {
                finish();
                return;
            }
        }
        if (talking_ && (outcome_.talksDelivered + outcome_.talksStray >= outcome_.talksExpected ||
                         now - lastHeard_ >= times_.quiet)) {
            finish();
            return;
        }
        if (progress_) {
            progress_(progressLine(plan_, {outcome_.loggedIn, outcome_.inRoom, outcome_.failures.size(),
                                           outcome_.talksDelivered, outcome_.talksExpected}));
        }
        sweep_.expires_after(kSweep);
        sweep_.async_wait([this](const std::error_code& ec) {
            // A cancelled wait arrives with an error and must not start another sweep.
            if (!ec) sweep();
        });
    }

    const Plan& plan_;
    RunTimes times_;
    std::function<void(std::string_view)> progress_;
    FleetWatch unwatched_;
    FleetWatch& watch_;
    // Declared before the timer and the bots, which are built on it, so it is destroyed after
    // them.
    asio::io_context io_;
    asio::steady_timer sweep_;
    FleetHost host_;
    Settings settings_;
    std::size_t rooms_;
    std::vector<std::unique_ptr<FleetBot>> bots_;
    std::size_t connecting_ = 0;
    std::size_t ungreeted_ = 0;  // of them, not yet spoken to by the server
    bool launchPosted_ = false;
    bool talking_ = false;
    Clock::time_point started_{};
    Clock::time_point lastHeard_{};
    double lastRoom_ = 0;
    Outcome outcome_;
};

}  // namespace

// Blocks the calling thread until the run is over; progress and watch are called on that same
// thread.
Outcome runFleet(const Plan& plan, RunTimes times,
                 const std::function<void(std::string_view line)>& progress, FleetWatch* watch) {
    Fleet fleet(plan, times, progress, watch);
    return fleet.run();
}

}  // namespace parleybot::cli::fleet
