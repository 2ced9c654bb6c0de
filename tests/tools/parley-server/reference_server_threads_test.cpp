// The reference server's threads (the chat server's and the web server's
// loops, sharing the account store) against the threads of its callers:
// started on one thread, serving bots that run on threads of their own,
// queried and stopped from others. ./run test builds this binary under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_support.h"
#include "parleybot/runner.h"

namespace parleybot::e2e {
namespace {

// A Runner on a thread of its own that fetches its passy from the web
// server with its password, then logs in to the chat server.
class BotThread {
public:
    BotThread(const parley::server::ReferenceServer& server, const TestAccount& account) {
        LoginDetails login;
        // Another name than the web host's: the control tells the web
        // replies from the chat stream by the host it connected to.
        login.host = "localhost";
        login.port = server.chatPort();
        login.user = account.name;
        login.password = account.password;
        RunnerOptions o;
        o.settings.registrationHost = "127.0.0.1";
        o.settings.membersHost = "127.0.0.1";
        o.settings.webPort = server.webPort();
        o.supervision.loginDeadline = 10s;
        runner_ = std::make_unique<Runner>(login, o, &events_);
        thread_ = std::thread([this] { end_ = runner_->run(); });
    }
    ~BotThread() { stopAndJoin(); }

    bool loggedIn() const { return events_.logins > 0; }
    supervise::End stopAndJoin() {
        if (thread_.joinable()) {
            runner_->stop();
            thread_.join();
        }
        return end_;
    }

private:
    struct Events : ParleyBotEvents {
        std::atomic<int> logins{0};
        void Connected(Text, Text, Text, Text) override { ++logins; }
    } events_;
    std::unique_ptr<Runner> runner_;
    std::thread thread_;
    supervise::End end_{supervise::EndReason::Stopped, "not run"};
};

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

bool hasName(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The server is started on one thread; two bots on threads of their own go
// through the web server and the chat server at once; the test thread asks
// who is logged in and drops a session; another thread stops the server
// while the bots are still connected, and a third destroys it.
TEST(ReferenceServerThreads, StartedServedAndStoppedFromOtherThreads) {
    std::unique_ptr<parley::server::ReferenceServer> server;
    std::thread([&] { server = startServer(); }).join();
    ASSERT_NE(server->chatPort(), 0);
    ASSERT_NE(server->webPort(), 0);

    BotThread alice(*server, kAlice), bob(*server, kBob);
    ASSERT_TRUE(eventually([&] { return alice.loggedIn() && bob.loggedIn(); }));
    ASSERT_TRUE(eventually([&] {
        const auto names = server->loggedIn();
        return hasName(names, kAlice.name) && hasName(names, kBob.name);
    }));
    EXPECT_TRUE(server->dropSession(kBob.name));
    EXPECT_TRUE(eventually([&] { return !hasName(server->loggedIn(), kBob.name); }));

    std::thread([&] { server->stop(); }).join();
    EXPECT_TRUE(server->loggedIn().empty());  // stopped: nothing more to ask
    EXPECT_EQ(alice.stopAndJoin().reason, supervise::EndReason::Stopped);
    EXPECT_EQ(bob.stopAndJoin().reason, supervise::EndReason::Stopped);
    std::thread([&] { server.reset(); }).join();
}

// The live page's stream crosses threads both ways: its snapshot is asked
// for on the web server's thread and taken on the chat server's, and the
// world's events are handed from the chat thread to the web thread. A
// reader on the test thread follows the stream while occupants arrive and
// move from another thread, and the server stops with the stream open.
TEST(ReferenceServerThreads, LivePageStreamFollowsTheWorldAcrossThreads) {
    parley::server::ServerOptions options;
    options.webUi = true;
    auto server = startServer(std::move(options));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server->webPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string request = "GET /world/events HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    timeval t{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);

    std::thread world([&] {
        for (int i = 0; i < 20; ++i) {
            server->withWorld([i](parley::server::chat::World& w) {
                parley::server::chat::Client* c = w.addSimulated("Walker" + std::to_string(i));
                if (c) w.enterRoom(*c, parley::server::chat::RoomKey{"http://rooms.test/hall", 1, {}}, 1);
            });
        }
    });
    std::string seen;
    char buffer[4096];
    while (seen.find("Walker19") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    world.join();
    EXPECT_NE(seen.find("text/event-stream"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"type\":\"snapshot\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("Walker19"), std::string::npos) << seen;
    std::thread([&] { server->stop(); }).join();
    ::close(fd);
}

}  // namespace
}  // namespace parleybot::e2e
