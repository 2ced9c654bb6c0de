// The end of a web flow, and the little the notice reads from the HTTP reply:
// its status line and where its body begins and ends. Nothing here
// interprets them.
#include "account/flow_end.h"

#include <algorithm>
#include <optional>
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

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The Content-Length the headers give, when one is there and readable.
std::optional<std::size_t> contentLength(std::string_view headers) {
    constexpr std::string_view kName = "content-length:";
    for (std::size_t at = 0; at < headers.size();) {
        std::size_t end = headers.find('\n', at);
        if (end == std::string_view::npos) end = headers.size();
        std::string_view line = headers.substr(at, end - at);
        at = end + 1;
        if (line.size() < kName.size() || !sameIgnoringCase(line.substr(0, kName.size()), kName))
            continue;
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::size_t length = 0, digits = 0;
        for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
            if (length > (std::size_t(1) << 40)) return std::nullopt;
            length = length * 10 + std::size_t(line[digits] - '0');
        }
        return digits == 0 ? std::nullopt : std::optional<std::size_t>(length);
    }
    return std::nullopt;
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
        if (at == std::string_view::npos) continue;
        reply.body = bytes.substr(at + blank.size());
        // What follows the body is not this reply's: a server that read the
        // request's closing line as a request of its own answers it too.
        if (const auto length = contentLength(bytes.substr(0, at)))
            reply.body = reply.body.substr(0, std::min(*length, reply.body.size()));
        break;
    }
    return reply;
}

bool endWebFlow(Session& s, const Io& io, bool wrongPassword) {
    // After the host's code ended the unit's session, the flow now under way
    // is another's.
    if (io.gate.unitSessionEnded()) return false;
    if (!s.web.flow()) return true;
    WebFlowOutcome outcome;
    outcome.flow = *s.web.flow();
    // Copies: the host's handler may start another flow, which clears them.
    const std::string received = s.web.reply();
    const std::optional<std::string> passy = s.web.flowPassy();
    s.web.dropFlow();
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
