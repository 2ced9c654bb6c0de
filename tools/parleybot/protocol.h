// The JSON-lines host protocol, apart from any I/O: one request line in, one
// reply object out; events, message boxes and notices as output objects.
#pragma once

#include <functional>
#include <string_view>

#include "json_values.h"
#include "notice_lines.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/event_values.h"

namespace parleybot::cli {

// Answers one request line ({"id":..,"call":..,"args":[..]} or
// {"id":..,"get":..}) with its reply object. Never throws: every failure is
// an {"id":..,"error":{"type":..,"message":..}} reply.
json answerRequest(ParleyBot& bot, std::string_view line);

// {"event":"ready","version":...}
json readyLine();
// {"event":name,"dispid":id,"args":[...]}
json eventLine(const EventRecord& record);
// {"event":"showMessage","text":...}
json showMessageLine(std::string_view text);
// {"event":"notice","kind":kind,"text":...}: diagnostics and socket notices.
json noticeLine(std::string_view kind, std::string_view text);

// Writes one object per line and flushes, so a reader sees it at once.
using LineSink = std::function<void(const json&)>;
void writeLine(const json& line);

// The event sink of the host program: every event, as it is raised.
class JsonEvents : public GenericEvents {
public:
    explicit JsonEvents(LineSink sink) : sink_(std::move(sink)) {}
    void raised(const EventRecord& record) override { sink_(eventLine(record)); }
    // The outcome notices (notice_lines.h).
    void loginDone(const LoginOutcome& o) override { sink_(loginNoticeLine(o)); }
    void webFlowDone(const WebFlowOutcome& o) override { sink_(webFlowNoticeLine(o)); }

private:
    LineSink sink_;
};

}  // namespace parleybot::cli
