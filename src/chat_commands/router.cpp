/*
 * Keeps the registered commands and runs the one a chat line names. commands_ owns them, while
 * byName_ maps lowercased names and aliases to pointers into it, so both must change together.
 * handle parses the line, finds the command, converts its arguments, asks its check, takes a use
 * from its cooldown and only then runs the handler; a step that refuses replies and ends there.
 * The constructor registers an automatic help command, which a program's own "help" replaces.
 */
#include "parleybot/chat_commands/router.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "chat_commands/cooldown.h"
#include "parleybot/errors.h"

namespace parleybot::chat_commands {

namespace {

std::string firstPrefix(const std::vector<std::string>& prefixes) {
    return prefixes.empty() ? std::string() : prefixes.front();
}

// The user key names no room, so a user's limit holds across rooms; the room key joins address,
// number and private name.
std::string cooldownKey(const Cooldown& limit, const Said& said, const Room& room) {
    if (limit.per == Per::User) return said.author.sid.str();
    return room.address + " [" + std::to_string(room.number) + "] " + room.privateName;
}

// Rounds up and shows at least one second: 1200 ms becomes "2 s" and a zero wait "1 s", so the
// text does not invite a retry too early.
std::string secondsText(Duration wait) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return std::to_string(seconds < 1 ? 1 : seconds) + " s";
}

}  // namespace

Router::Router(Prefix prefix) : prefix_(std::move(prefix)), cooldowns_(std::make_unique<Cooldowns>()) {
    addHelp();
}

Router::~Router() = default;

CommandHandle& CommandHandle::alias(std::string other) {
    other = asciiLower(other);
    // Comes before the push: if the name is refused, the exception leaves the command's alias list
    // unchanged.
    router_.addName(other, command_);
    command_.aliases.push_back(std::move(other));
    return *this;
}

// Expects `key` already lowercased, since find lowercases what it looks up. Blanks are refused
// because the parser ends a name at the first blank, so such a name could never be matched.
void Router::addName(const std::string& key, Command& command) {
    if (key.empty() || key.find_first_of(" \t\r\n") != std::string::npos)
        throw InvalidArgument("command: a name is one word");
    if (byName_.contains(key)) throw InvalidArgument("command: \"" + key + "\" is taken");
    byName_[key] = &command;
}

CommandHandle Router::add(std::string name, const std::vector<std::string>& args, std::string help,
                     Handler handler) {
    Command command{.name = std::move(name), .args = {}, .help = std::move(help), .handler = std::move(handler),
                    .aliases = {}, .check = {}, .cooldown = {}};
    for (const std::string& declaration : args) command.args.push_back(ArgDecl::parse(declaration));
    return add(std::move(command));
}

CommandHandle Router::add(Command command) {
    checkSignature(command.args);
    command.name = asciiLower(command.name);
    // The aliases are taken out here and put back one by one through CommandHandle::alias below;
    // left in place, they would be listed twice.
    std::vector<std::string> aliases = std::move(command.aliases);
    command.aliases.clear();
    // A program's own help replaces the automatic one.
    if (command.name == "help" && helpIsAutomatic_) {
        byName_.erase("help");
        // The automatic help is the first entry, as the constructor adds it before any other
        // command. Its name goes first, so byName_ holds no pointer to a destroyed command.
        commands_.erase(commands_.begin());
        helpIsAutomatic_ = false;
    }
    // Every name is checked before any is taken: a refused command leaves no trace.
    std::vector<std::string> names{command.name};
    for (const std::string& alias : aliases) names.push_back(asciiLower(alias));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The search through the earlier names catches repeats within the command itself, such as
        // the name "roll" with the alias "Roll".
        if (byName_.contains(names[i]) || std::find(names.begin(), names.begin() + long(i), names[i]) != names.begin() + long(i))
            throw InvalidArgument("command: \"" + names[i] + "\" is taken");
    }
    // Held by pointer so that the address survives growth of commands_; byName_ and the returned
    // handle rely on it.
    auto owned = std::make_unique<Command>(std::move(command));
    addName(owned->name, *owned);
    commands_.push_back(std::move(owned));
    CommandHandle handle(*this, *commands_.back());
    for (std::string& alias : aliases) handle.alias(std::move(alias));
    return handle;
}

const Command* Router::find(std::string_view nameOrAlias) const {
    auto it = byName_.find(asciiLower(nameOrAlias));
    return it == byName_.end() ? nullptr : it->second;
}

std::string Router::usage(const Command& command, std::string_view prefix) const {
    std::string line = "usage: " + std::string(prefix) + command.name;
    for (const ArgDecl& decl : command.args) line += " " + decl.usage();
    return line;
}

void Router::addHelp() {
    // The empty default lets a plain "help" through, with `asked` empty, which selects the list.
    Command help{.name = "help", .args = {ArgDecl::parse("command:str=")},
                 .help = "lists the commands, or says how to use one", .handler = {}, .aliases = {},
                 .check = {}, .cooldown = {}};
    // Reads commands_ when it is called, so commands added later are listed too. It captures
    // `this`, so the router must stay at its address.
    help.handler = [this](Context& c) {
        const std::string prefix = firstPrefix(prefix_.of(c.said));
        const std::string asked = c.arg<std::string>(0);
        if (asked.empty()) {
            std::string list = "commands:";
            for (const auto& command : commands_) list += " " + prefix + command->name;
            c.reply(list + " (" + prefix + "help NAME says more)");
            return;
        }
        const Command* command = find(asked);
        if (!command) return c.reply("no command " + asked);
        std::string text = usage(*command, prefix);
        if (!command->help.empty()) text += " - " + command->help;
        if (!command->aliases.empty()) {
            text += " (also:";
            for (const std::string& alias : command->aliases) text += " " + prefix + alias;
            text += ")";
        }
        c.reply(text);
    };
    add(std::move(help));
    // Set only after add: with the flag already up, add would take this command for a replacement
    // and erase from a still empty commands_.
    helpIsAutomatic_ = true;
}

// Arguments in order, one word each (a rest-of-line argument takes the
// line from its word on). A word that an argument with a default refuses is
// left to the next argument, and the default is taken.
std::optional<std::vector<ArgValue>> Router::arguments(const Command& command, const CommandLine& line,
                                                       const Room& room) const {
    // Wrong quoting is treated like arguments that do not fit, so handle answers with the usage
    // line.
    if (!line.error.empty()) return std::nullopt;
    std::vector<ArgValue> values;
    std::size_t word = 0;
    for (const ArgDecl& decl : command.args) {
        std::optional<ArgValue> value;
        if (word < line.args.size()) {
            const bool rest = decl.type == ArgType::Rest;
            value = convert(decl, rest ? line.rests[word] : line.args[word], room);
            // `word` moves on only when it was accepted. With "count:int=1" and "what:str", the
            // line "sword" is refused as a number, count becomes 1 and what gets "sword". A rest
            // argument uses up all remaining words.
            if (value) word = rest ? line.args.size() : word + 1;
        }
        if (!value && decl.defaultText) value = convert(decl, *decl.defaultText, room);
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
    }
    // Words left over refuse the whole line.
    if (word < line.args.size()) return std::nullopt;
    return values;
}

// Returns false only when the line names no known command; a refused use has been answered and
// returns true.
bool Router::handle(const Said& said, const Room& room, TimePoint now,
                    std::function<void(std::string_view)> reply) {
    const std::vector<std::string> prefixes = prefix_.of(said);
    const std::optional<CommandLine> line = parseCommandLine(said.text, prefixes);
    if (!line) return false;
    Command* command = byName_.contains(line->name) ? byName_.find(line->name)->second : nullptr;
    if (!command) return false;
    // `reply` is moved into the context, so every answer from here on goes through context.reply.
    Context context{.said = said, .room = room, .name = command->name, .args = {}, .reply = std::move(reply)};
    std::optional<std::vector<ArgValue>> values = arguments(*command, *line, room);
    if (!values) {
        context.reply(usage(*command, firstPrefix(prefixes)));
        return true;
    }
    context.args = std::move(*values);
    if (command->check) {
        if (std::optional<std::string> refused = command->check(context)) {
            context.reply(*refused);
            return true;
        }
    }
    if (command->cooldown) {
        const std::string key = cooldownKey(*command->cooldown, said, room);
        // Counted under the main name, so aliases share one limit. It comes after the arguments
        // and the check, so a use refused there costs nothing.
        if (auto wait = cooldowns_->take(command->name, key, *command->cooldown, now)) {
            context.reply("slow down: " + firstPrefix(prefixes) + command->name + " again in " +
                          secondsText(*wait));
            return true;
        }
    }
    run(*command, context);
    return true;
}

// Stops whatever the handler throws. The details go to onError if one is set, while the chat sees
// only that the command failed; the cooldown use stays spent.
void Router::run(Command& command, Context& context) {
    try {
        command.handler(context);
    } catch (const std::exception& e) {
        if (onError) onError(command.name, e.what());
        context.reply("sorry, " + command.name + " failed");
    } catch (...) {
        if (onError) onError(command.name, "an exception that is no std::exception");
        context.reply("sorry, " + command.name + " failed");
    }
}

}  // namespace parleybot::chat_commands
