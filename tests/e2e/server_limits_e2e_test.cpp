// What clients that have not logged in may take from the reference server:
// chat connections before their login are held to a frame size, a share per
// address and a total of buffered bytes (the oldest holders closed first);
// the web server holds a bounded number of connections and leaves
// descriptors to the chat server, so a filled web side still lets bots log
// in. Raw connections from distinct 127.x.y.z source addresses play the
// crowd; loopback only, a few hundred connections at most.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "server_process.h"

namespace parleybot::e2e {
namespace {

// 127.0.x.y for the n-th client address (n from 0), clear of 127.0.0.1.
std::string loopbackAddress(int n) {
    return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

// A raw TCP connection from a chosen loopback source address.
class RawClient {
public:
    RawClient(const std::string& from, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads what has arrived within `wait`; true once the server has closed.
    bool closedWithin(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // With no time left it still reads what is there already.
            if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) closed_ = true;
            else received_ += static_cast<std::size_t>(n);
        }
        return closed_;
    }
    // The chat server's greeting (kind 129, 9 bytes) has arrived.
    bool greeted() {
        closedWithin(0ms);
        return received_ >= 9;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::size_t received_ = 0;
};

// A frame header announcing `payload` bytes, and `sent` of them.
std::string partialFrame(std::size_t payload, std::size_t sent) {
    std::string header{char(1), char(0), char(payload >> 16), char(payload >> 8), char(payload)};
    return header + std::string(sent, 'x');
}

struct ChatLimitsE2E : ::testing::Test {
    std::unique_ptr<parley::server::ReferenceServer> server;
    void start(parley::server::chat::PreLoginLimits limits) {
        parley::server::ServerOptions options;
        options.preLogin = limits;
        options.enableWeb = false;
        server = startServer(std::move(options));
    }
};

TEST_F(ChatLimitsE2E, BeforeItsLoginAConnectionSendsNoFrameOverTheLimit) {
    start({.unitBytes = 8192, .totalBytes = 1 << 20, .perAddress = 32});
    struct Case {
        const char* what;
        std::size_t payload;
        bool closed;
    } cases[] = {
        {"a frame that fits", 8192 - 5, false},
        {"one byte more", 8192 - 4, true},
        {"a header announcing 1 MiB", 1 << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client("127.0.0.1", server->chatPort());
        ASSERT_TRUE(client.connected());
        client.send(partialFrame(c.payload, 100));
        EXPECT_EQ(client.closedWithin(c.closed ? 5s : 300ms), c.closed);
    }
    // Logged in, a bot's frames may be as large as ever.
    Loop loop;
    TestBot alice(loop);
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice));
    alice.bot.actTalk(std::string(20'000, 't'), "");
    loop.runFor(300ms);
    EXPECT_TRUE(alice.bot.Connected());
}

TEST_F(ChatLimitsE2E, PastTheTotalTheOldestWaitingConnectionsAreClosedFirst) {
    // 300 connections of 4 KiB each would hold 1.2 MB; the total allows 256 KiB.
    start({.unitBytes = 8192, .totalBytes = 256 * 1024, .perAddress = 10});
    constexpr int kClients = 300;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(loopbackAddress(i / 10), server->chatPort()));
        ASSERT_TRUE(clients.back()->connected()) << i;
        clients.back()->send(partialFrame(8000, 4000));
        // One at a time, so the server sees them in this order.
        ASSERT_TRUE(Loop().runUntil([&] { return clients.back()->greeted(); }, 5s)) << i;
    }
    Loop loop;
    TestBot alice(loop);
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice)) << "a login still goes through";
    int closed = 0, firstOpen = -1;
    for (int i = 0; i < kClients; ++i) {
        if (clients[i]->closedWithin(i == 0 ? 2s : 10ms)) {
            ++closed;
        } else if (firstOpen < 0) {
            firstOpen = i;
        }
    }
    EXPECT_GT(closed, kClients / 2) << "the total was not enforced";
    // The ones closed are the oldest: every one after the first still open
    // is open too.
    for (int i = std::max(firstOpen, 0); i < kClients; ++i)
        EXPECT_FALSE(clients[i]->closedWithin(0ms)) << i << " of " << kClients;
    EXPECT_FALSE(clients.back()->closedWithin(0ms));
}

TEST_F(ChatLimitsE2E, OneAddressWaitsForItsLoginOnItsShareOfConnections) {
    start({.unitBytes = 8192, .totalBytes = 1 << 20, .perAddress = 4});
    Loop loop;
    TestBot alice(loop);
    ASSERT_TRUE(alice.loginAccount(server->chatPort(), kAlice)) << "a logged-in client counts no more";
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<RawClient>("127.0.0.1", server->chatPort()));
        ASSERT_TRUE(loop.runUntil([&] { return waiting.back()->greeted(); }, 5s)) << i;
    }
    RawClient fifth("127.0.0.1", server->chatPort());
    EXPECT_TRUE(fifth.closedWithin(5s));
    EXPECT_FALSE(fifth.greeted());
    RawClient elsewhere(loopbackAddress(7), server->chatPort());
    EXPECT_TRUE(loop.runUntil([&] { return elsewhere.greeted(); }, 5s)) << "another address is served";
    waiting.pop_back();  // one leaves: its place is free again
    ASSERT_TRUE(loop.runUntil([&] {
        RawClient again("127.0.0.1", server->chatPort());
        return Loop().runUntil([&] { return again.greeted(); }, 200ms);
    }, 5s));
}

// The web side filled from 40 addresses, 8 connections each: the server
// holds what its cap and the descriptors left beside the chat server's
// reserve allow, and a bot still fetches its passy and logs in to chat.
TEST(WebLimitsE2E, AFilledWebSideStillLetsABotFetchItsPassyAndLogIn) {
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        unsigned openFiles;
    } cases[] = {
        {"the cap on web connections", {"--web-connections", "100", "--chat-reserved-descriptors", "0"}, 1000},
        {"the descriptors reserved for the chat server", {"--chat-reserved-descriptors", "200"}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--port", "0", "--account",
                                      std::string(kAlice.name) + ":" + kAlice.password};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ServerProcess server(args, c.openFiles);
        ASSERT_TRUE(server.waitListening()) << server.errors(1s);
        std::vector<std::unique_ptr<RawClient>> crowd;
        for (int i = 0; i < 320; ++i) {
            crowd.push_back(std::make_unique<RawClient>(loopbackAddress(i / 8), server.webPort()));
            ASSERT_TRUE(crowd.back()->connected()) << i;
        }
        Loop loop;
        loop.runFor(500ms);  // the server takes them all in
        Settings settings;
        settings.registrationHost = "localhost";  // the chat server is 127.0.0.1
        settings.webPort = server.webPort();
        TestBot alice(loop, settings);
        alice.bot.Connect("127.0.0.1", server.chatPort(), kAlice.name, kAlice.password, "");
        EXPECT_TRUE(loop.runUntil([&] { return alice.bot.Connected(); }, 10s)) << alice.bot.status();
    }
}

}  // namespace
}  // namespace parleybot::e2e
