// A bot logs in to the reference server over loopback TCP.
#include <gtest/gtest.h>

#include <asio.hpp>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

using testing::RecordingEvents;

// Each test gets a server of its own and a bot driven by the loop. Calls such as Connect only
// start the work; its outcome appears while the loop runs, as recorded events, a status text or an
// entry in closes. Tests therefore wait for a condition first, and let the loop run on a little
// before they check that nothing else happened.
class LoginE2E : public ::testing::Test {
protected:
    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    TestBot alice{loop};
};

TEST_F(LoginE2E, AccountLoginConnectsWithAFreshSidAndTheServersSpelling) {
    TestBot other{loop};
    {
        // The name is sent in lower case, so the "Alice" expected below can only have come from
        // the server.
        alice.bot.Connect("127.0.0.1", server->chatPort(), "alice", kAlice.password,
                          passyOf(kAlice));
        ASSERT_TRUE(alice.waitFor(DispatchId::Connected));
    }
    EXPECT_TRUE(alice.bot.Connected());
    EXPECT_EQ(alice.bot.status(), "Connected to server");
    // "0 0 0 0" is what a bot without a login reports, as the failed login below shows.
    EXPECT_NE(alice.bot.sidMine(), "0 0 0 0");
    // The server's spelling of the name replaces ours.
    EXPECT_EQ(alice.events.text(DispatchId::Connected, 0), "Alice");
    EXPECT_EQ(alice.events.text(DispatchId::Connected, 3), alice.bot.sidMine());

    ASSERT_TRUE(other.loginAccount(server->chatPort(), kBob));
    EXPECT_NE(other.bot.sidMine(), alice.bot.sidMine());
    // The server may count a client in later than the client sees Connected, so the number is
    // polled.
    EXPECT_TRUE(loop.runUntil([&] { return server->loggedIn().size() == 2; }));
}

TEST_F(LoginE2E, GuestLoginConnectsUnderTheSuffixedName) {
    ASSERT_TRUE(alice.loginGuest(server->chatPort(), "visitor"));
    EXPECT_EQ(alice.bot.status(), "Connected to server");
    EXPECT_NE(alice.bot.sidMine(), "0 0 0 0");
    std::string name = alice.events.text(DispatchId::Connected, 0);
    // rfind from position 0 can match only at the start, which makes this a prefix test; whatever
    // follows "visitor_guest" is left open.
    EXPECT_EQ(name.rfind("visitor_guest", 0), 0u) << name;
}

TEST_F(LoginE2E, WrongPassyFailsTheLogin) {
    alice.bot.Connect("127.0.0.1", server->chatPort(), kAlice.name, kAlice.password,
                      "not-the-passy");
    // A refused login raises no Connected event, so the status text is the thing to wait for.
    ASSERT_TRUE(loop.runUntil(
        [&] { return alice.bot.status() == "Login Failed.. Encrypted Password incorrect"; }));
    loop.runFor(100ms);  // nothing more follows
    EXPECT_FALSE(alice.bot.Connected());
    EXPECT_EQ(alice.events.count(DispatchId::Connected), 0u);
    EXPECT_EQ(alice.bot.sidMine(), "0 0 0 0");
}

TEST_F(LoginE2E, ServerDroppingTheSessionTurnsConnectedFalse) {
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    // The server counts Alice in once her identity has arrived.
    ASSERT_TRUE(loop.runUntil([&] { return server->loggedIn().size() == 1; }));
    ASSERT_TRUE(server->dropSession("Alice"));
    ASSERT_TRUE(loop.runUntil([&] { return !alice.bot.Connected(); }));
    EXPECT_EQ(alice.bot.status(), "Socket Closed");
    EXPECT_EQ(alice.socket.State(), Socket::kClosed);
    // Exactly one close must be reported; the assertion also guards the index below.
    ASSERT_EQ(alice.closes.size(), 1u);
    EXPECT_EQ(alice.closes[0], asio::error::eof);
}

TEST_F(LoginE2E, RefusedConnectionIsReportedAndLeavesConnectedFalse) {
    // A port nobody listens on: bind one, note it, close it.
    std::uint16_t closedPort;
    {
        // Port 0 lets the system choose a free port, and the acceptor closes at the end of the
        // block, before Connect uses the number.
        asio::ip::tcp::acceptor probe(loop.io, {asio::ip::make_address("127.0.0.1"), 0});
        closedPort = probe.local_endpoint().port();
    }
    alice.bot.Connect("127.0.0.1", closedPort, kAlice.name, kAlice.password, passyOf(kAlice));
    ASSERT_TRUE(loop.runUntil([&] { return !alice.closes.empty(); }));
    EXPECT_EQ(alice.closes[0], asio::error::connection_refused);
    EXPECT_FALSE(alice.bot.Connected());
    EXPECT_EQ(alice.socket.State(), Socket::kClosed);
    EXPECT_EQ(alice.bot.status(), "Socket Closed");
}

TEST_F(LoginE2E, UnresolvableHostIsReportedAsAClose) {
    // The top-level domain "invalid" is reserved and never resolves, so the attempt fails before
    // there is an address to connect to.
    alice.bot.Connect("no-such-host.invalid", 7000, kAlice.name, kAlice.password,
                      passyOf(kAlice));
    ASSERT_TRUE(loop.runUntil([&] { return !alice.closes.empty(); }, 10s));
    EXPECT_FALSE(alice.bot.Connected());
    EXPECT_EQ(alice.socket.RemoteHost(), "no-such-host.invalid");
}

TEST_F(LoginE2E, DisconnectClosesQuietlyAndTheServerSeesTheClientGo) {
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    alice.bot.Disconnect();
    // Checked without running the loop: Disconnect changes the bot's state at once, while the
    // server notices only later.
    EXPECT_FALSE(alice.bot.Connected());
    EXPECT_TRUE(loop.runUntil([&] { return server->loggedIn().empty(); }));
    loop.runFor(50ms);
    EXPECT_TRUE(alice.closes.empty());  // our own close is not reported
}

}  // namespace
}  // namespace parleybot::e2e
