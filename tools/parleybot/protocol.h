// The JSON-lines host protocol, apart from any I/O: one request line in, one
// reply line out; events, message boxes and notices as output objects.
//
// A request is an object with an optional "id" and exactly one of:
//   "call": a method name, with "args": [...]
//   "get": a property name
//   "subscribe": an array of event names, or "all": the events to print
//   "describe": true for the whole member table, or one name ("commands":
//               the commands registered)
//   "command", "reply": commands of the host program (host_commands.h)
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "json_values.h"
#include "notice_lines.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/event_values.h"

namespace parleybot::cli {

// Which events `host` prints: all of them until a subscribe picks some.
class Subscription {
public:
    Subscription() { wanted_.fill(true); }
    bool wants(DispatchId id) const { return wanted_[index(id)]; }
    // Throws RequestError bad-request for anything but "all" or an array of
    // event names; the subscription is then unchanged.
    void pick(const json& events);
    json picked() const;  // the names, in id order

private:
    static std::size_t index(DispatchId id) { return static_cast<std::size_t>(id) - 1; }
    std::array<bool, kEventTable.size()> wanted_{};
};

class HostCommands;

// One bot and what its host protocol session has chosen.
struct HostSession {
    ParleyBot& bot;
    Subscription& subscription;
    HostCommands* commands = nullptr;  // null: no "command" and "reply" requests
};

// The longest request line `host` reads by default: what the largest call
// can need. The largest frame is 5 header bytes and a payload of 2^24 - 1
// (the 24-bit length): 16,777,220 bytes. A call that carries a whole frame
// takes it either as a byte string (Sendcommand), where the worst JSON
// form of a byte is the six-character escape \u00XX, or in decimal
// notation (Vpdata), at most four characters a byte ("255 ") and plain
// ASCII that needs no escaping. The byte string is the longer: 6 x
// 16,777,220 = 100,663,320 bytes, and 64 KiB more for the rest of the
// request (the id, the call name, the other arguments) makes 100,728,856.
inline constexpr std::size_t kLargestFrame = 5 + 0xFFFFFF;
inline constexpr std::size_t kMaxRequestLine = 6 * kLargestFrame + 64 * 1024;

// Answers one request line with its reply line (no newline). Never throws:
// every failure is an {"id":..,"error":{"type":..,"message":..}} reply. The
// id is the request's own bytes; it is null when the line has none, or is
// not JSON, or nests too deeply before its id ends.
std::string answerRequest(HostSession& session, std::string_view line);

// The reply to a line longer than `limit`, which was skipped unread:
// a bad-request with a null id that names the limit and its flag.
std::string overlongLineReply(std::size_t limit);

// {"event":"ready","version":...}
json readyLine();
// {"event":name,"dispid":id,"args":[...]}
json eventLine(const EventRecord& record);
// {"event":"showMessage","text":...}
json showMessageLine(std::string_view text);
// {"event":"notice","kind":kind,"text":...}: diagnostics and socket notices.
json noticeLine(std::string_view kind, std::string_view text);

// One output line: ASCII only, bytes above 127 as \u00XX escapes.
std::string lineText(const json& line);
// Writes one line to stdout and flushes, so a reader sees it at once.
void writeLine(const json& line);
void writeText(std::string_view text);

using LineSink = std::function<void(const json&)>;

// The event sink of the host program: every subscribed event, as it is raised.
class JsonEvents : public GenericEvents {
public:
    JsonEvents(LineSink sink, const Subscription& subscription)
        : sink_(std::move(sink)), subscription_(subscription) {}
    void raised(const EventRecord& record) override {
        if (subscription_.wants(record.id)) sink_(eventLine(record));
    }
    // The outcome notices (notice_lines.h), which are not events: always printed.
    void loginDone(const LoginOutcome& o) override { sink_(loginNoticeLine(o)); }
    void webFlowDone(const WebFlowOutcome& o) override { sink_(webFlowNoticeLine(o)); }

private:
    LineSink sink_;
    const Subscription& subscription_;
};

}  // namespace parleybot::cli
