/*
 * Turns what people say in chat into numbered command uses for the host program, and carries its
 * answers back. Events feed a room model, and each utterance the model yields goes to the router,
 * whose match calls used(), which prints the use and remembers who said it and where. A later
 * reply() looks that number up and sends the text through the same channel. Requests are checked
 * by hand before their values are read, so malformed ones end as a RequestError.
 */
#include "host_commands.h"

#include "request_error.h"

namespace parleybot::cli {

namespace {

// Bounds the memory held for uses that the program never answers.
constexpr std::size_t kUsesKept = 1024;

// The position is present in every author object, as [x, y] or as null when it is not known.
json authorJson(const Occupant& o) {
    json author{{"name", bytesJson(o.name)}, {"sid", o.sid.str()}, {"guest", o.guest}};
    author["position"] = o.position ? json::array({o.position->x, o.position->y}) : json(nullptr);
    return author;
}

// Strings and occupants need their own conversion, while other kinds convert directly. A raw
// std::string would be taken as UTF-8, which a byte string need not be.
json argJson(const chat_commands::ArgValue& v) {
    return std::visit(
        [](const auto& value) -> json {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::string>) return bytesJson(value);
            else if constexpr (std::is_same_v<V, Occupant>) return authorJson(value);
            else return value;
        },
        v);
}

chat_commands::Cooldown cooldownFrom(const json& j) {
    // The shape is checked before the values are read, so the get calls below cannot meet a wrong
    // type. [3, 10, "user"] passes and gives 3 uses, 10 seconds, per user.
    if (!j.is_array() || j.size() != 3 || !j[0].is_number_integer() || !j[1].is_number() || !j[2].is_string())
        throw RequestError::bad("\"cooldown\" is [uses, seconds, \"user\" or \"room\"]");
    chat_commands::Cooldown c;
    c.uses = j[0].get<int>();
    c.seconds = j[1].get<double>();
    const std::string per = j[2].get<std::string>();
    if (c.uses < 1 || !(c.seconds > 0) || (per != "user" && per != "room"))
        throw RequestError::bad("\"cooldown\" is [uses >= 1, seconds > 0, \"user\" or \"room\"]");
    c.per = per == "user" ? chat_commands::Per::User : chat_commands::Per::Room;
    return c;
}

std::vector<std::string> textsFrom(const json& decl, const char* key) {
    std::vector<std::string> out;
    // A missing key means an empty list, but a key that is present with null is refused, as null
    // is not an array.
    if (!decl.contains(key)) return out;
    const json& list = decl.at(key);
    if (!list.is_array()) throw RequestError::bad(std::string("\"") + key + "\" is an array of strings");
    for (const json& t : list) out.push_back(bytesFrom(t, key));
    return out;
}

}  // namespace

HostCommands::HostCommands(ParleyBot& bot, std::function<void(const json&)> sink)
    : bot_(bot), sink_(std::move(sink)) {}

void HostCommands::onEvent(const Event& event) {
    // The model takes in the event first, so the router sees the room as it stands after it.
    for (const world::Change& change : model_.onEvent(event)) {
        const Said* said = std::get_if<Said>(&change);
        if (!said) continue;
        router_.handle(*said, model_.room(), SupervisorClock::now(),
                       [this, s = *said](std::string_view text) { answer(s, text); });
    }
}

void HostCommands::answer(const Said& said, std::string_view text) {
    if (said.channel == Said::Channel::Room) bot_.actTalk(text, "");
    else bot_.trgIM(said.author.sid, text, "");
}

void HostCommands::used(chat_commands::Context& c) {
    // Numbers start at 1 and only grow, so the map's first entry is the oldest use. When use 1025
    // is added, use 1 is dropped and 2 to 1025 remain.
    const std::int64_t use = ++lastUse_;
    // Stored before the line is printed, so the number is known by the time the program can answer
    // it.
    uses_.emplace(use, c.said);
    if (uses_.size() > kUsesKept) uses_.erase(uses_.begin());
    json args = json::array();
    for (const auto& v : c.args) args.push_back(argJson(v));
    sink_(json{{"event", "command"}, {"use", use}, {"name", c.name}, {"args", std::move(args)},
               {"author", authorJson(c.author())}, {"channel", c.channel()}});
}

json HostCommands::add(const json& decl) {
    if (!decl.is_object() || !decl.contains("name") || !decl["name"].is_string())
        throw RequestError::bad("\"command\" is an object with a \"name\"");
    chat_commands::Command command;
    command.name = bytesFrom(decl["name"], "name");
    command.help = decl.contains("help") ? bytesFrom(decl["help"], "help") : "";
    command.aliases = textsFrom(decl, "aliases");
    if (decl.contains("cooldown")) command.cooldown = cooldownFrom(decl["cooldown"]);
    command.handler = [this](chat_commands::Context& c) { used(c); };
    try {
        for (const std::string& declaration : textsFrom(decl, "args"))
            command.args.push_back(chat_commands::ArgDecl::parse(declaration));
        const chat_commands::Command& added = router_.add(std::move(command)).command();
        return json{{"name", added.name}, {"usage", bytesJson(router_.usage(added, "!"))}};
    } catch (const InvalidArgument& e) {
        // A bad argument declaration or a command the router refuses with InvalidArgument becomes
        // an error reply to this request.
        throw RequestError::bad(e.what());
    }
}

json HostCommands::reply(const json& request) {
    if (!request.is_object() || !request.contains("use") || !request["use"].is_number_integer() ||
        !request.contains("text"))
        throw RequestError::bad("\"reply\" is {\"use\": the use's number, \"text\": ...}");
    const auto it = uses_.find(request["use"].get<std::int64_t>());
    // Covers both a number never given out and a use already dropped as too old.
    if (it == uses_.end()) throw RequestError::bad("no use " + request["use"].dump() + " to answer");
    // The use stays in the map, so the program may answer it more than once.
    answer(it->second, bytesFrom(request["text"], "text"));
    return true;
}

json HostCommands::describe() const {
    json all = json::array();
    for (const auto& c : router_.commands()) {
        json args = json::array();
        for (const auto& a : c->args) args.push_back(a.usage());
        all.push_back(json{{"name", c->name},
                           {"aliases", c->aliases},
                           {"args", std::move(args)},
                           {"help", bytesJson(c->help)},
                           {"usage", bytesJson(router_.usage(*c, "!"))}});
    }
    return all;
}

}  // namespace parleybot::cli
