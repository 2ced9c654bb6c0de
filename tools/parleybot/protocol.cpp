#include "protocol.h"

#include <iostream>

#include "describe_json.h"
#include "host_commands.h"
#include "dispatch_table.h"
#include "json_scan.h"
#include "request_error.h"
#include "version.h"

namespace parleybot::cli {

namespace {

// The kinds of request; a request holds exactly one of these keys.
constexpr std::array<std::string_view, 6> kVerbs{"call", "get", "subscribe", "describe", "command", "reply"};

std::string_view verbOf(const json& request) {
    std::string_view verb;
    for (auto v : kVerbs) {
        if (!request.contains(std::string(v))) continue;
        if (!verb.empty())
            throw RequestError::bad("a request holds exactly one of \"call\", \"get\", "
                                    "\"subscribe\", \"describe\", \"command\" and \"reply\"; this one has \"" +
                                    std::string(verb) + "\" and \"" + std::string(v) + "\"");
        verb = v;
    }
    if (verb.empty())
        throw RequestError::bad("a request holds one of \"call\", \"get\", \"subscribe\", "
                                "\"describe\", \"command\" and \"reply\"");
    return verb;
}

// A name from the request as a JSON string, quotes and escapes included, so
// a message shows it whole: a NUL in it would end the message's text.
std::string quoted(const std::string& name) {
    return json(name).dump(-1, ' ', true, json::error_handler_t::replace);
}

const Member& memberNamed(const json& request, std::string_view verb) {
    const json& name = request.at(std::string(verb));
    if (!name.is_string()) throw RequestError::bad("\"" + std::string(verb) + "\" must be a string");
    const std::string& text = name.get_ref<const std::string&>();
    const Member* member = findMember(text);
    const bool isGet = verb == "get";
    if (!member)
        throw RequestError::bad("unknown " + std::string(isGet ? "property" : "method") + ": " +
                                quoted(text) + " (a \"describe\" request lists them)");
    if (isGet && member->method)
        throw RequestError::bad(text + " is a method: call it with {\"call\":\"" + text +
                                "\",\"args\":[...]}");
    if (!isGet && member->property)
        throw RequestError::bad(text + " is a property: read it with {\"get\":\"" + text + "\"}");
    return *member;
}

json invoke(HostSession& session, const json& request, std::string_view verb) {
    const Member& member = memberNamed(request, verb);
    const auto args = request.find("args");
    if (member.property) {
        if (args != request.end()) throw RequestError::bad("a property read takes no \"args\"");
        return json{{"result", member.invoke(session.bot, nullptr).result}};
    }
    static const json kNoArgs = json::array();
    const Args parsed(args == request.end() ? kNoArgs : *args, *member.method);
    CallResult r = member.invoke(session.bot, &parsed);
    json reply{{"result", std::move(r.result)}};
    if (!r.out.is_null()) reply["out"] = std::move(r.out);
    return reply;
}

json describe(const json& what) {
    if (what.is_boolean() && what.get<bool>()) return json{{"result", describeSurface()}};
    if (!what.is_string())
        throw RequestError::bad("\"describe\" takes true (everything) or a member or event name");
    auto one = describeName(what.get_ref<const std::string&>());
    if (!one) throw RequestError::bad("nothing is named " + quoted(what.get<std::string>()));
    return json{{"result", std::move(*one)}};
}

// A JSON number by its grammar, of any size: the library refuses one beyond
// a double's range (1e400), which as an id is only echoed, never read.
bool isJsonNumber(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// The request parsed with its id's value read as null: the id is echoed
// from its own bytes, so its value need not fit the library's numbers.
json parsed(std::string_view line, const LineScan& scan) {
    if (!scan.rawId) return json::parse(line);
    const std::size_t at = static_cast<std::size_t>(scan.rawId->data() - line.data());
    std::string text(line);
    text.replace(at, scan.rawId->size(), "null");
    return json::parse(text);
}

struct Reply {
    json body;         // {"result":..} (with "out") or {"error":..}
    bool isJson = true;  // false when the line is not JSON
};

json errorBody(std::string_view type, std::string_view message) {
    return json{{"error", {{"type", type}, {"message", message}}}};
}

HostCommands& commandsOf(HostSession& session) {
    if (!session.commands) throw RequestError::bad("this host takes no commands");
    return *session.commands;
}

json body(HostSession& session, const json& request) {
    if (!request.is_object()) throw RequestError::bad("a request is a JSON object");
    const std::string_view verb = verbOf(request);
    if (verb == "describe" && request.at("describe") == "commands")
        return json{{"result", commandsOf(session).describe()}};
    if (verb == "describe") return describe(request.at("describe"));
    if (verb == "command") return json{{"result", commandsOf(session).add(request.at("command"))}};
    if (verb == "reply") return json{{"result", commandsOf(session).reply(request.at("reply"))}};
    if (verb == "subscribe") {
        session.subscription.pick(request.at("subscribe"));
        return json{{"result", session.subscription.picked()}};
    }
    return invoke(session, request, verb);
}

Reply reply(HostSession& session, std::string_view line, const LineScan& scan) {
    if (scan.tooDeep)
        return {errorBody("bad-request",
                          "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels")};
    json request;
    try {
        request = parsed(line, scan);
    } catch (const json::exception& e) {
        return {errorBody("bad-request", std::string("not JSON: ") + e.what()), false};
    }
    try {
        return {body(session, request)};
    } catch (const RequestError& e) {
        return {errorBody(e.type(), e.what())};
    } catch (const Overflow& e) {
        return {errorBody("overflow", e.what())};
    } catch (const Error& e) {  // InvalidArgument and any other failure of the control
        return {errorBody("invalid-argument", e.what())};
    } catch (const std::exception& e) {  // any other failure: a bad_alloc, a socket error
        return {errorBody("bad-request", e.what())};
    }
}

// The id as it came, when the line is JSON and the scan found the id whole.
std::string idText(const LineScan& scan, const Reply& reply) {
    if (!reply.isJson || !scan.rawId) return "null";
    // The JSON library reads a NUL byte as the end of its input, so it would
    // accept "1<NUL>garbage" as the id 1: an id with a NUL is none.
    if (scan.rawId->find('\0') != std::string_view::npos) return "null";
    if (!json::accept(*scan.rawId) && !isJsonNumber(*scan.rawId)) return "null";
    return std::string(*scan.rawId);
}

}  // namespace

void Subscription::pick(const json& events) {
    if (events == "all") {
        wanted_.fill(true);
        return;
    }
    if (!events.is_array())
        throw RequestError::bad("\"subscribe\" takes \"all\" or an array of event names");
    std::array<bool, kEventTable.size()> next{};
    for (const auto& name : events) {
        const auto* e = name.is_string() ? surface::findEvent(name.get_ref<const std::string&>())
                                         : nullptr;
        if (!e)
            throw RequestError::bad("not an event: " + name.dump() +
                                    " (a \"describe\" request lists them)");
        next[static_cast<std::size_t>(e->dispid) - 1] = true;
    }
    wanted_ = next;
}

json Subscription::picked() const {
    json names = json::array();
    for (const auto& e : kEventTable)
        if (wants(e.id)) names.push_back(e.name);
    return names;
}

std::string answerRequest(HostSession& session, std::string_view line) {
    const LineScan scan = scanLine(line);
    const Reply r = reply(session, line, scan);
    // {"id":<the id's own bytes>, then the body's fields.
    return "{\"id\":" + idText(scan, r) + "," + lineText(r.body).substr(1);
}

std::string overlongLineReply(std::size_t limit) {
    return "{\"id\":null," +
           lineText(errorBody("bad-request", "the request line is longer than " +
                                                 std::to_string(limit) +
                                                 " bytes (--max-request-bytes); it was skipped"))
               .substr(1);
}

json readyLine() { return json{{"event", "ready"}, {"version", kVersion}}; }

json eventLine(const EventRecord& record) {
    json args = json::array();
    for (const auto& v : record.args) args.push_back(toJson(v));
    return json{{"event", eventName(record.id)},
                {"dispid", static_cast<int>(record.id)},
                {"args", std::move(args)}};
}

json showMessageLine(std::string_view text) {
    return json{{"event", "showMessage"}, {"text", bytesJson(text)}};
}

json noticeLine(std::string_view kind, std::string_view text) {
    return json{{"event", "notice"}, {"kind", kind}, {"text", bytesJson(text)}};
}

std::string lineText(const json& line) {
    return line.dump(-1, ' ', true, json::error_handler_t::replace);
}

void writeLine(const json& line) { writeText(lineText(line)); }

void writeText(std::string_view text) { std::cout << text << '\n' << std::flush; }

}  // namespace parleybot::cli
