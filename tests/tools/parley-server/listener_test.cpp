// The listener takes the connects queued at its socket in one turn of the
// loop, up to its bound per turn, with the handlers already due between
// two turns: a flood of connects neither overflows the kernel's queue
// while the loop runs one handler per accept nor starves the sessions.
// Real TCP on loopback; the clients connect before the loop runs, so their
// connects wait in the listening socket's queue.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "listener.h"

namespace parley::server {
namespace {

using namespace std::chrono_literals;

// The listening socket on `port` in this process (the listener keeps its
// socket to itself).
int listeningSocketOn(std::uint16_t port) {
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in at{};
        socklen_t size = sizeof at;
        int listening = 0;
        socklen_t flagSize = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0 || at.sin_family != AF_INET ||
            ntohs(at.sin_port) != port)
            continue;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 && listening) return fd;
    }
    return -1;
}

// Connections waiting in a listening socket's queue (Linux reports it in
// TCP_INFO's unacked count for a listening socket).
unsigned queuedAt(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_unacked;
}

struct DrainCase {
    const char* name;
    std::size_t connects;
    std::size_t perTurn;
    std::vector<std::size_t> acceptedByTurn;  // the running count at the end of each turn
};

class ListenerDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(ListenerDrain, TakesTheQueuedConnectsABoundPerTurn) {
    const DrainCase& c = GetParam();
    asio::io_context io;
    Listener listener(io, "test server", 100ms, c.perTurn);
    listener.open("127.0.0.1", 0);

    asio::io_context clientIo;
    std::vector<asio::ip::tcp::socket> clients;
    const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), listener.port());
    for (std::size_t i = 0; i < c.connects; ++i) {
        clients.emplace_back(clientIo).connect(to);
    }
    // A connect returns once its handshake is done; the server's side of
    // it joins the queue as the last ACK is taken in.
    const int fd = listeningSocketOn(listener.port());
    ASSERT_GE(fd, 0);
    const auto queuedBy = std::chrono::steady_clock::now() + 20s;
    while (queuedAt(fd) < c.connects && std::chrono::steady_clock::now() < queuedBy) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(queuedAt(fd), c.connects);

    std::size_t accepted = 0;
    std::vector<std::size_t> turns;
    bool markerPending = false;
    std::vector<asio::ip::tcp::socket> sessions;
    listener.start([&](asio::ip::tcp::socket sock) {
        sessions.push_back(std::move(sock));
        ++accepted;
        // A handler due from this accept on runs once the turn is over.
        if (markerPending) return;
        markerPending = true;
        asio::post(io, [&] {
            markerPending = false;
            turns.push_back(accepted);
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (accepted < c.connects && std::chrono::steady_clock::now() < deadline) io.run_one_for(100ms);
    io.poll();
    EXPECT_EQ(accepted, c.connects);
    EXPECT_EQ(turns, c.acceptedByTurn);
    listener.close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerDrain,
    ::testing::Values(DrainCase{"AShortQueueInOneTurn", 40, 256, {40}},
                      DrainCase{"ALongQueueABoundAtATime", 40, 16, {16, 32, 40}},
                      DrainCase{"OneAtATimeWhenTheBoundIsOne", 3, 1, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parley::server
