// A bot through a real SOCKS5 proxy (microsocks, started here on a free
// loopback port), with and without user name/password: it logs in, talks
// and hears a bot that is connected directly, and fetches its passy from the
// account web server through the proxy. A wrong proxy password fails the
// connection with the proxy's refusal, and the bot is not shown connected.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <optional>

#include "e2e_support.h"
#include "socks5_server.h"

namespace parleybot::e2e {
namespace {

Settings webOn(std::uint16_t webPort) {
    Settings s;
    s.registrationHost = "localhost";  // the chat server is 127.0.0.1
    s.membersHost = "localhost";
    s.webPort = webPort;
    return s;
}

TEST(Socks5E2E, LogsInTalksHearsAndFetchesThePassyThroughTheProxy) {
    if (!microsocksInstalled()) GTEST_SKIP() << "microsocks is not installed";
    struct Case {
        const char* what;
        std::string user, password;
    } cases[] = {
        {"no authentication", "", ""},
        {"user name and password", "proxyuser", "proxy-secret-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        Socks5Server proxy(loop.io, c.user, c.password);
        ASSERT_TRUE(proxy.ready);
        auto server = startServer();
        TestBot alice(loop, webOn(server->webPort()));
        alice.socket.setOptions(
            {Socks5Proxy{"127.0.0.1", proxy.port(), c.user, c.password}, TcpKeepAlive{}});
        TestBot bob(loop);

        ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice)) << alice.bot.status();
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
        alice.bot.rmgotoURL("http://rooms.parleychat.example/socks.html", 1, true);
        ASSERT_TRUE(alice.waitFor(DispatchId::roomChange));
        bob.bot.rmgotoURL("http://rooms.parleychat.example/socks.html", 1, true);
        ASSERT_TRUE(bob.waitFor(DispatchId::roomChange));

        alice.bot.actTalk("hello through the proxy", "");
        EXPECT_TRUE(bob.waitForTalk("hello through the proxy"));
        bob.bot.actTalk("heard you", "");
        EXPECT_TRUE(alice.waitForTalk("heard you"));
        EXPECT_TRUE(alice.closes.empty());

        // The web requests take the same socket, so the same proxy.
        alice.bot.accountRetrievePassy(kAlice.name, kAlice.password);
        ASSERT_TRUE(alice.waitFor(DispatchId::AccountPassword));
        EXPECT_EQ(alice.events.text(DispatchId::AccountPassword, 1), passyOf(kAlice));
    }
}

TEST(Socks5E2E, AWrongProxyPasswordFailsWithTheProxysRefusal) {
    if (!microsocksInstalled()) GTEST_SKIP() << "microsocks is not installed";
    Loop loop;
    Socks5Server proxy(loop.io, "proxyuser", "proxy-secret-1");
    ASSERT_TRUE(proxy.ready);
    auto server = startServer();
    TestBot alice(loop);
    alice.socket.setOptions(
        {Socks5Proxy{"127.0.0.1", proxy.port(), "proxyuser", "not-the-secret"}, TcpKeepAlive{}});
    alice.bot.Connect("127.0.0.1", server->chatPort(), kAlice.name, kAlice.password,
                      passyOf(kAlice));
    ASSERT_TRUE(loop.runUntil([&] { return !alice.closes.empty(); }));
    EXPECT_EQ(alice.closes.at(0).category(), socks5Category());
    EXPECT_EQ(alice.closes.at(0).message(), "the SOCKS5 proxy refused the user name or password");
    EXPECT_FALSE(alice.bot.Connected());
    EXPECT_EQ(alice.bot.status(), "Socket Closed");
    EXPECT_EQ(alice.events.count(DispatchId::Connected), 0u);
}

TEST(Socks5E2E, AProxyThatIsNotListeningIsAConnectionError) {
    Loop loop;
    const std::uint16_t nobody = freeLoopbackPort(loop.io);
    TestBot alice(loop);
    Socks5Proxy absent;
    absent.host = "127.0.0.1";
    absent.port = nobody;
    alice.socket.setOptions({absent, TcpKeepAlive{}});
    alice.bot.Connect("127.0.0.1", 7000, kAlice.name, kAlice.password, passyOf(kAlice));
    ASSERT_TRUE(loop.runUntil([&] { return !alice.closes.empty(); }));
    EXPECT_EQ(alice.closes.at(0), asio::error::connection_refused);
    EXPECT_EQ(alice.socket.failureText(),
              "cannot reach the SOCKS5 proxy 127.0.0.1:" + std::to_string(nobody) +
                  ": Connection refused");
    EXPECT_FALSE(alice.bot.Connected());
}

// A proxy that goes wrong is named with what it did, not taken for the chat
// server: one that hangs up inside its reply, one that hangs up before it,
// one that never answers.
TEST(Socks5E2E, AFailingProxyIsNamedWithWhatItDid) {
    enum class Does { closeMidReply, closeBeforeReply, stayQuiet };
    struct Case {
        const char* what;
        Does does;
        std::string text;  // after "... (proxy ADDRESS)" or "... ADDRESS ..."
    } cases[] = {
        {"half a reply, then a hang-up", Does::closeMidReply,
         "the SOCKS5 proxy closed the connection in the middle of its reply (proxy 127.0.0.1:PORT)"},
        {"a hang-up before any reply", Does::closeBeforeReply,
         "the SOCKS5 proxy closed the connection before replying (proxy 127.0.0.1:PORT)"},
        {"no answer at all", Does::stayQuiet, "the SOCKS5 proxy 127.0.0.1:PORT did not answer within 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        asio::ip::tcp::acceptor acceptor(loop.io, {asio::ip::make_address("127.0.0.1"), 0});
        asio::ip::tcp::socket peer(loop.io);
        std::array<char, 64> greeting{};
        acceptor.async_accept(peer, [&](const asio::error_code& ec) {
            if (ec) return;
            peer.async_read_some(asio::buffer(greeting), [&](const asio::error_code&, std::size_t) {
                if (c.does == Does::stayQuiet) return;
                if (c.does == Does::closeMidReply) asio::write(peer, asio::buffer(std::string(1, '\x05')));
                peer.close();
            });
        });
        TestBot alice(loop);
        AsioSocketOptions options;
        options.proxy = Socks5Proxy{"127.0.0.1", acceptor.local_endpoint().port(), "", ""};
        options.proxyTimeout = std::chrono::milliseconds(300);
        alice.socket.setOptions(options);
        alice.bot.Connect("127.0.0.1", 7000, kAlice.name, kAlice.password, passyOf(kAlice));
        ASSERT_TRUE(loop.runUntil([&] { return !alice.closes.empty(); }, 5s));
        std::string expected = c.text;
        expected.replace(expected.find("PORT"), 4, std::to_string(acceptor.local_endpoint().port()));
        EXPECT_EQ(alice.socket.failureText(), expected);
        EXPECT_EQ(alice.closes.at(0).category(), socks5Category());
        EXPECT_FALSE(alice.bot.Connected());
    }
}

}  // namespace
}  // namespace parleybot::e2e
