#include "protocol.h"

#include <iostream>

#include "dispatch_table.h"
#include "request_error.h"
#include "version.h"

namespace parleybot::cli {

namespace {

json errorReply(const json& id, std::string_view type, std::string_view message) {
    return json{{"id", id}, {"error", {{"type", type}, {"message", message}}}};
}

// What the request names, and whether it asked for a property read.
struct Target {
    const Member* member;
    bool isGet;
};

Target targetOf(const json& request) {
    const auto call = request.find("call");
    const auto get = request.find("get");
    if ((call == request.end()) == (get == request.end()))
        throw RequestError::bad("a request holds exactly one of \"call\" and \"get\"");
    const bool isGet = get != request.end();
    const json& name = isGet ? *get : *call;
    if (!name.is_string())
        throw RequestError::bad(std::string(isGet ? "\"get\"" : "\"call\"") + " must be a string");
    const Member* member = findMember(name.get<std::string>());
    if (!member)
        throw RequestError::bad("unknown " + std::string(isGet ? "property" : "call") + ": " +
                                name.get<std::string>());
    if (isGet && member->kind != MemberKind::property)
        throw RequestError::bad(name.get<std::string>() + " is a method: use \"call\"");
    return {member, isGet};
}

json invoke(ParleyBot& bot, const json& request, const json& id) {
    const Target target = targetOf(request);
    static const json kNoArgs = json::array();
    const auto args = request.find("args");
    if (target.isGet && args != request.end())
        throw RequestError::bad("a property read takes no \"args\"");
    const Args parsed(args == request.end() ? kNoArgs : *args, target.member->signature);
    CallResult r = target.member->invoke(bot, parsed);
    json reply{{"id", id}, {"result", std::move(r.result)}};
    if (!r.out.is_null()) reply["out"] = std::move(r.out);
    return reply;
}

}  // namespace

json answerRequest(ParleyBot& bot, std::string_view line) {
    json id = nullptr;
    try {
        json request;
        try {
            request = json::parse(line);
        } catch (const json::exception& e) {
            throw RequestError::bad(std::string("not JSON: ") + e.what());
        }
        if (!request.is_object()) throw RequestError::bad("a request is a JSON object");
        if (const auto it = request.find("id"); it != request.end()) id = *it;
        return invoke(bot, request, id);
    } catch (const RequestError& e) {
        return errorReply(id, e.type(), e.what());
    } catch (const Overflow& e) {
        return errorReply(id, "overflow", e.what());
    } catch (const Error& e) {  // InvalidArgument and any other failure of the control
        return errorReply(id, "invalid-argument", e.what());
    } catch (const std::exception& e) {  // any other failure: a bad_alloc, a socket error
        return errorReply(id, "bad-request", e.what());
    }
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

void writeLine(const json& line) {
    // ASCII only: bytes above 127 travel as \u00XX escapes.
    std::cout << line.dump(-1, ' ', true, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace parleybot::cli
