// The command router: commands with names, aliases, help, typed arguments,
// checks and cooldowns, fed what people said (sans-I/O: the time comes with
// each use, answers go to the reply function of the use).
//
// A use is answered in the channel it came from: the router hands every
// answer to Context::reply, which the bot points at the room or at an IM to
// the author. Unknown commands are not answered (a prefix may be shared
// with other bots of the room). A bad or missing argument answers the
// command's usage line; a check that refuses answers its reason; a cooldown
// answers when the next use is possible; a handler that throws answers a
// short error and its text goes to onError, never to the room.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "parleybot/chat_commands/arguments.h"
#include "parleybot/chat_commands/command_line.h"
#include "parleybot/world.h"
#include "parleybot/supervisor.h"

namespace parleybot::chat_commands {

enum class Per { User, Room };

/// A command may be used `uses` times per `seconds`, counted per user or
/// per room.
struct Cooldown {
    int uses = 1;
    double seconds = 1;
    Per per = Per::User;
};

class Cooldowns;

/// One use of a command, as its handler sees it.
class Context {
public:
    const Said& said;  ///< author, text, channel
    const Room& room;
    std::string_view name;  ///< the command's name (not the alias used)
    std::vector<ArgValue> args;
    std::function<void(std::string_view)> reply;

    const Occupant& author() const { return said.author; }
    std::string_view channel() const { return channelName(said.channel); }
    /// Argument `i` as T: an integer type, double, bool, std::string or Occupant.
    template <class T>
    T arg(std::size_t i) const;
};

/// Refuses a use with a reason, or lets it through with nullopt.
using Check = std::function<std::optional<std::string>(const Context&)>;
using Handler = std::function<void(Context&)>;

struct Command {
    std::string name;
    std::vector<ArgDecl> args;
    std::string help;
    Handler handler;
    std::vector<std::string> aliases;
    Check check;
    std::optional<Cooldown> cooldown;
};

class Router;

/// A registered command's further settings, chained:
/// router.add(...).alias("plus").limit({2, 60, Per::User}).
class CommandHandle {
public:
    CommandHandle(Router& router, Command& command) : router_(router), command_(command) {}
    /// Another name; InvalidArgument when it is taken.
    CommandHandle& alias(std::string other);
    CommandHandle& when(Check check) { return command_.check = std::move(check), *this; }
    CommandHandle& limit(Cooldown cooldown) { return command_.cooldown = cooldown, *this; }
    Command& command() { return command_; }

private:
    Router& router_;
    Command& command_;
};

/// The prefixes that apply to one message: a fixed list, or a function of
/// the message (say, none in instant messages).
class Prefix {
public:
    Prefix(const char* text) : fixed_{text} {}                          // NOLINT
    Prefix(std::string text) : fixed_{std::move(text)} {}               // NOLINT
    Prefix(std::vector<std::string> texts) : fixed_(std::move(texts)) {}  // NOLINT
    template <class F>
        requires std::is_invocable_r_v<std::vector<std::string>, F, const Said&>
    Prefix(F of) : of_(std::move(of)) {}  // NOLINT
    std::vector<std::string> of(const Said& said) const { return of_ ? of_(said) : fixed_; }

private:
    std::vector<std::string> fixed_;
    std::function<std::vector<std::string>(const Said&)> of_;
};

class Router {
public:
    explicit Router(Prefix prefix = "!");
    ~Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    /// Registers a command; InvalidArgument for a name taken already or
    /// arguments that cannot be parsed in order.
    CommandHandle add(Command command);
    CommandHandle add(std::string name, const std::vector<std::string>& args, std::string help, Handler handler);

    /// Handles what someone said at `now`; false when it was no command.
    bool handle(const Said& said, const Room& room, TimePoint now,
                std::function<void(std::string_view)> reply);

    /// Hears the text of an exception a handler threw.
    std::function<void(std::string_view command, std::string_view what)> onError;

    const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
    const Command* find(std::string_view nameOrAlias) const;
    /// "usage: !add <a:int> <b:int>".
    std::string usage(const Command& command, std::string_view prefix) const;

private:
    friend class CommandHandle;
    void addName(const std::string& key, Command& command);
    void addHelp();
    void run(Command& command, Context& context);
    std::optional<std::vector<ArgValue>> arguments(const Command& command, const CommandLine& line,
                                                   const Room& room) const;

    Prefix prefix_;
    std::vector<std::unique_ptr<Command>> commands_;
    std::map<std::string, Command*, std::less<>> byName_;
    std::unique_ptr<Cooldowns> cooldowns_;
    bool helpIsAutomatic_ = false;
};

template <class T>
T Context::arg(std::size_t i) const {
    const ArgValue& v = args.at(i);
    if constexpr (std::is_same_v<T, bool>) return std::get<bool>(v);
    else if constexpr (std::is_integral_v<T>) return static_cast<T>(std::get<std::int64_t>(v));
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(std::get<double>(v));
    else return std::get<T>(v);
}

}  // namespace parleybot::chat_commands
