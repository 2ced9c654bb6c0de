// The web reply parser on chunk tables: the sign-up texts and their order,
// login cookies split across chunks, cookie values without their end marker
// or holding line ends, "</html>" in any case, the next step of each flow.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "control_rig.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"

using namespace parleybot;
using parleybot::testing::BotRig;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::RecordingEvents;
using Id = parleybot::DispatchId;

namespace {

using Step = account::WebStep;

// The text after the value is what the parser recognises as its end. "; path=/;" is enough to end
// a TKT, while a UID needs the longer marker that runs on into the domain, so the two spaces
// before "domain" must stay as they are.
std::string setCookie(std::string_view name, std::string_view value) {
    return "Set-Cookie: " + std::string(name) + "=" + std::string(value) +
           "; path=/;  domain=.parleychat.example;  expires=Fri, 31-Dec-2038 23:59:59 GMT\r\n";
}


// A control whose flow is under way in a step, reached through its surface,
// on a connected web socket with its request written.
struct Web : BotRig<> {
    // Runs the real public call for the step, lets the pending connection succeed, then wipes the
    // recorders so that a test sees only what its own reply causes. The count of closes is not
    // wiped and runs on from the rig's construction.
    void startIn(Step step) {
        switch (step) {
            case Step::chat:
                // A sign-up whose reply decided it: the rest of the page only closes.
                startIn(Step::signup);
                // Carries no "</html>", so the socket has not yet been closed when the test's own
                // chunks arrive.
                feed({"has <br> already been taken."});
                break;
            // The empty last argument means no passy is known, which makes Connect log in over the
            // web before it goes to the chat server.
            case Step::fetchThenChat: bot.Connect("chat.test", 7000, "bob", "secret", ""); break;
            case Step::retrievePassy: bot.accountRetrievePassy("bob", "secret"); break;
            case Step::signup: bot.accountSignup("bob", "secret"); break;
            case Step::changeLogin: bot.accountchangePassword("bob", "secret", "fresh1"); break;
            // No public call starts here: the step follows only from a login reply that arrives in
            // changeLogin, so asking for it directly is a mistake in the test.
            case Step::changePassword: ADD_FAILURE() << "reached through changeLogin"; break;
        }
        // For chat, the nested call for signup has already completed the connection, and no second
        // one is pending.
        if (step != Step::chat) socket.completeConnect();
        // Taken before the test feeds anything, so a test can show that a reply left the status
        // alone.
        startStatus = bot.status();
        socket.connects.clear();
        socket.sent.clear();
        events.clear();
    }
    // A retrieval after one whose reply gave the cookie "earlier", with the
    // passy "old" given to an earlier Connect: what a reply without its end
    // markers must leave alone.
    void startRetrievalAfterEarlierValues() {
        // The passy "old" becomes the stored encryptedPassword. The login page that follows holds
        // a UID but no TKT, so it replaces only the cookie. The final startIn then begins a second
        // retrieval with both values in place and the recorders empty.
        bot.Connect("chat.test", 7000, "x", "y", "old");
        bot.accountRetrievePassy("bob", "secret");
        socket.completeConnect();
        feed({setCookie("UID", "earlier") + "</html>"});
        startIn(Step::retrievePassy);
    }
    // Each chunk as the socket delivers it.
    void feed(const std::vector<std::string>& chunks) {
        // Chunks are delivered one by one and never joined here, because where a reply is cut is
        // part of what the tests check.
        for (const auto& c : chunks) socket.arrive(c);
    }

    // The status text as it stood once the flow was under way and before any reply.
    std::string startStatus;
};

// Ends after a header line and without the blank line, so that cookies can be appended as further
// headers.
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
// Built from kHead, which must stay defined above it, since constants in one source file are
// initialised in order. The UID stands before the TKT because the TKT is what sets off the next
// step.
const std::string kLoginReply = kHead + setCookie("UID", "U626F62") +
                                setCookie("TKT", "PASSY0123") +
                                "\r\n<html><body>Welcome</body></html>";

const std::vector<std::string> kPasswordEvents = {"AccountPassword"};

}  // namespace

// --- sign-up --------------------------------------------------------------

TEST(AccountReplies, SignupTextsTable) {
    // Each row is one sign-up for "bob". The texts are tested in a fixed order and a later test
    // overwrites the status of an earlier one, whatever their place in the page: in "taken and
    // password" the password text comes first in the chunk and its status still wins.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string status;
        // 0 means that the flow has ended, 3 that the sign-up still waits for a deciding text.
        std::int16_t mode;
        // Names in the order raised. A chunk with several texts gives one Changestatus, after any
        // accountSignedUp. When the deciding text comes in the second chunk, the first chunk has
        // already raised a Changestatus for "Sign up process complete", hence the two in those
        // rows.
        std::vector<std::string> events;
    } cases[] = {
        {"taken", {"<p>bob has <br> already been taken.</p>"}, "Username bob is already taken", 0,
         {"Changestatus"}},
        {"made it", {"<h1>You Made It!</h1>"}, "Username bob signed up and ready =]", 0,
         {"accountSignedUp", "Changestatus"}},
        {"not allowed", {"The Member Name can only contain letters, numbers and dashes."},
         "Username bob is not allowed on this server", 0, {"Changestatus"}},
        {"password", {"<ul><li>Password<br>too short</ul>"},
         "Password not put in correctly. Ensure minimum of 6 characters", 0, {"Changestatus"}},
        {"reserved",
         {"All names ending with a period followed by 2 or 3 characters are reserved"},
         "Invalid, All names ending with a period followed by 2 or 3 characters are reserved", 0,
         {"Changestatus"}},
        {"none", {"<html>something else"}, "Sign up process complete", 3, {"Changestatus"}},
        {"taken and password: the later text wins",
         {"<li>Password<br> bob has <br> already been taken."},
         "Password not put in correctly. Ensure minimum of 6 characters", 0, {"Changestatus"}},
        {"made it then not allowed",
         {"You Made It! The Member Name can only contain letters, numbers and dashes."},
         "Username bob is not allowed on this server", 0, {"accountSignedUp", "Changestatus"}},
        {"made it in the second chunk",
         {"<html><body>Processing", "You Made It!</body></html>"},
         "Username bob signed up and ready =]", 0,
         {"Changestatus", "accountSignedUp", "Changestatus"}},
        {"made it split across chunks", {"<html>You Ma", "de It!</html>"},
         "Username bob signed up and ready =]", 0,
         {"Changestatus", "accountSignedUp", "Changestatus"}},
        {"a text after the flow ended is ignored",
         {"has <br> already been taken.", "You Made It!"}, "Username bob is already taken", 0,
         {"Changestatus"}},
    };
    // A new control for each row, because a decided sign-up leaves the step at chat and would
    // ignore the next row's texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Web w;
        w.startIn(Step::signup);
        w.feed(c.chunks);
        EXPECT_EQ(w.bot.status(), c.status);
        EXPECT_EQ(w.web().connectMode(), c.mode);
        EXPECT_EQ(w.events.names(), c.events);
    }
}

TEST(AccountReplies, SignupSuccessFirstChunkKeepsModeThree) {
    Web w;
    w.startIn(Step::signup);
    // No known text is found, so the status already reads as complete although the step stays at
    // signup. That status is provisional, and the next chunk may still replace it.
    w.feed({"<html><body>Checking your details"});
    EXPECT_EQ(w.bot.status(), "Sign up process complete");
    EXPECT_EQ(w.web().step(), Step::signup);
    w.feed({"You Made It!</body></html>"});
    EXPECT_EQ(w.bot.status(), "Username bob signed up and ready =]");
    // Back at chat means that no web flow is left, so further sign-up texts would not be acted on.
    EXPECT_EQ(w.web().step(), Step::chat);
    EXPECT_EQ(w.events.text(Id::accountSignedUp, 0), "bob");
    EXPECT_EQ(w.events.text(Id::accountSignedUp, 1), "secret");
    // The single close comes with the "</html>" in the second chunk, the same chunk that decided
    // the sign-up.
    EXPECT_EQ(w.socket.closes, 1);
}

TEST(AccountReplies, SignupStatusNamesTheFilteredName) {
    Web w;
    // The space and the tab are dropped before the name is stored, so the status says "bob" and
    // not the text the caller passed.
    w.bot.accountSignup("b o\tb", "secret");
    w.socket.completeConnect();
    w.feed({"has <br> already been taken."});
    EXPECT_EQ(w.bot.status(), "Username bob is already taken");
}

// --- login replies ----------------------------------------------------------

TEST(AccountReplies, LoginReplyChunkTable) {
    // Both cookies carry complete end markers. Rows that test a missing or divided marker spell
    // out their cookies by hand.
    const std::string tkt = setCookie("TKT", "PASSY0123");
    const std::string uid = setCookie("UID", "U626F62");
    struct Case {
        const char* name;
        // The search for a TKT's end covers 200 bytes after "TKT=". With 199 bytes the parser
        // waits, and the 200th, "y", makes it give up. In the row with 195 bytes the 9-byte marker
        // would end at byte 204, so it does not count. A page end also stops the wait.
        std::vector<std::string> chunks;
        std::vector<std::string> events;
        // Empty when the parser gave up on the TKT: the event is still raised, so the host learns
        // that the retrieval is over.
        std::string passy;  // in the event
        // A UID without its full marker is not taken, which leaves "earlier" from the preceding
        // retrieval. A line end inside a value cuts it there, so "U1" followed by CR LF and more
        // text is stored as "U1".
        std::string uid;    // in the event and cookieUID
        // Differs from the passy in the event when the TKT has no end: the host gets an empty text
        // while the stored "old" is kept.
        std::string encrypted;
    } cases[] = {
        {"whole reply", {kLoginReply}, kPasswordEvents, "PASSY0123", "U626F62", "PASSY0123"},
        {"UID in an earlier chunk than TKT", {kHead + uid, tkt + "\r\n</html>"}, kPasswordEvents,
         "PASSY0123", "U626F62", "PASSY0123"},
        {"TKT= itself split", {kHead + uid + "Set-Cookie: TK", "T=PASSY0123; path=/;  d"},
         kPasswordEvents, "PASSY0123", "U626F62", "PASSY0123"},
        {"TKT value split before its end", {uid + "Set-Cookie: TKT=PASS", "Y0123; path=/; x"},
         kPasswordEvents, "PASSY0123", "U626F62", "PASSY0123"},
        {"UID terminator in the next chunk",
         {"Set-Cookie: UID=U626F62; path=/;  dom", "ain=.parleychat.example;  expires=x\r\n" + tkt},
         kPasswordEvents, "PASSY0123", "U626F62", "PASSY0123"},
        {"UID without terminator keeps the stored value",
         {"Set-Cookie: UID=zzz\r\nSet-Cookie: TKT=PASSY0123; path=/;\r\n"},
         kPasswordEvents, "PASSY0123", "earlier", "PASSY0123"},
        {"CR LF inside the cookie values",
         {"Set-Cookie: UID=U1\r\nX-Evil: 1" +
          std::string("; path=/;  domain=.parleychat.example;  expires=x\r\n") +
          "Set-Cookie: TKT=PA\nSS; path=/;  domain=.parleychat.example"},
         kPasswordEvents, "PA", "U1", "PA"},
        {"TKT without end, then </html>", {"Set-Cookie: TKT=PASSY0123\r\n", "\r\n</HTML>"},
         kPasswordEvents, "", "earlier", "old"},
        {"TKT without end, 200 bytes after it", {"TKT=" + std::string(199, 'x'), "y"},
         kPasswordEvents, "", "earlier", "old"},
        {"TKT end beyond 200 bytes", {"TKT=" + std::string(195, 'x') + "; path=/;"},
         kPasswordEvents, "", "earlier", "old"},
        {"TKT waits for more bytes", {"TKT=PASSY0123"}, {}, "", "earlier", "old"},
        {"no cookies", {kHead + "\r\n<html>hello</html>"}, {}, "", "earlier", "old"},
        {"only the first TKT is acted on", {kLoginReply, setCookie("TKT", "SECOND")},
         kPasswordEvents, "PASSY0123", "U626F62", "PASSY0123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Web w;
        // Without the earlier values, a row in which nothing is stored would look the same as one
        // in which an empty text overwrote something.
        w.startRetrievalAfterEarlierValues();
        w.feed(c.chunks);
        EXPECT_EQ(w.events.names(), c.events);
        // Rows without events are those where no TKT was found or its end is still awaited, so
        // there are no arguments to look at.
        if (!c.events.empty()) {
            EXPECT_EQ(w.events.text(Id::AccountPassword, 0), "bob");
            EXPECT_EQ(w.events.text(Id::AccountPassword, 1), c.passy);
            EXPECT_EQ(w.events.text(Id::AccountPassword, 2), c.uid);
            EXPECT_GE(w.socket.closes, 1);
        }
        // Checked for each row, including those without an event, since a UID or passy must not
        // change while the parser waits.
        EXPECT_EQ(w.credentials().cookieUID, c.uid);
        EXPECT_EQ(w.credentials().encryptedPassword, c.encrypted);
        // A retrieval changes neither the mode nor the status.
        EXPECT_EQ(w.web().step(), Step::retrievePassy);
        EXPECT_EQ(w.bot.status(), w.startStatus);
        // A retrieval ends with its event. Only the flows that go on to another server open a new
        // connection.
        EXPECT_TRUE(w.socket.connects.empty());
    }
}

TEST(AccountReplies, UidArrivesBeforeTktAndIsStoredAtOnce) {
    Web w;
    w.startIn(Step::retrievePassy);
    // The UID is stored as soon as its marker is seen, but it raises nothing by itself, because
    // the event waits for the TKT.
    w.feed({kHead + setCookie("UID", "U626F62")});
    EXPECT_EQ(w.credentials().cookieUID, "U626F62");
    EXPECT_TRUE(w.events.events.empty());
    w.feed({setCookie("TKT", "PASSY0123")});
    EXPECT_EQ(w.events.text(Id::AccountPassword, 2), "U626F62");
}

// Every split of a reply into two chunks gives the outcome of the whole reply.
TEST(AccountReplies, EverySplitPointGivesTheWholeReplyOutcome) {
    // The uncut reply provides the expected list of events, so each cut must raise the same ones,
    // neither missing nor doubled.
    Web whole;
    whole.startIn(Step::retrievePassy);
    whole.feed({kLoginReply});
    // Runs from 1 to size - 1, so neither chunk is empty. The cuts fall inside names, values, end
    // markers and the closing tag in turn.
    for (std::size_t cut = 1; cut < kLoginReply.size(); ++cut) {
        SCOPED_TRACE(cut);
        Web w;
        w.startIn(Step::retrievePassy);
        w.feed({kLoginReply.substr(0, cut), kLoginReply.substr(cut)});
        // Must stop the test on failure, because the lines below read arguments of an event that
        // would not be there.
        ASSERT_EQ(w.events.names(), whole.events.names());
        EXPECT_EQ(w.events.text(Id::AccountPassword, 1), "PASSY0123");
        EXPECT_EQ(w.events.text(Id::AccountPassword, 2), "U626F62");
    }
}

// Only the retrieval promises its result through AccountPassword, so only it raises that event,
// before the status change. The other two flows report the failure through the status alone.
TEST(AccountReplies, WrongPasswordTable) {
    struct Case {
        Step mode;
        std::vector<std::string> events;
    } cases[] = {
        {Step::fetchThenChat, {"Changestatus"}},
        {Step::retrievePassy, {"AccountPassword", "Changestatus"}},
        {Step::changeLogin, {"Changestatus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Web w;
        w.startIn(c.mode);
        // Split inside the text, and a TKT beside it: the wrong password wins.
        w.feed({"<p>If you can", "not recall your password " + setCookie("TKT", "X")});
        EXPECT_EQ(w.events.names(), c.events);
        EXPECT_EQ(w.bot.status(), "Incorrect password! Please try again.");
        // The flow is abandoned, so the complete TKT in the same chunk is not acted on.
        EXPECT_EQ(w.web().step(), Step::chat);
        EXPECT_EQ(w.socket.closes, 1);
        // Matters for fetchThenChat and changeLogin, which would open their next connection after
        // a good login.
        EXPECT_TRUE(w.socket.connects.empty());
        if (c.mode == Step::retrievePassy) {
            // Both values are empty, which is how a host can tell this failure from a retrieved
            // passy.
            EXPECT_EQ(w.events.text(Id::AccountPassword, 1), "");
            EXPECT_EQ(w.events.text(Id::AccountPassword, 2), "");
        }
    }
}

TEST(AccountReplies, FetchThenChatReconnectsToTheChatServer) {
    Web w;
    w.startIn(Step::fetchThenChat);
    w.feed({kLoginReply});
    EXPECT_EQ(w.credentials().encryptedPassword, "PASSY0123");
    // The web part is over before the chat connection is made, so what the chat server sends is
    // not read as a login page.
    EXPECT_EQ(w.web().step(), Step::chat);
    EXPECT_EQ(w.bot.status(), "Waiting for Server reply");
    // No AccountPassword here: the passy is used by the control itself and not handed to the host.
    EXPECT_EQ(w.events.names(), std::vector<std::string>{"Changestatus"});
    ASSERT_EQ(w.socket.connects.size(), 1u);
    EXPECT_EQ(w.socket.connects[0].host, "chat.test");
    EXPECT_EQ(w.socket.connects[0].port, 7000);
}

TEST(AccountReplies, ChangeLoginGoesOnToTheMembersServer) {
    Web w;
    w.startIn(Step::changeLogin);  // the new password: "fresh1"
    // The page end stands in the same chunk as the TKT. The TKT starts the second step, and
    // nothing of the login page may be left over in the reply of the next server.
    w.feed({kHead + setCookie("UID", "U626F62"), setCookie("TKT", "PASSY0123") + "</html>"});
    EXPECT_EQ(w.web().step(), Step::changePassword);
    EXPECT_EQ(w.bot.status(), "Changing Password");
    ASSERT_EQ(w.socket.connects.size(), 1u);
    EXPECT_EQ(w.socket.connects[0].host, "members.parleychat.example");
    EXPECT_EQ(w.socket.connects[0].port, 80);
    EXPECT_TRUE(w.web().reply().empty());  // the members reply starts afresh

    w.socket.sent.clear();
    w.socket.completeConnect();
    // The cookie line is the twelfth piece, at index 11, so the test must stop here if fewer were
    // written.
    ASSERT_GE(w.socket.sent.size(), 12u);
    // UID and TKT come from the login reply just fed, which is why this request cannot be written
    // before that reply has been read.
    EXPECT_EQ(w.socket.sent[11],
              "Cookie: UID=U626F62; MLUID=Rt4Vn8QbLe0Ks7JmPa2UdX; "
              "mesp_popup=y2k%3Dyes%26regpop%3Dno; pc=yes; brand=parley; TKT=PASSY0123\r\n");

    // The members server's reply is not interpreted; its end closes.
    w.events.clear();
    // The login step may have closed the socket already, so only the increase is compared.
    const int closes = w.socket.closes;
    // Holds a TKT and the wrong-password text on purpose. In a login step either would be acted
    // on, here only the page end counts.
    w.feed({"<html>Your password has been changed. TKT=x If you cannot recall</Html>"});
    EXPECT_TRUE(w.events.events.empty());
    EXPECT_EQ(w.web().step(), Step::changePassword);
    EXPECT_EQ(w.socket.closes, closes + 1);
}

TEST(AccountReplies, PageEndInAnyCaseClosesTheSocket) {
    for (const char* end : {"</html>", "</HTML>", "</HtMl>"}) {
        SCOPED_TRACE(end);
        Web w;
        // In this step the texts of a page have no effect, so the close can come only from the
        // closing tag.
        w.startIn(Step::chat);
        w.feed({std::string("<html>") + end});
        EXPECT_EQ(w.socket.closes, 1);
        EXPECT_TRUE(w.events.events.empty());
    }
    Web split;
    split.startIn(Step::chat);
    // The tag is divided between two chunks, so the search has to reach back over bytes that came
    // earlier.
    split.feed({"body</ht", "ML>"});
    EXPECT_EQ(split.socket.closes, 1);
}

TEST(AccountReplies, ReplyIsCappedAtOneMebibyteAndItsEndStillCloses) {
    Web w;
    w.startIn(Step::retrievePassy);
    // 20 chunks of 65536 bytes make 1310720, more than the limit of 1048576. The limit is reached
    // with the 16th chunk and the last four add nothing to the reply.
    const std::string filler(64 * 1024, 'x');
    for (int i = 0; i < 20; ++i) w.feed({filler});
    EXPECT_EQ(w.web().reply().size(), std::size_t{1} << 20);
    EXPECT_EQ(w.socket.closes, 0);
    // Arrives when the reply is already full. It must still be noticed, or a long page would keep
    // its connection open.
    w.feed({"</html>"});
    EXPECT_EQ(w.socket.closes, 1);
}

TEST(AccountReplies, ConnectStartsTheReplyAfresh) {
    Web w;
    w.startIn(Step::retrievePassy);
    // Leaves a TKT waiting for its end marker.
    w.feed({"Set-Cookie: TKT=half"});
    w.bot.accountRetrievePassy("bob", "secret");
    w.socket.completeConnect();
    w.events.clear();
    // If the earlier reply were still held, this marker would complete it and give the passy
    // "half".
    w.feed({"; path=/;"});  // no TKT in this reply
    EXPECT_TRUE(w.events.events.empty());
}

// A host may start the next account operation, or Connect, from its
// AccountPassword handler; that new connection must survive the handler's
// return.
TEST(AccountReplies, NewFlowStartedInsideTheEventIsLeftAlone) {
    // Records the event as the rig's own recorder does, then starts the next flow from inside the
    // handler, while the parser is still at work on the chunk that raised it.
    struct Chaining : RecordingEvents {
        std::function<void()> action;
        void AccountPassword(Text a, Text b, Text c) override {
            RecordingEvents::AccountPassword(a, b, c);
            // Acts on the first event only, so that an event from the new flow could not start yet
            // another one.
            if (count(Id::AccountPassword) == 1) action();
        }
    };
    struct Case {
        const char* name;
        // Plain function pointers suffice, since the lambdas capture nothing and get the rig as an
        // argument.
        void (*start)(Web&);
        Step mode;
        const char* host;
        const char* status;
    } cases[] = {
        {"account method",
         [](Web& w) { w.bot.accountRetrievePassy("alice", "pw2"); },
         Step::retrievePassy, "registration.parleychat.example", "Retreiving Passy"},
        {"Connect",
         [](Web& w) {
             w.bot.Connect("chat.test", 7000, "alice", "pw2", "PASSY");
         },
         Step::chat, "chat.test", "Waiting for Server reply"},
    };
    for (const auto& c : cases) {
        // Both ways to the event are tried, a good login and a wrong password, because each has
        // work left to do after the handler returns.
        for (const auto& chunk : {kLoginReply, std::string("If you cannot recall")}) {
            SCOPED_TRACE(std::string(c.name) + ": " + chunk.substr(0, 20));
            Web w;
            Chaining sink;
            // Set after the rig exists, because the action needs it. The reference to c stays
            // valid, as the event is raised within this pass of the loop.
            sink.action = [&] { c.start(w); };
            // Replaces the rig's recorder, so the events are read from sink below and not from
            // w.events.
            w.bot.setEvents(&sink);
            w.startIn(Step::retrievePassy);
            w.feed({chunk});
            EXPECT_EQ(sink.text(Id::AccountPassword, 0), "bob");
            // startIn emptied the list, so the one entry is the connection opened by the handler.
            ASSERT_EQ(w.socket.connects.size(), 1u);
            EXPECT_EQ(w.socket.connects[0].host, c.host);
            EXPECT_EQ(w.socket.State(), 6);  // still connecting
            EXPECT_EQ(w.web().step(), c.mode);
            EXPECT_EQ(w.credentials().loginName, "alice");
            // After a wrong password this also shows that the old flow did not write its own
            // status over that of the new one.
            EXPECT_EQ(w.bot.status(), c.status);
        }
    }
}

// Connect without a passy, through the control's own socket events: the web
// login's reply leads straight on to the chat connection.
TEST(AccountReplies, ConnectWithoutPassyFetchesItThenConnectsToChat) {
    BotRig<> r;
    // The names refer to parts of r itself, so what the control does shows up in them directly.
    auto& [socket, host, events, bot] = r;
    bot.Connect("chat.test", 7000, "bob", "secret", "");
    // The first connection goes to the registration server although Connect was given chat.test,
    // which is kept for later.
    ASSERT_EQ(socket.connects.size(), 1u);
    EXPECT_EQ(socket.connects[0].host, "registration.parleychat.example");
    EXPECT_EQ(socket.connects[0].port, 80);
    EXPECT_EQ(bot.status(), "Retreiving Passy");

    socket.completeConnect();
    ASSERT_FALSE(socket.sent.empty());
    // rfind with position 0 tests whether the text starts with the prefix.
    EXPECT_EQ(socket.sent[0].rfind("POST /mps/loginreq?", 0), 0u);
    EXPECT_EQ(socket.sent.back(), "!\r\n");

    // The first 40 bytes stop just before the line end of the Content-Type header, so all cookies
    // are in the second chunk.
    socket.arrive(kLoginReply.substr(0, 40));
    socket.arrive(kLoginReply.substr(40));
    // Nothing was cleared in this test, so the list holds the web connection first and the chat
    // connection second.
    ASSERT_EQ(socket.connects.size(), 2u);
    EXPECT_EQ(socket.connects[1].host, "chat.test");
    EXPECT_EQ(socket.connects[1].port, 7000);
    EXPECT_EQ(bot.status(), "Waiting for Server reply");
    EXPECT_EQ(r.credentials().encryptedPassword, "PASSY0123");
    EXPECT_EQ(r.web().step(), Step::chat);
    EXPECT_EQ(events.count(Id::AccountPassword), 0u);
}
