// The web reply parser.
//
// Rules. A web reply is examined as the bytes received so far on its
// connection (WebExchange::reply, cleared when a connection starts, capped
// at 1 MiB), never chunk by chunk, so a text split across two chunks is still
// found. A fixed text counts for an arrival when an occurrence of it ends in
// the bytes that arrival brought: where every text lies whole in one chunk,
// the outcome is the one a chunk-by-chunk reading gives.
//
// Theory of operation, for each arrival:
//   1. "</html>" in any letter case closes the socket; the steps below run on.
//   2. Sign-up (mode 3): the status is "Sign up process complete" unless one
//      of the sign-up texts arrived; each text found, in table order, replaces
//      the status; "You Made It!" raises accountSignedUp at once. Changestatus
//      follows; a recognised text ends the flow (mode 0).
//   3. Login replies (modes 1, 2 and 4):
//      - the wrong-password page ends the flow (mode 0); mode 2 reports an
//        empty passy and cookie;
//      - the latest "UID=" waits for its cookie terminator; once that has
//        arrived the value is stored in cookieUID;
//      - the first "TKT=" is acted on once, as soon as its value can be
//        delimited by "; path=/;", or 200 bytes follow it without one, or
//        "</html>" has arrived. Then mode 2 reports the passy, mode 1 logs in
//        to chat and mode 4 goes on to the members server (mode 5).
//   A cookie value whose end marker is missing leaves its member unchanged;
//   a stored value is cut at its first CR or LF. Whenever the host's handler
//   of an event raised here ends the session (Disconnect, Connect, another
//   account method), the parser stops there (control/reentrancy.h).
#include "account/replies.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "account/connection.h"
#include "account/flow_end.h"
#include "account/form.h"
#include "control/fixed_texts.h"

namespace parleybot::account {

namespace {

constexpr std::size_t kTicketWindow = 200;
constexpr std::string_view kHtmlEnd = "</html>";
constexpr std::string_view kWrongPassword = "If you cannot recall";
constexpr std::string_view kUid = "UID=";
constexpr std::string_view kTicket = "TKT=";
constexpr std::string_view kTicketEnd = "; path=/;";

constexpr std::string_view kSignupPending = "Sign up process complete";

// The sign-up texts in the order they are tested; the last one found wins.
struct SignupText {
    std::string_view found;
    std::string_view before;  // the status, or its part before the name
    bool withName;            // the status is before + name + after
    std::string_view after;
    bool signedUp;            // raises accountSignedUp
};
constexpr SignupText kSignupTexts[] = {
    {"has <br> already been taken.", "Username ", true, " is already taken", false},
    {"You Made It!", "Username ", true, " signed up and ready =]", true},
    {"The Member Name can only contain letters, numbers and dashes.", "Username ", true,
     " is not allowed on this server", false},
    {"<li>Password<br>", "Password not put in correctly. Ensure minimum of 6 characters", false,
     "", false},
    {"All names ending with a period followed by 2 or 3 characters are reserved",
     "Invalid, All names ending with a period followed by 2 or 3 characters are reserved",
     false, "", false},
};

// The reply so far and how much of it was there before this arrival. It is
// read by position with find, which stays safe if a host's handler starts a
// new connection (and so clears the reply) while it is being read.
struct Reply {
    const std::string& bytes;
    std::size_t before;

    // Where an occurrence ending in the new bytes may start.
    std::size_t newFrom(std::string_view text) const {
        return before >= text.size() ? before - (text.size() - 1) : 0;
    }
    std::size_t findNew(std::string_view text) const { return bytes.find(text, newFrom(text)); }
    bool arrived(std::string_view text) const { return findNew(text) != std::string_view::npos; }
};

bool sameLetters(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool containsIgnoringCase(std::string_view hay, std::string_view needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), sameLetters) !=
           hay.end();
}

std::string cookieTerminator(const Settings& settings) {
    return "; path=/;  domain=" + settings.cookieDomain + ";  expires=";
}

// Step 1 of every arrival; true when the page ended.
bool closeOnPageEnd(const Io& io, const Reply& reply, std::string_view chunk, bool truncated) {
    bool ended = containsIgnoringCase(std::string_view(reply.bytes).substr(reply.newFrom(kHtmlEnd)),
                                      kHtmlEnd);
    // Past the cap the reply stops growing; the chunk itself is still looked at.
    if (truncated) ended = ended || containsIgnoringCase(chunk, kHtmlEnd);
    if (ended) io.socket.Close();
    return ended;
}

bool readSignupReply(Session& s, const Io& io, const Reply& reply) {
    const std::string name = filteredAccountName(s.credentials.loginName);
    // The status is set text by text and Changestatus raised once, after the
    // table: a host's accountSignedUp handler reads the success status.
    s.statusText = kSignupPending;
    for (const auto& text : kSignupTexts) {
        if (!reply.arrived(text.found)) continue;
        s.statusText = std::string(text.before) + (text.withName ? name : "") +
                       std::string(text.after);
        if (text.signedUp) {
            // Copies: the handler may replace the members the views would see.
            const std::string user = s.credentials.loginName, password = s.credentials.loginPassword;
            if (!io.raise(events::accountSignedUp{user, password})) return false;
        }
    }
    if (!io.raise(events::Changestatus{})) return false;
    if (s.statusText != kSignupPending) (void)s.web.take(WebInput::signupDecided);
    return true;
}

void reportWrongPassword(Session& s, const Io& io) {
    // Spelled out rather than io.setStatus: the event comes between the text
    // and Changestatus, so the host's handler sees the new status.
    s.statusText = texts::kIncorrectPassword;
    if (s.web.step() == WebStep::retrievePassy) {
        const std::string user = s.credentials.loginName;
        if (!io.raise(events::AccountPassword{user, "", ""})) return;
    }
    if (!io.raise(events::Changestatus{})) return;
    io.socket.Close();
    (void)s.web.take(WebInput::wrongPassword);
    (void)endWebFlow(s, io, true);
}

void readUidCookie(Session& s, const Io& io, const Reply& reply) {
    const std::size_t latest = reply.findNew(kUid);
    if (latest != std::string_view::npos) s.web.setUidAt(latest);
    if (s.web.uidAt() == std::string::npos) return;
    const std::size_t valueAt = s.web.uidAt() + kUid.size();
    const std::string terminator = cookieTerminator(io.settings);
    // An earlier arrival would have found a terminator that ended before now.
    const std::size_t from = std::max(valueAt, reply.newFrom(terminator));
    const std::size_t end = reply.bytes.find(terminator, from);
    if (end == std::string_view::npos) return;  // wait for the terminator
    s.credentials.cookieUID = cutAtLineEnd(std::string_view(reply.bytes).substr(valueAt, end - valueAt));
    s.web.setUidAt(std::string::npos);
}

// What a "TKT=" gives once it can be acted on; nothing while it must wait.
struct Ticket {
    bool found = false;
    bool ready = false;
    bool delimited = false;
    std::string passy;
};

Ticket readTicket(const Reply& reply) {
    Ticket t;
    // A "TKT=" that waited at the last arrival had fewer than 200 bytes after
    // it, so the first one still waiting starts no earlier than this.
    constexpr std::size_t kReach = kTicket.size() + kTicketWindow;
    const std::size_t at = reply.bytes.find(kTicket, reply.before > kReach ? reply.before - kReach : 0);
    if (at == std::string::npos) return t;
    t.found = true;
    const std::string_view following = std::string_view(reply.bytes).substr(at + kTicket.size());
    const std::string_view window = following.substr(0, kTicketWindow);
    const std::size_t end = window.find(kTicketEnd);
    if (end != std::string_view::npos) {
        t.ready = t.delimited = true;
        t.passy = cutAtLineEnd(window.substr(0, end));
        return t;
    }
    t.ready = following.size() >= kTicketWindow ||
              containsIgnoringCase(reply.bytes, kHtmlEnd);
    return t;
}

void actOnTicket(Session& s, const Io& io, const Ticket& ticket) {
    s.web.markTicketDone();
    if (ticket.delimited) {
        s.credentials.encryptedPassword = ticket.passy;
        s.web.setFlowPassy(ticket.passy);
    }
    if (s.web.step() == WebStep::retrievePassy) {
        const std::string user = s.credentials.loginName, uid = s.credentials.cookieUID;
        if (!io.raise(events::AccountPassword{user, ticket.passy, uid})) return;
    }
    io.socket.Close();
    // The passy flows end here; the password change goes on to its second step.
    if (s.web.step() != WebStep::changeLogin && !endWebFlow(s, io)) return;
    // The next connection is on its way before its status is reported, as in
    // Connect, so a Changestatus handler may still replace or end the flow.
    (void)moveOn(s, io, WebInput::ticketTaken);
}

void readLoginReply(Session& s, const Io& io, const Reply& reply, bool pageEnded) {
    if (reply.arrived(kWrongPassword)) {
        reportWrongPassword(s, io);
        return;
    }
    readUidCookie(s, io, reply);
    if (s.web.ticketDone()) return;
    const Ticket ticket = readTicket(reply);
    if (ticket.ready) {
        actOnTicket(s, io, ticket);
    } else if (pageEnded && !ticket.found) {
        (void)endWebFlow(s, io);  // a whole page without a ticket: no passy
    }
}

}  // namespace

void onWebData(Session& s, const Io& io, std::string_view chunk) {
    const auto [before, truncated] = s.web.append(chunk);
    const Reply reply{s.web.reply(), before};

    const bool pageEnded = closeOnPageEnd(io, reply, chunk, truncated);
    switch (s.web.row().reader) {
        case ReplyReader::signup:
            // The reply may end the sign-up (mode 0); the page's end still
            // ends its flow.
            if (readSignupReply(s, io, reply) && pageEnded) (void)endWebFlow(s, io);
            break;
        case ReplyReader::login:
            readLoginReply(s, io, reply, pageEnded);
            break;
        case ReplyReader::closeOnly:
        case ReplyReader::chatStream:
            // Mode 5's reply and the rest of a decided sign-up reply only
            // close, and end their flow with the page.
            if (pageEnded) (void)endWebFlow(s, io);
            break;
    }
}

}  // namespace parleybot::account
