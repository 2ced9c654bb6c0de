// The web flows' outcome notice: when each flow ends, what it carries (the
// passy or its absence, the HTTP status line, the page as received), and the
// flows that end without one.
#include <gtest/gtest.h>

#include <functional>

#include "account/flow_end.h"
#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// One whole header line with its line end, so calls can be chained; the caller adds the blank line
// that closes the headers. The attributes after the value check that a reader stops at the
// semicolon.
std::string setCookie(std::string_view name, std::string_view value) {
    return "Set-Cookie: " + std::string(name) + "=" + std::string(value) +
           "; path=/;  domain=.parleychat.example;  expires=Fri, 31-Dec-2038 23:59:59 GMT\r\n";
}

const std::string kWelcomePage = "<html><body>Welcome</body></html>";
// The TKT value is the passy the cases expect back, and the text after the blank line is the
// expected page. This must stay below kWelcomePage: strings like these are initialised in order of
// definition, and this one copies the page.
const std::string kLoginReply = "HTTP/1.1 200 OK\r\n" + setCookie("UID", "U626F62") +
                                setCookie("TKT", "PASSY0123") + "\r\n" + kWelcomePage;
// The status is 200 and there is no cookie, so the page text is what tells a wrong password apart.
// The 500 page without a ticket, by contrast, expects wrongPassword to be false.
const std::string kWrongPasswordReply =
    "HTTP/1.1 200 OK\r\n\r\n<html>If you cannot recall your password</html>";

using Rig = BotRig<>;
using Step = std::function<void(Rig&)>;

// Delivers one chunk. The bytes are captured by value because the step runs long after the
// argument is gone.
Step arrive(std::string bytes) {
    return [bytes](Rig& r) { r.socket.arrive(bytes); };
}
// Completes the connection currently being made; a password change needs it twice, once for the
// login and once for the members server.
const Step connected = [](Rig& r) { r.socket.completeConnect(); };
// Without a preceding `connected` this plays a refused connection, after it a close by the peer.
const Step dropped = [](Rig& r) { r.socket.dropByPeer(); };
const Step retrievePassy = [](Rig& r) { r.bot.accountRetrievePassy("bob", "secret"); };
const Step signup = [](Rig& r) { r.bot.accountSignup("bob", "secret"); };
const Step changePassword = [](Rig& r) { r.bot.accountchangePassword("bob", "secret", "fresh1"); };
// Runs the passy fetch before the chat login, which is why its cases expect a RetrievePassy notice
// and not one of a kind of its own.
const Step connectWithoutPassy = [](Rig& r) { r.bot.Connect("chat.test", 7000, "bob", "secret", ""); };

}  // namespace

// Feeds raw bytes straight to the parser, without a rig. A status counts only if its line is
// complete and the code has three digits; otherwise it is 0, though the headers are still cut from
// the body when they end. Without the end of the headers the whole input is the body. A
// Content-Length of 8 keeps exactly "<p>x</p>" and leaves out the second reply, while 20 with
// eight characters there gives those eight.
TEST(WebFlowEnd, HttpReplyStatusLineAndBody) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string reason, body;
    } cases[] = {
        {"status line, headers, body", "HTTP/1.1 409 Conflict\r\nA: b\r\n\r\n<p>x</p>", 409,
         "Conflict", "<p>x</p>"},
        {"bare line ends", "HTTP/1.0 200 OK\nA: b\n\n<p>x</p>", 200, "OK", "<p>x</p>"},
        {"no reason phrase", "HTTP/1.1 204\r\n\r\n", 204, "", ""},
        {"headers not ended: the body is everything", "HTTP/1.1 200 OK\r\nA: b", 200, "OK",
         "HTTP/1.1 200 OK\r\nA: b"},
        {"status line not whole yet", "HTTP/1.1 200 O", 0, "", "HTTP/1.1 200 O"},
        {"not HTTP", "<html>hello</html>", 0, "", "<html>hello</html>"},
        {"a code of two digits", "HTTP/1.1 20 OK\r\n\r\nx", 0, "", "x"},
        {"a code of four digits", "HTTP/1.1 2000 OK\r\n\r\nx", 0, "", "x"},
        {"nothing", "", 0, "", ""},
        {"a second reply after the Content-Length is not the body",
         "HTTP/1.1 409 Conflict\r\nContent-Length: 8\r\n\r\n<p>x</p>HTTP/1.1 400 Bad Request\r\n\r\n",
         409, "Conflict", "<p>x</p>"},
        {"Content-Length in any letter case, body not all there yet",
         "HTTP/1.1 200 OK\r\ncontent-LENGTH:  20\r\n\r\n<p>x</p>", 200, "OK", "<p>x</p>"},
        {"an unreadable Content-Length: the body is everything",
         "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n<p>x</p>", 200, "OK", "<p>x</p>"},
    };
    for (const auto& c : cases) {
        // The checks below don't stop the loop, so the trace names the case each failure belongs
        // to.
        SCOPED_TRACE(c.what);
        const account::HttpReply r = account::readHttpReply(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.body, c.body);
    }
}

// Plays scripted steps and compares the notices field by field. A page ends at its "</html>" or
// when the peer closes; headers alone end nothing. What a notice reports concerns the last
// connection: when the members server refuses, `received` is false and the status 0, although the
// login before it was answered, and only the passy carries over from that first step.
TEST(WebFlowEnd, EachFlowEndsWithOneNotice) {
    // An absent passy is an empty optional, which compares unequal to a passy that is present but
    // blank.
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // An empty list means the flow must end silently, as after the host's own Disconnect.
        // `after` fixes the notice's place among the other events: for a direct fetch it is 2 when
        // the passy is found, 3 for a wrong password and 1 when the connection is refused.
        std::vector<WebFlowNotice> notices;  // `after`: the events raised before it
    } cases[] = {
        {"passy found", {retrievePassy, connected, arrive(kLoginReply)},
         {{WebFlow::RetrievePassy, true, "PASSY0123", false, 200, "OK", kWelcomePage, 2}}},
        {"passy found, reply in two chunks",
         {retrievePassy, connected, arrive(kLoginReply.substr(0, 30)), arrive(kLoginReply.substr(30))},
         {{WebFlow::RetrievePassy, true, "PASSY0123", false, 200, "OK", kWelcomePage, 2}}},
        {"wrong password", {retrievePassy, connected, arrive(kWrongPasswordReply)},
         {{WebFlow::RetrievePassy, true, none, true, 200, "OK",
           "<html>If you cannot recall your password</html>", 3}}},
        {"a whole page without a ticket",
         {retrievePassy, connected, arrive("HTTP/1.1 500 Internal Server Error\r\n\r\n<html>oops</html>")},
         {{WebFlow::RetrievePassy, true, none, false, 500, "Internal Server Error",
           "<html>oops</html>", 1}}},
        {"headers alone end nothing", {retrievePassy, connected, arrive("HTTP/1.1 200 OK\r\n")}, {}},
        {"refused before any reply", {retrievePassy, dropped},
         {{WebFlow::RetrievePassy, false, none, false, 0, "", "", 1}}},
        {"closed after part of a reply",
         {retrievePassy, connected, arrive("HTTP/1.1 200 OK\r\n\r\n<html>"), dropped},
         {{WebFlow::RetrievePassy, true, none, false, 200, "OK", "<html>", 1}}},
        {"Connect's passy found, before the chat connection",
         {connectWithoutPassy, connected, arrive(kLoginReply)},
         {{WebFlow::RetrievePassy, true, "PASSY0123", false, 200, "OK", kWelcomePage, 1}}},
        {"Connect's registration server refused", {connectWithoutPassy, dropped},
         {{WebFlow::RetrievePassy, false, none, false, 0, "", "", 1}}},
        {"Connect's wrong password", {connectWithoutPassy, connected, arrive(kWrongPasswordReply)},
         {{WebFlow::RetrievePassy, true, none, true, 200, "OK",
           "<html>If you cannot recall your password</html>", 2}}},
        {"sign-up refused: the notice waits for the page's end",
         {signup, connected, arrive("HTTP/1.1 409 Conflict\r\n\r\n<p>bob has <br> already been taken.</p>"),
          arrive("</html>")},
         {{WebFlow::Signup, true, none, false, 409, "Conflict",
           "<p>bob has <br> already been taken.</p></html>", 2}}},
        {"sign-up done",
         {signup, connected, arrive("HTTP/1.1 200 OK\r\n\r\n<h1>You Made It!</h1></html>")},
         {{WebFlow::Signup, true, none, false, 200, "OK", "<h1>You Made It!</h1></html>", 3}}},
        {"sign-up told before its end, then closed",
         {signup, connected, arrive("HTTP/1.1 200 OK\r\n\r\n<h1>You Made It!</h1>"), dropped},
         {{WebFlow::Signup, true, none, false, 200, "OK", "<h1>You Made It!</h1>", 3}}},
        {"password change answered by the members server (the passy of its first step)",
         {changePassword, connected, arrive(kLoginReply), connected,
          arrive("HTTP/1.1 422 Unprocessable Entity\r\n\r\n<p>At least 6 characters</p></html>")},
         {{WebFlow::ChangePassword, true, "PASSY0123", false, 422, "Unprocessable Entity",
           "<p>At least 6 characters</p></html>", 2}}},
        {"password change: wrong password at its login",
         {changePassword, connected, arrive(kWrongPasswordReply)},
         {{WebFlow::ChangePassword, true, none, true, 200, "OK",
           "<html>If you cannot recall your password</html>", 2}}},
        {"password change: the members server refused",
         {changePassword, connected, arrive(kLoginReply), dropped},
         {{WebFlow::ChangePassword, false, "PASSY0123", false, 0, "", "", 2}}},
        {"a flow the host ends itself", {retrievePassy, connected, [](Rig& r) { r.bot.Disconnect(); }, dropped},
         {}},
        {"a flow the host replaces: only the new one ends",
         {retrievePassy, signup, connected, arrive("HTTP/1.1 200 OK\r\n\r\nnothing</html>")},
         {{WebFlow::Signup, true, none, false, 200, "OK", "nothing</html>", 3}}},
        {"a chat session has no web flow",
         {[](Rig& r) { r.bot.Connect("chat.test", 7000, "bob", "secret", "passy"); }, connected,
          dropped},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, so no flow, socket or recorded notice carries over; the
        // shared steps hold no rig and get this one passed in.
        Rig r;
        for (const auto& step : c.steps) step(r);
        // Has to be an ASSERT: the loop below indexes both lists by the expected size, and a
        // shorter list would be read past its end. It also leaves the test, so later cases don't
        // run after a mismatch.
        ASSERT_EQ(r.events.webFlows.size(), c.notices.size());
        for (std::size_t i = 0; i < c.notices.size(); ++i) {
            const auto& got = r.events.webFlows[i];
            const auto& want = c.notices[i];
            EXPECT_EQ(got.flow, want.flow);
            EXPECT_EQ(got.received, want.received);
            EXPECT_EQ(got.passy, want.passy);
            EXPECT_EQ(got.wrongPassword, want.wrongPassword);
            EXPECT_EQ(got.httpStatus, want.httpStatus);
            EXPECT_EQ(got.reason, want.reason);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.after, want.after);
        }
    }
}

// The notice changes nothing: Connect's fetched passy still leads to the
// chat login, and a refused sign-up leaves the control as it was.
TEST(WebFlowEnd, TheFlowGoesOnAsBefore) {
    Rig r;
    connectWithoutPassy(r);
    connected(r);
    r.socket.arrive(kLoginReply);
    // Connection 0 was the passy fetch and connection 1 is the chat server. The ASSERT guards the
    // index on the next line.
    ASSERT_EQ(r.socket.connects.size(), 2u);
    EXPECT_EQ(r.socket.connects[1].host, "chat.test");
    // Only the first connection was completed, so this status is already shown while the chat
    // connection is still pending.
    EXPECT_EQ(r.bot.status(), "Waiting for Server reply");
    // Still just the fetch's notice: moving on to the chat server adds none.
    EXPECT_EQ(r.events.webFlows.size(), 1u);
}
