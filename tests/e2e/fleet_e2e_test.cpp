// `parleybot fleet` from the outside: a couple of hundred guest bots against
// a reference server in this process and against the one it embeds, every
// bot logged in and every talk counted where it was heard; bots that cannot
// connect counted with their reason; too few open files refused before any
// connect; connects the server has not answered kept within their bound.
// Counts are asserted, never times.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

#ifdef PARLEYBOT_CLI_PATH
constexpr const char* kCli = PARLEYBOT_CLI_PATH;
#else
constexpr const char* kCli = nullptr;
#endif

struct FleetRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
    bool has(const std::string& line) const { return output.find(line + "\n") != std::string::npos; }
};

// Runs `parleybot fleet ARGS` (bounded by `timeout`) through bash, which
// may set limits first with `prefix`. Every argument is the test's own.
FleetRun fleet(const std::string& args, const std::string& prefix = "") {
    const std::string command = "bash -c '" + prefix + "exec timeout 120 " + kCli + " fleet " +
                                args + "' 2>&1";
    FleetRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(FleetE2E, EveryBotLogsInAndEveryTalkIsHeardByEveryOtherBotOfItsRoom) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    parley::server::ServerOptions options;
    options.preLogin.perAddress = 200;  // every bot comes from 127.0.0.1
    auto server = startServer(std::move(options));
    const FleetRun run = fleet("--server 127.0.0.1:" + std::to_string(server->chatPort()) +
                          " --count 200 --rooms 4 --talk --in-flight 32");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.has("bots logged in: 200 of 200")) << run.output;
    EXPECT_TRUE(run.has("bots in their rooms: 200 of 200")) << run.output;
    EXPECT_TRUE(run.has("talks sent: 200")) << run.output;
    // Four rooms of 50: each talk reaches the 49 others.
    EXPECT_TRUE(run.has("talks delivered: 9800 of 9800 (each talk to every other bot in its room)"))
        << run.output;
    EXPECT_TRUE(run.has("failed bots: 0")) << run.output;
}

TEST(FleetE2E, TheEmbeddedServerTakesUnevenRooms) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    const FleetRun run = fleet("--embedded --count 200 --rooms 3 --talk");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.has("bots logged in: 200 of 200")) << run.output;
    // Rooms of 67, 67 and 66: 2 x 67 x 66 + 66 x 65.
    EXPECT_TRUE(run.has("talks delivered: 13134 of 13134 (each talk to every other bot in its room)"))
        << run.output;
}

TEST(FleetE2E, BotsThatCannotConnectAreCountedWithTheirReason) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    std::uint16_t closedPort = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        closedPort = probe.local_endpoint().port();
    }  // nothing listens there any more
    const FleetRun run = fleet("--server 127.0.0.1:" + std::to_string(closedPort) + " --count 5 --timeout 10");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.has("bots logged in: 0 of 5")) << run.output;
    EXPECT_TRUE(run.has("failed bots: 5")) << run.output;
    EXPECT_NE(run.output.find("5 x connection failed: Connection refused: fleet0 fleet1 fleet2 fleet3 fleet4"),
              std::string::npos)
        << run.output;
}

TEST(FleetE2E, TooFewOpenFilesEndTheRunBeforeAnyConnect) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    auto server = startServer();
    const FleetRun run = fleet("--server 127.0.0.1:" + std::to_string(server->chatPort()) + " --count 200",
                          "ulimit -n 100 && ");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("200 bots need 264 open files, but the limit is 100 (hard limit 100)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("bots logged in"), std::string::npos) << run.output;
    EXPECT_TRUE(server->loggedIn().empty());
}

// Connections waiting in a listening socket's queue (Linux reports it in
// TCP_INFO's unacked count for a listening socket).
std::size_t queuedAt(int listening) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_unacked;
}

// A server that takes every connect and never says a word: each connect of
// the fleet stays unanswered until the server closes it. It closes them
// once they stop coming, so the next bots start.
TEST(FleetE2E, ConnectsTheServerHasNotAnsweredStayWithinTheirBound) {
    if (!kCli) GTEST_SKIP() << "the parleybot program is not built";
    using namespace std::chrono_literals;
    constexpr std::size_t kBots = 12;
    constexpr std::size_t kBound = 4;
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
    silent.non_blocking(true);
    auto run = std::async(std::launch::async, [port = silent.local_endpoint().port()] {
        return fleet("--server 127.0.0.1:" + std::to_string(port) + " --count " + std::to_string(kBots) +
                     " --ungreeted " + std::to_string(kBound) + " --timeout 60");
    });
    std::vector<asio::ip::tcp::socket> open;
    std::size_t accepted = 0;
    std::size_t most = 0;  // open and queued connects at once, at most
    const auto takeWaiting = [&] {
        for (asio::error_code ec;;) {
            asio::ip::tcp::socket s = silent.accept(ec);
            if (ec) break;
            open.push_back(std::move(s));
            ++accepted;
        }
        most = std::max(most, open.size() + queuedAt(silent.native_handle()));
    };
    const auto giveUpAt = std::chrono::steady_clock::now() + 90s;
    while (accepted < kBots && std::chrono::steady_clock::now() < giveUpAt) {
        takeWaiting();
        if (open.size() >= kBound) {
            // A fleet past its bound would connect more meanwhile.
            std::this_thread::sleep_for(200ms);
            takeWaiting();
            open.clear();  // closed by the server: those bots fail
        }
        std::this_thread::sleep_for(2ms);
    }
    open.clear();
    const FleetRun result = run.get();
    EXPECT_EQ(accepted, kBots) << result.output;
    EXPECT_EQ(most, kBound) << result.output;
    EXPECT_TRUE(result.has("failed bots: 12")) << result.output;
}

}  // namespace
}  // namespace parleybot::e2e
