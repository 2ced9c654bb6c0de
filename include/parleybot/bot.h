/// @file
/// parleybot::Bot: the layer bot authors write in, on a Runner (which keeps
/// the bot online). It keeps the room model, tells arrivals from the room
/// listing, routes commands, runs timers and walks the bot around.
///
///     parleybot::Bot bot(login, {.prefix = "!"});
///     bot.goToRoom({"http://rooms.example/lobby.html", 1});
///     bot.command("add", {"a:int", "b:int"}, "adds two numbers", [](auto& c) {
///         c.reply(std::to_string(c.template arg<int>(0) + c.template arg<int>(1)));
///     }).limit({2, 60, parleybot::Per::User});
///     bot.onArrival([&](const parleybot::Occupant& who) { bot.say("Welcome, " + who.name); });
///     bot.run();
///
/// Everything here belongs to the loop thread, as the Runner's members do.
/// Handlers run on it, inside the control's event; what they send goes
/// through the Runner's pacing. The bot's own talk and instant messages are
/// no message and no command.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parleybot/runner.h"
#include "parleybot/sid.h"
#include "parleybot/world.h"
#include "parleybot/chat_commands/router.h"

namespace parleybot {

using chat_commands::Check;
using chat_commands::Command;
using chat_commands::CommandHandle;
using chat_commands::Context;
using chat_commands::Cooldown;
using chat_commands::Per;
using chat_commands::Prefix;
using JobId = std::uint64_t;

/// Talk in the room or an instant message to the bot.
struct Message {
    const Occupant& author;  ///< an occupant, or a name and SID for a sender elsewhere
    std::string_view text;
    std::string_view channel;  ///< "room" or "im"
    /// Answers in the same channel: in the room, or by IM to the author.
    std::function<void(std::string_view)> reply;
};

/// How a goTo ended.
enum class MoveResult { Reached, TimedOut, Replaced };

struct BotOptions {
    RunnerOptions runner;
    Prefix prefix = "!";
    SupervisorEvents* notices = nullptr;  ///< hears the Runner's notices too
};

class Bot {
public:
    explicit Bot(LoginDetails login, BotOptions options = {});
    Bot(asio::io_context& io, LoginDetails login, BotOptions options = {});
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // --- the room ---
    const Room& room() const;
    /// True once the current room's listing is read.
    bool inRoom() const;
    /// The bot's SID, once logged in.
    std::optional<Sid> self() const;
    /// Goes to a room, and back to it after every login.
    void goToRoom(RoomStep step);

    // --- what happens ---
    void onMessage(std::function<void(const Message&)> handler);
    void onArrival(std::function<void(const Occupant&)> handler);   ///< someone came in after us
    void onDeparture(std::function<void(const Occupant&)> handler);
    void onRoom(std::function<void(const Room&)> handler);          ///< a new room, its listing read
    void onEvent(std::function<void(const Event&)> handler);        ///< every raw event, first

    // --- commands ---
    /// Argument declarations: "int", "float", "bool", "str", "occupant",
    /// "rest" (the rest of the line), each as "TYPE", "NAME:TYPE" or
    /// "NAME:TYPE=DEFAULT". `help` is there already.
    CommandHandle command(std::string name, const std::vector<std::string>& args, std::string help,
                          std::function<void(Context&)> handler);
    CommandHandle command(Command command);
    /// Hears the text of an exception a command threw (the room only hears
    /// that it failed).
    void onCommandError(std::function<void(std::string_view command, std::string_view what)> handler);

    // --- sending (paced) ---
    void say(std::string_view text);
    void tell(const Sid& to, std::string_view text);

    // --- timers: they do not run while the bot is offline; one that fell
    // due meanwhile runs once when it is back ---
    JobId after(Duration delay, std::function<void()> job);
    JobId every(Duration period, std::function<void()> job);
    void cancel(JobId job);

    // --- movement ---
    /// One move to (x, y), coordinates from 1; `done` hears when the
    /// server's movement notice for the bot arrives, or the timeout.
    /// InvalidArgument for a coordinate outside 1..32767.
    void goTo(int x, int y, std::function<void(MoveResult)> done = {}, Duration timeout = std::chrono::seconds(10));
    /// Keeps within `distance` of `whom` (or at least that far away): one
    /// move per pacing slot toward (away from) their latest position, until
    /// stopMoving(), another goal, or their departure.
    void follow(const Occupant& whom, double distance);
    void keepAway(const Occupant& whom, double distance);
    void stopMoving();
    /// How many moves the bot has sent.
    std::size_t movesSent() const;

    // --- running ---
    supervise::End run();
    void start();
    void stop();
    Runner& runner();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parleybot
