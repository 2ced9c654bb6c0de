// The parley-server program from the outside: what it says and how it exits
// on bad arguments and on addresses it cannot bind, and how it behaves with
// its open-file limit reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "e2e_support.h"
#include "server_process.h"

namespace parleybot::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string says;  // a text stderr holds
};

void expectExit(const ExitCase& c) {
    SCOPED_TRACE(c.name);
    ServerProcess server(c.args);
    const auto code = server.exitCode();
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, c.exitCode);
    const std::string err = server.errors();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
}

TEST(ParleyServerProgram, BadArgumentsExit2SayingWhatIsWrong) {
    const std::string accounts = ::testing::TempDir() + "parley_server_accounts.txt";
    {
        std::ofstream out(accounts);
        out << "# accounts\nalice:wonderland\n  bob:builder\n";
    }
    const ExitCase cases[] = {
        {"account without a colon", {"--port", "0", "--account", "nocolon"}, 2, "no colon"},
        {"account without a name", {"--port", "0", "--account", ":secret"}, 2,
         "no name before the colon"},
        {"account name with a leading space", {"--port", "0", "--account", " bob:pw"}, 2,
         "space at its start or end"},
        {"accounts file line with a leading space", {"--port", "0", "--accounts", accounts}, 2,
         "line 3"},
        {"bind to an empty name", {"--port", "0", "--bind", ""}, 2,
         "is not an IP address"},
        {"port not a number", {"--port", "abc"}, 2, "--port"},
        {"port missing", {}, 2, "--port"},
        {"unknown flag", {"--port", "0", "--nosuch"}, 2, "--nosuch"},
        {"login timeout out of range", {"--port", "0", "--login-timeout", "0"}, 2,
         "--login-timeout"},
    };
    for (const ExitCase& c : cases) expectExit(c);
    std::remove(accounts.c_str());
}

TEST(ParleyServerProgram, BindFailuresExit1NamingTheAddressAndPort) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string port = std::to_string(taken.local_endpoint().port());
    const ExitCase cases[] = {
        {"chat port taken", {"--port", port}, 1, "chat server: cannot listen on 127.0.0.1:" + port},
        {"web port taken", {"--port", "0", "--web-port", port}, 1,
         "web server: cannot listen on 127.0.0.1:" + port},
        // A documentation address no interface of this machine has.
        {"address not on this machine", {"--port", "0", "--bind", "192.0.2.1"}, 1,
         "cannot listen on 192.0.2.1:0"},
    };
    for (const ExitCase& c : cases) expectExit(c);
}

TEST(ParleyServerProgram, BindsToAHostNameThatResolves) {
    ServerProcess server({"--port", "0", "--bind", "localhost"});
    ASSERT_TRUE(server.waitListening()) << server.errors(1s);
    EXPECT_NE(server.chatPort(), 0);
}

// A raw connection to the chat server that never logs in.
class Idler {
public:
    explicit Idler(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Idler() { ::close(fd_); }
    Idler(const Idler&) = delete;
    Idler& operator=(const Idler&) = delete;

    bool connected() const { return connected_; }
    // Reads what has arrived: the server's greeting (kind 129, 9 bytes) and
    // its close.
    void poll() {
        pollfd p{fd_, POLLIN, 0};
        while (!closed && ::poll(&p, 1, 0) > 0) {
            char buf[64];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
            } else {
                received += static_cast<std::size_t>(n);
            }
        }
    }
    bool greeted() const { return received >= 9; }
    std::size_t received = 0;
    bool closed = false;

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Nobody reading its output is no reason to stop: with its stdout a pipe
// whose reader has gone it still serves, and stops cleanly on SIGINT,
// instead of dying of SIGPIPE at its "stopping" line.
TEST(ParleyServerProgram, WithNobodyReadingItsOutputItServesAndStopsCleanly) {
    ServerProcess server({"--port", "0", "--account", std::string(kAlice.name) + ":" + kAlice.password});
    ASSERT_TRUE(server.waitListening()) << server.errors(1s);
    server.closeStdout();
    Loop loop;
    TestBot alice(loop);
    EXPECT_TRUE(alice.loginAccount(server.chatPort(), kAlice));
    server.interrupt();
    EXPECT_EQ(server.exitCode(), 0);
}

TEST(ParleyServerProgram, AtItsOpenFileLimitItIdlesServesAndResumes) {
    // Room for the server's own descriptors and some 20 connections.
    ServerProcess server(
        {"--port", "0", "--login-timeout", "1", "--login-connections-per-address", "100", "--account",
         std::string(kAlice.name) + ":" + kAlice.password},
        40);
    ASSERT_TRUE(server.waitListening()) << server.errors(1s);
    Loop loop;
    TestBot alice(loop);
    ASSERT_TRUE(alice.loginAccount(server.chatPort(), kAlice));

    // More connections than it has descriptors for: the rest wait in its
    // backlog.
    constexpr int kIdlers = 50;
    std::vector<std::unique_ptr<Idler>> idlers;
    for (int i = 0; i < kIdlers; ++i) {
        idlers.push_back(std::make_unique<Idler>(server.chatPort()));
        ASSERT_TRUE(idlers.back()->connected());
    }
    auto count = [&](auto&& holds) {
        int n = 0;
        for (auto& i : idlers) {
            i->poll();
            if (holds(*i)) ++n;
        }
        return n;
    };
    loop.runFor(300ms);
    const int greetedFirst = count([](const Idler& i) { return i.greeted(); });
    EXPECT_GT(greetedFirst, 0);
    EXPECT_LT(greetedFirst, kIdlers) << "the limit was not reached";

    // At the limit it does not spin on accept(), and a logged-in client is
    // still served.
    const double cpuBefore = server.cpuSeconds();
    alice.bot.rmgotoURL("http://rooms.test/limit", 1, false);
    EXPECT_TRUE(alice.waitFor(DispatchId::roomChange, 1, 2s));
    loop.runFor(1s);
    const double cpu = server.cpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, 0.3) << "CPU seconds used in about 1 s at the open-file limit";

    // Connections that do not log in are closed after the login timeout,
    // which frees descriptors; accepting resumes and greets the ones that
    // waited, which are closed in their turn.
    const bool allDone = loop.runUntil(
        [&] { return count([](const Idler& i) { return i.greeted() && i.closed; }) == kIdlers; },
        8s);
    EXPECT_TRUE(allDone) << count([](const Idler& i) { return i.greeted(); }) << " of "
                         << kIdlers << " greeted, "
                         << count([](const Idler& i) { return i.closed; }) << " closed";
    EXPECT_TRUE(alice.bot.Connected()) << "a logged-in client is not timed out";
}

}  // namespace
}  // namespace parleybot::e2e
