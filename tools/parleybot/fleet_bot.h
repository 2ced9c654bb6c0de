// One bot of a fleet: a guest ParleyBot on its own AsioSocket, sharing the
// fleet's loop and host, and where it stands.
//
// Rules:
// - A bot goes waiting -> connecting (Connect as a guest) -> entering (its
//   Connected event; the fleet sends it to its room) -> inRoom (the room
//   listing, seen as roomChange). It fails from connecting, entering or
//   inRoom when its connection closes, the server refuses its login, or its
//   deadline passes first; a failed bot keeps the reason and does nothing
//   more. The transitions are the table in fleet_bot.cpp; any other event
//   in a state changes nothing.
// - Every change of state is told to the fleet (BotListener), which keeps
//   the counts; talks a bot hears from other bots are told as they arrive.
// - A connecting bot is greeted once the server has spoken to it (its key
//   frame moves the control's status on): until then the connection waits
//   in the server's accept queue or has just left it. Told once a connect.
// - Handlers never call back into the control: the fleet acts on a change
//   after the event that caused it has returned (it posts to the loop).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"
#include "parleybot/bot_metrics.h"

namespace parleybot::cli::fleet {

enum class BotState { waiting, connecting, entering, inRoom, failed };
enum class BotEvent { started, loggedIn, roomEntered, closed, refused, timedOut };

// The state an event leads to, or nullopt where the table has no row.
std::optional<BotState> transition(BotState from, BotEvent event);
std::string_view stateName(BotState state);

class FleetBot;

class BotListener {
public:
    virtual ~BotListener() = default;
    virtual void changed(FleetBot& bot, BotState from) = 0;
    // A talk this bot heard, from the fleet's bot `speaker` (never itself).
    virtual void heard(FleetBot& bot, std::size_t speaker) = 0;
    // The server has spoken to this connecting bot (see above).
    virtual void greeted(FleetBot& bot) = 0;
};

class FleetBot : private ParleyBotEvents {
public:
    using Clock = std::chrono::steady_clock;

    // `metered`: its events counted and its handlers timed (metrics()).
    FleetBot(asio::io_context& io, Host& host, const Settings& settings, std::size_t index,
             BotListener& listener, bool metered = false);
    FleetBot(const FleetBot&) = delete;
    FleetBot& operator=(const FleetBot&) = delete;

    // Logs in as a guest under `baseName`; fails at `deadline` unless in its
    // room by then.
    void start(const std::string& host, std::uint16_t port, const std::string& baseName,
               Clock::time_point deadline);
    // Sends the bot to its room (public, room number 1); entering only.
    void enter(const std::string& url);
    // Says `text` in its room once; false when not in a room or already done.
    bool talk(const std::string& text);
    // Fails the bot if its deadline has passed; true when it did.
    bool checkDeadline(Clock::time_point now);
    // Closes the connection quietly (the end of the run).
    void close();

    std::size_t index() const { return index_; }
    BotState state() const { return state_; }
    bool talked() const { return talked_; }
    bool greeted() const { return greeted_; }
    // Why it failed ("" unless failed), in the words of a report.
    const std::string& reason() const { return reason_; }
    // The name it logs in under (the server adds a guest suffix), its SID
    // once logged in, and the room it was sent to.
    const std::string& baseName() const { return baseName_; }
    std::string sid() const;
    const std::string& room() const { return room_; }
    // Its numbers (events only when metered).
    BotMetrics metrics() const;

private:
    void fire(BotEvent event, std::string_view reason = {});

    // The events a fleet bot hears (unmetered, fleet_bot.cpp lists them to its control).
    void Changestatus() override;
    void Connected(Text, Text, Text, Text) override;
    void roomChange(Text, Text, Text, Text, Text, bool, Text, std::int16_t, Text, Text) override;
    void actTalking(Text, Text, Text message, Text) override;
    void loginDone(const LoginOutcome& outcome) override;

    EventMeter meter_{this};  // between the bot and this, when metered
    AsioSocket socket_;
    ParleyBot bot_;
    BotListener& listener_;
    std::size_t index_;
    BotState state_ = BotState::waiting;
    bool talked_ = false;
    bool greeted_ = false;
    bool connectCalled_ = false;  // Connect has returned
    bool loggedIn_ = false;
    Clock::time_point deadline_{};
    std::string reason_;
    std::string baseName_;
    std::string room_;
};

}  // namespace parleybot::cli::fleet
