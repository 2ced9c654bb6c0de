// The end of a web flow, and the little the notice reads from the HTTP reply:
// its status line and where its body begins. Nothing here interprets them.
#include "account/flow_end.h"

#include <string>

#include "control/reentrancy.h"

namespace parleybot::account {

namespace {

// "HTTP/1.1 200 OK": the three digits after the version, then the reason.
void readStatusLine(std::string_view line, HttpReply& reply) {
    if (line.substr(0, 5) != "HTTP/") return;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return;
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return;
    reply.status = code;
    reply.reason = line.size() > space + 5 ? line.substr(space + 5) : std::string_view();
}

}  // namespace

HttpReply readHttpReply(std::string_view bytes) {
    HttpReply reply;
    reply.body = bytes;
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) return reply;  // the status line is not whole yet
    std::string_view line = bytes.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    readStatusLine(line, reply);
    for (std::string_view blank : {"\r\n\r\n", "\n\n"}) {
        const std::size_t at = bytes.find(blank);
        if (at != std::string_view::npos) {
            reply.body = bytes.substr(at + blank.size());
            break;
        }
    }
    return reply;
}

void openWebFlow(Session& s, WebFlow flow) {
    s.webFlow = flow;
    s.webFlowPassy.reset();
}

void dropWebFlow(Session& s) {
    s.webFlow.reset();
    s.webFlowPassy.reset();
}

bool endWebFlow(Session& s, const Io& io, bool wrongPassword) {
    // After the host's code ended the unit's session, the flow now under way
    // is another's.
    if (control::unitSessionEnded(s)) return false;
    if (!s.webFlow) return true;
    WebFlowOutcome outcome;
    outcome.flow = *s.webFlow;
    // Copies: the host's handler may start another flow, which clears them.
    const std::string received = s.webReply;
    const std::optional<std::string> passy = s.webFlowPassy;
    dropWebFlow(s);
    const HttpReply reply = readHttpReply(received);
    outcome.received = !received.empty();
    if (passy) outcome.passy = *passy;
    outcome.wrongPassword = wrongPassword;
    outcome.httpStatus = reply.status;
    outcome.reason = reply.reason;
    outcome.text = reply.body;
    return io.raise(Event{outcome});
}

}  // namespace parleybot::account
