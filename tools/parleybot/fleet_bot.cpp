// One bot of a fleet (see fleet_bot.h for its rules).
#include "fleet_bot.h"

#include <array>
#include <exception>

#include <asio/error.hpp>

#include "fleet_plan.h"

namespace parleybot::cli::fleet {

namespace {

struct Row {
    BotState from;
    BotEvent event;
    BotState to;
};

// A pair without a row is ignored. No row leaves failed, so the first failure is final: after
// refused moves a connecting bot to failed, the closed that may follow finds no row and the first
// reason stays.
constexpr std::array kTransitions{
    Row{BotState::waiting, BotEvent::started, BotState::connecting},
    Row{BotState::connecting, BotEvent::loggedIn, BotState::entering},
    Row{BotState::connecting, BotEvent::closed, BotState::failed},
    Row{BotState::connecting, BotEvent::refused, BotState::failed},
    Row{BotState::connecting, BotEvent::timedOut, BotState::failed},
    Row{BotState::entering, BotEvent::roomEntered, BotState::inRoom},
    Row{BotState::entering, BotEvent::closed, BotState::failed},
    Row{BotState::entering, BotEvent::timedOut, BotState::failed},
    Row{BotState::inRoom, BotEvent::closed, BotState::failed},
};

}  // namespace

std::optional<BotState> transition(BotState from, BotEvent event) {
    for (const Row& row : kTransitions) {
        if (row.from == from && row.event == event) return row.to;
    }
    return std::nullopt;
}

std::string_view stateName(BotState state) {
    // With no default branch, a compiler can warn when a new state lacks a name here.
    switch (state) {
        case BotState::waiting: return "waiting";
        case BotState::connecting: return "connecting";
        case BotState::entering: return "entering its room";
        case BotState::inRoom: return "in its room";
        case BotState::failed: return "failed";
    }
    return "?";
}

FleetBot::FleetBot(asio::io_context& io, Host& host, const Settings& settings, std::size_t index,
                   BotListener& listener, bool metered)
    : socket_(io),
      bot_(socket_, host, nullptr, settings),
      listener_(listener),
      index_(index) {
    // Unmetered, the control builds only the events of the overrides in
    // fleet_bot.h (a private base: interestOf cannot see them from outside).
    if (metered) {
        bot_.setEvents(&meter_);
    } else {
        bot_.setEvents(static_cast<EventSink*>(this), EventInterest::none()
                                                          .with(DispatchId::Changestatus)
                                                          .with(DispatchId::Connected)
                                                          .with(DispatchId::roomChange)
                                                          .with(DispatchId::actTalking));
    }
    // The callback captures this, so the bot must stay at its address while the socket can call
    // it. Only an end of stream counts as the server closing; other errors carry the system's
    // message.
    socket_.onClosed = [this](const std::error_code& ec) {
        fire(BotEvent::closed, ec == asio::error::eof ? std::string("closed by the server")
                                                      : "connection failed: " + ec.message());
    };
}

// Call it while the bot is waiting, the one state with a row for started.
void FleetBot::start(const std::string& host, std::uint16_t port, const std::string& baseName,
                     Clock::time_point deadline) {
    deadline_ = deadline;
    baseName_ = baseName;
    greeted_ = false;
    // Fired before Connect, so that events raised during that call already find the bot
    // connecting.
    fire(BotEvent::started);
    // Stays false until Connect returns, which keeps Changestatus() from taking a status change
    // made inside Connect for the server's greeting.
    connectCalled_ = false;
    try {
        bot_.Connect(host, port, baseName, "", "", {}, {}, {}, {}, {}, 0, true);
    } catch (const std::exception& e) {
        fire(BotEvent::closed, std::string("Connect refused the call: ") + e.what());
    }
    connectCalled_ = true;
}

// Has an effect only between login and the room listing. A normal return means just that the
// request was made; roomChange() moves the bot to inRoom.
void FleetBot::enter(const std::string& url) {
    if (state_ != BotState::entering) return;
    room_ = url;
    try {
        bot_.rmgotoURL(url, 1, true);
    } catch (const std::exception& e) {
        fire(BotEvent::closed, std::string("rmgotoURL refused the call: ") + e.what());
    }
}

bool FleetBot::talk(const std::string& text) {
    if (state_ != BotState::inRoom || talked_) return false;
    try {
        bot_.actTalk(text, "");
    } catch (const std::exception&) {
        return false;
    }
    // Set only after actTalk returns, so a call that threw can be tried again, while a successful
    // one makes later calls return false.
    talked_ = true;
    return true;
}

// One deadline covers both login and room entry, and a bot already in its room is past its reach.
// The exact deadline counts as late. Returns true only when this call found the bot overdue.
bool FleetBot::checkDeadline(Clock::time_point now) {
    if (now < deadline_ || (state_ != BotState::connecting && state_ != BotState::entering))
        return false;
    const std::string status = bot_.status();
    fire(BotEvent::timedOut, state_ == BotState::connecting
                                 ? "no login in time (status: " + status + ")"
                                 : std::string("no room listing in time"));
    return true;
}

// Falls back to closing the socket directly when Disconnect throws.
void FleetBot::close() {
    try {
        bot_.Disconnect();
    } catch (const std::exception&) {
        socket_.Close();
    }
}

std::string FleetBot::sid() const {
    return state_ == BotState::entering || state_ == BotState::inRoom ? bot_.sidMine() : std::string();
}

BotMetrics FleetBot::metrics() const {
    BotMetrics m;
    const bool online = state_ == BotState::entering || state_ == BotState::inRoom;
    m.connected = online ? 1 : 0;
    // Counts a login that was later lost: a bot that fails in its room gives connected 0 and
    // logins 1, one that fails before login gives 0 for both.
    m.logins = online || (state_ == BotState::failed && loggedIn_) ? 1 : 0;
    m.events = meter_.events();
    m.handler = meter_.handler();
    m.traffic = chatTraffic(bot_);
    return m;
}

// An event without a row leaves the state, the reason and the listener untouched. State and reason
// are set before the listener is called, so it can act on the new state at once, for example call
// enter() when told of entering.
void FleetBot::fire(BotEvent event, std::string_view reason) {
    const auto to = transition(state_, event);
    if (!to) return;
    const BotState from = state_;
    state_ = *to;
    if (state_ == BotState::failed) reason_ = reason;
    listener_.changed(*this, from);
}

void FleetBot::Changestatus() {
    // Connect itself reports the wait for the server; the next change is
    // the answer to the server's key (or the socket's close, which ends the
    // connect too).
    if (!connectCalled_ || greeted_ || state_ != BotState::connecting) return;
    // Set before the call, so a status change raised from inside greeted() is not reported a
    // second time.
    greeted_ = true;
    listener_.greeted(*this);
}

void FleetBot::Connected(Text, Text, Text, Text) {
    // Outlives the entering and inRoom states, so metrics() can still count the login after a
    // failure.
    loggedIn_ = true;
    fire(BotEvent::loggedIn);
}

void FleetBot::roomChange(Text, Text, Text, Text, Text, bool, Text, std::int16_t, Text, Text) {
    // Counts only while entering; a later room change finds no row and is ignored.
    fire(BotEvent::roomEntered);
}

void FleetBot::actTalking(Text, Text, Text message, Text) {
    const auto speaker = talkFrom(message);
    // Drops talk that yields no speaker index and the bot's own lines: bot 3 reports a line from
    // 5, but not one from 3.
    if (speaker && *speaker != index_) listener_.heard(*this, *speaker);
}

void FleetBot::loginDone(const LoginOutcome& outcome) {
    // Success is left to Connected(); only a refusal is handled here.
    if (!outcome.loggedIn) fire(BotEvent::refused, "login refused by the server");
}

}  // namespace parleybot::cli::fleet
