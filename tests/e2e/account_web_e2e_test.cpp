// The web account service over loopback TCP: a real HTTP parser reads the
// control's three requests with the exact form fields, and the reference
// account web server signs up, issues the passy the chat server accepts and
// changes passwords. The web servers are addressed as 127.0.0.1 and the
// chat server as localhost, so the control routes their bytes apart.
#include <gtest/gtest.h>

#include <httplib.h>

#include <asio.hpp>

#include <mutex>
#include <thread>

#include "e2e_support.h"
#include "parley-server/web/account_pages.h"
#include "parley-server/web/web_server.h"

namespace parleybot::e2e {
namespace {

const char* const kWebHost = "127.0.0.1";
const char* const kChatHost = "localhost";
// A password that a form without percent-encoding would garble.
const std::string kAwkward = "p&ss+w%rd 1=";

// Both web hosts get the same address and port, so the login, the sign-up and the password change
// all arrive at one server.
Settings webSettings(std::uint16_t webPort) {
    Settings settings;
    settings.registrationHost = kWebHost;
    settings.membersHost = kWebHost;
    settings.webPort = webPort;
    return settings;
}

// --- our requests as a real HTTP server reads them ---------------------------

struct Seen {
    std::string path;
    std::string host;
    std::string cookie;
    // What the client announced, kept apart from bodySize, which is what the parser read. The
    // tests compare the two to catch a length counted before percent-encoding.
    std::size_t contentLength = 0;
    std::size_t bodySize = 0;
    httplib::Params form;
};

// A plain cpp-httplib server that records every request and answers the login
// with the cookies of the layout the control expects.
class RecordingWebServer {
public:
    RecordingWebServer() {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            // The leading "0" covers a request without a Content-Length: std::stoul throws on an
            // empty string, but "0" gives 0, and "057" still gives 57.
            Seen seen{req.path, req.get_header_value("Host"), req.get_header_value("Cookie"),
                      std::stoul("0" + req.get_header_value("Content-Length")), req.body.size(),
                      {}};
            // Fills the form from the body alone, percent-decoded. The query of the request target
            // does not get in, so a field sent only there would be missing from the form.
            httplib::detail::parse_query_text(req.body, seen.form);
            {
                // The handlers run on the server's threads while the test reads from its own, so
                // the list is touched under the mutex on both sides.
                std::lock_guard lock(mutex);
                requests.push_back(seen);
            }
            // Only the login gets cookies. The sign-up and the password change receive the plain
            // page, which is why the test waits for them by request count and not by an event.
            if (req.path == "/mps/loginreq") {
                const std::string tail = "; path=/;  domain=.parleychat.example;  expires=x";
                // set_header adds a header and does not replace one of the same name, so the reply
                // carries two Set-Cookie lines, first UID and then TKT.
                res.set_header("Set-Cookie", "UID=U42" + tail);
                res.set_header("Set-Cookie", "TKT=T42" + tail);
            }
            res.set_content("<html>ok</html>", "text/html");
        };
        http.Post("/mps/loginreq", record);
        http.Post("/mps/new_validate", record);
        http.Post("/private_profile/change_password_val", record);
        // Binding comes before the thread starts, so the port is known when the constructor
        // returns and can go into the bot's settings.
        port = static_cast<std::uint16_t>(http.bind_to_any_port("127.0.0.1"));
        // listen_after_bind() blocks until the server is stopped, hence a thread of its own. The
        // constructor then waits until the server reports that it is running, so no test starts a
        // request too early.
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the thread leaves listen_after_bind() only after stop(), so joining first
    // would wait forever.
    ~RecordingWebServer() {
        http.stop();
        thread.join();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    // Returns a copy, so the caller can look at the request without holding the lock while further
    // ones arrive. An index not yet recorded throws.
    Seen at(std::size_t i) {
        std::lock_guard lock(mutex);
        return requests.at(i);
    }

    httplib::Server http;
    std::uint16_t port = 0;
    // Assigned in the constructor's body, when the mutex and the list declared below it already
    // exist for the handlers to use.
    std::thread thread;
    std::mutex mutex;
    std::vector<Seen> requests;
};

// httplib::Params is a multimap, so two forms are equal whatever the order of their different
// fields, but a missing, extra or repeated field makes them differ.
httplib::Params fields(std::initializer_list<std::pair<const std::string, std::string>> list) {
    return httplib::Params(list);
}

// One bot runs three flows in a row against one recorder, which ends up with four requests: login,
// sign-up, and the login and change of the password change.
TEST(AccountWebHttp, ARealParserReadsOurThreeRequests) {
    RecordingWebServer web;
    Loop loop;
    TestBot bot{loop, webSettings(web.port)};
    const std::string host = "127.0.0.1:" + std::to_string(web.port);

    // The name is given with a space. The login form is expected to carry it without, as "bob",
    // while the password-change form further down keeps "bo b" as its nick.
    bot.bot.accountRetrievePassy("bo b", kAwkward);
    ASSERT_TRUE(bot.waitFor(DispatchId::AccountPassword));
    // Argument 1 is the ticket and argument 2 the UID, each cut from its cookie without the
    // attributes that follow the first semicolon.
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 1), "T42");
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 2), "U42");
    Seen login = web.at(0);
    EXPECT_EQ(login.path, "/mps/loginreq");
    EXPECT_EQ(login.host, host);
    EXPECT_EQ(login.contentLength, login.bodySize);
    EXPECT_EQ(login.form, fields({{"acctname", "bob"},
                                  {"passwd", kAwkward},
                                  {"snonce", "k-3PqT7mZx2cRw"},
                                  {"stime", "395AFFCE"},
                                  {"timeskew", "none"},
                                  {"crep", "none"},
                                  {"jerror", "none"},
                                  {"gofer", "Sign in"}}));

    bot.bot.accountSignup("newbie", kAwkward);
    // runUntil() drives the bot's loop on this thread while the server works on its own, so the
    // recorder's count can be polled as the condition.
    ASSERT_TRUE(loop.runUntil([&] { return web.count() == 2; }));
    Seen signup = web.at(1);
    EXPECT_EQ(signup.path, "/mps/new_validate");
    EXPECT_EQ(signup.contentLength, signup.bodySize);
    EXPECT_EQ(signup.form, fields({{"brand", "parley"},
                                   {"pname", "pfp"},
                                   {"acctname", "newbie"},
                                   {"passwd", kAwkward},
                                   {"passwd2", kAwkward},
                                   {"passwdq", "4"},
                                   {"passwda", "gadget"},
                                   {"fn", "Parleybot BOT"},
                                   {"ln", "SignUP"},
                                   {"addr", "Parleybot"},
                                   {"zip", "12345"},
                                   {"email", "bots@parleychat.example"},
                                   {"birthmonth", "11"},
                                   {"birthday", "16"},
                                   {"birthyear", "1982"},
                                   {"gender", "1"},
                                   {"uid", "A07C31E4B96D20F5"},
                                   {"geo", "us"}}));

    // Holds other awkward characters in other places than kAwkward, so old and new password cannot
    // be mistaken for one another in the form.
    const std::string fresh = "n&w+p%ss 2";
    bot.bot.accountchangePassword("bo b", kAwkward, fresh);
    // The count goes from 2 to 4, because a password change logs in first to get the cookies and
    // then sends the change itself.
    ASSERT_TRUE(loop.runUntil([&] { return web.count() == 4; }));
    EXPECT_EQ(web.at(2).path, "/mps/loginreq");
    Seen change = web.at(3);
    EXPECT_EQ(change.path, "/private_profile/change_password_val");
    EXPECT_EQ(change.host, host);
    EXPECT_EQ(change.contentLength, change.bodySize);
    // cpp-httplib hands header values over percent-decoded.
    EXPECT_EQ(change.cookie,
              "UID=U42; MLUID=Rt4Vn8QbLe0Ks7JmPa2UdX; mesp_popup=y2k=yes&regpop=no; "
              "pc=yes; brand=parley; TKT=T42");
    EXPECT_EQ(change.form, fields({{"passwdq", "4"},
                                   {"nick", "bo b"},
                                   {"passwd", kAwkward},
                                   {"newpasswd", fresh},
                                   {"newpasswd2", fresh},
                                   {"passwda", "Lanternfy Opal Vortex"},
                                   {"page", "change_password"},
                                   {"submit2", "Change Your Password"}}));
}

// --- the reference account web server ------------------------------------------

class AccountWebE2E : public ::testing::Test {
protected:
    // Declared first because the bot's settings need the server's port. Members are destroyed in
    // reverse, so the bot and then its loop go before the server does.
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    TestBot bot{loop, webSettings(server->webPort())};

    bool waitForStatus(const std::string& status) {
        return loop.runUntil([&] { return bot.bot.status() == status; });
    }
};

TEST_F(AccountWebE2E, SignUpFetchPassyLogInChangePasswordLogInAgain) {
    // The two passwords differ only in their prefix, so both go through the encoding with the same
    // awkward characters.
    const std::string first = "first" + kAwkward;
    const std::string second = "second" + kAwkward;

    bot.bot.accountSignup("newbie", first);
    ASSERT_TRUE(bot.waitFor(DispatchId::accountSignedUp));
    EXPECT_EQ(bot.bot.status(), "Username newbie signed up and ready =]");
    // The store is asked directly with the password as typed, which shows that it came through the
    // form undamaged.
    ASSERT_TRUE(server->accounts().login("newbie", first));

    bot.bot.accountRetrievePassy("newbie", first);
    ASSERT_TRUE(bot.waitFor(DispatchId::AccountPassword));
    // The expected passy is computed from the name and password, so the same call with the second
    // password gives the value to expect after the change.
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 1),
              parley::server::AccountStore::passyOf("newbie", first));
    EXPECT_FALSE(bot.events.text(DispatchId::AccountPassword, 2).empty());

    // Connect with no passy fetches it and logs in to chat in one go.
    bot.bot.Connect(kChatHost, server->chatPort(), "newbie", first, "");
    ASSERT_TRUE(bot.waitFor(DispatchId::Connected));
    EXPECT_EQ(bot.bot.status(), "Connected to server");

    bot.bot.accountchangePassword("newbie", first, second);
    // Waits on the server's store and not on the bot's status, which still reads "Changing
    // Password" when the new password already works.
    ASSERT_TRUE(loop.runUntil([&] { return server->accounts().login("newbie", second).has_value(); }));
    EXPECT_EQ(bot.bot.status(), "Changing Password");
    EXPECT_FALSE(bot.bot.Connected());  // the account operation closed the chat session

    // Forgets the Connected event of the first login, which would otherwise satisfy the wait
    // below.
    bot.events.clear();
    bot.bot.Connect(kChatHost, server->chatPort(), "newbie", second, "");
    ASSERT_TRUE(bot.waitFor(DispatchId::Connected));
    EXPECT_EQ(bot.events.text(DispatchId::Connected, 2),
              parley::server::AccountStore::passyOf("newbie", second));
}

TEST_F(AccountWebE2E, WrongPasswordIsReported) {
    bot.bot.accountRetrievePassy(kAlice.name, "not-her-password");
    // A refused login also ends in AccountPassword, with an empty text where the passy would be,
    // so a caller waiting for the event is not left hanging.
    ASSERT_TRUE(bot.waitFor(DispatchId::AccountPassword));
    EXPECT_EQ(bot.bot.status(), "Incorrect password! Please try again.");
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 1), "");

    bot.bot.Connect(kChatHost, server->chatPort(), kAlice.name, "not-her-password", "");
    ASSERT_TRUE(waitForStatus("Incorrect password! Please try again."));
    // That something does not happen cannot be waited for, so the loop gets 100 ms in which a
    // mistaken chat login would show up.
    loop.runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(bot.events.count(DispatchId::Connected), 0u);
}

TEST_F(AccountWebE2E, SignUpRefusalsTable) {
    // All rows run on one bot. Their status texts differ from each other, so the text left by one
    // row cannot satisfy the wait of the next.
    struct Case {
        std::string name, password, status;
    } cases[] = {
        {kAlice.name, "long-enough", "Username Alice is already taken"},
        {"under_score", "long-enough", "Username under_score is not allowed on this server"},
        {"shorty", "five5", "Password not put in correctly. Ensure minimum of 6 characters"},
        {"bob.com", "long-enough",
         "Invalid, All names ending with a period followed by 2 or 3 characters are reserved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bot.bot.accountSignup(c.name, c.password);
        EXPECT_TRUE(waitForStatus(c.status)) << bot.bot.status();
        // The events are not cleared between rows, so this count covers the whole table so far.
        EXPECT_EQ(bot.events.count(DispatchId::accountSignedUp), 0u);
    }
    EXPECT_FALSE(server->accounts().find("shorty"));
}

TEST_F(AccountWebE2E, PasswordChangeWithAWrongOldPasswordChangesNothing) {
    bot.bot.accountchangePassword(kBob.name, "wrong-old", "whatever-new");
    // The refusal comes from the login that precedes the change, so the old password must still be
    // good afterwards.
    ASSERT_TRUE(waitForStatus("Incorrect password! Please try again."));
    EXPECT_TRUE(server->accounts().login(kBob.name, kBob.password));
}

// Each flow ends with one notice carrying the server's status: a refused
// sign-up or password change is a 4xx, which the control passes on as it is.
TEST_F(AccountWebE2E, EveryFlowEndsWithTheServersStatusInItsNotice) {
    struct Case {
        const char* what;
        std::function<void(ParleyBot&)> start;
        WebFlow flow;
        int httpStatus;
        // Whether the notice carries a passy. A change refused with 422 still has one, because its
        // login had already succeeded by then.
        bool passy;
        bool wrongPassword;
        // A part of the page to look for. An empty string is found at position 0 of any text, so
        // such a row does not check the page.
        std::string textHolds;
    } cases[] = {
        {"passy", [](ParleyBot& b) { b.accountRetrievePassy(kAlice.name, kAlice.password); },
         WebFlow::RetrievePassy, 200, true, false, ""},  // ends at the ticket: the page may not be in
        {"passy, wrong password",
         [](ParleyBot& b) { b.accountRetrievePassy(kAlice.name, "not-her-password"); },
         WebFlow::RetrievePassy, 200, false, true, "If you cannot recall"},
        {"sign-up", [](ParleyBot& b) { b.accountSignup("newcomer", "long-enough"); },
         WebFlow::Signup, 200, false, false, "You Made It!"},
        {"sign-up, name taken", [](ParleyBot& b) { b.accountSignup(kAlice.name, "long-enough"); },
         WebFlow::Signup, 409, false, false, "already been taken"},
        {"sign-up, name not allowed", [](ParleyBot& b) { b.accountSignup("a_b", "long-enough"); },
         WebFlow::Signup, 422, false, false, "can only contain"},
        {"sign-up, password too short", [](ParleyBot& b) { b.accountSignup("shorty", "five5"); },
         WebFlow::Signup, 422, false, false, "<li>Password<br>"},
        {"change, new password too short",
         [](ParleyBot& b) { b.accountchangePassword(kBob.name, kBob.password, "five5"); },
         WebFlow::ChangePassword, 422, true, false, "at least 6 characters"},
        {"change, wrong old password",
         [](ParleyBot& b) { b.accountchangePassword(kBob.name, "wrong-old", "whatever-new"); },
         WebFlow::ChangePassword, 200, false, true, "If you cannot recall"},
        {"change", [](ParleyBot& b) { b.accountchangePassword(kBob.name, kBob.password, "fresh-one"); },
         WebFlow::ChangePassword, 200, true, false, "has been changed"},
    };
    // The order of the rows matters: the last one really changes Bob's password, while the rows
    // before it still log in with the old one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, front() below would be the notice of the row before.
        bot.events.clear();
        c.start(bot.bot);
        ASSERT_TRUE(loop.runUntil([&] { return !bot.events.webFlows.empty(); }));
        const auto& notice = bot.events.webFlows.front();
        EXPECT_EQ(notice.flow, c.flow);
        EXPECT_TRUE(notice.received);
        EXPECT_EQ(notice.httpStatus, c.httpStatus);
        EXPECT_EQ(notice.passy.has_value(), c.passy);
        EXPECT_EQ(notice.wrongPassword, c.wrongPassword);
        EXPECT_NE(notice.text.find(c.textHolds), std::string::npos) << notice.text;
        // Gives a second notice for the same flow 20 ms to arrive, so that the count of one means
        // something.
        loop.runFor(std::chrono::milliseconds(20));
        EXPECT_EQ(bot.events.webFlows.size(), 1u);
    }
    EXPECT_TRUE(server->accounts().login(kBob.name, "fresh-one"));
}

// A registration server that cannot be reached ends the flow at once.
TEST(AccountWebServer, AnUnreachableServerEndsTheFlowWithNothingReceived) {
    Loop loop;
    std::uint16_t freePort = 0;
    {
        // Port 0 lets the system choose a free port. The acceptor closes at the end of the block,
        // after which nothing listens there and a connection is refused.
        asio::ip::tcp::acceptor probe(loop.io, {asio::ip::make_address("127.0.0.1"), 0});
        freePort = probe.local_endpoint().port();
    }
    TestBot bot{loop, webSettings(freePort)};
    bot.bot.accountRetrievePassy(kAlice.name, kAlice.password);
    ASSERT_TRUE(loop.runUntil([&] { return !bot.events.webFlows.empty(); }));
    EXPECT_FALSE(bot.events.webFlows.front().received);
    EXPECT_EQ(bot.bot.status(), "Retreiving Passy");  // the control's status is as before
}

TEST(AccountWebServer, CookiesCarryTheConfiguredDomain) {
    parley::server::AccountStore accounts;
    accounts.add({"carol", "secret1", {}});
    // The domain is set on both sides, here for the cookies the server writes and below for the
    // ones the control looks for. Port 0 again means a free one, read back with port() after
    // start().
    parley::server::WebServer web(accounts, "127.0.0.1", 0, ".example.test");
    web.start();
    Settings settings = webSettings(web.port());
    settings.cookieDomain = ".example.test";
    Loop loop;
    TestBot bot{loop, settings};
    bot.bot.accountRetrievePassy("carol", "secret1");
    ASSERT_TRUE(bot.waitFor(DispatchId::AccountPassword));
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 1),
              parley::server::AccountStore::passyOf("carol", "secret1"));
    EXPECT_EQ(bot.events.text(DispatchId::AccountPassword, 2), parley::server::web::uidOf("carol"));
    web.stop();
}

}  // namespace
}  // namespace parleybot::e2e
