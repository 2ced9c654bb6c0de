// The Asio socket and host against a plain TCP peer on the same loop:
// sends in order, arrivals in stream order with no arrival inside another
// (the host's yield runs nothing), bursts larger than the shared read buffer, a
// listener that reconnects or destroys the socket from inside its callbacks,
// and TCP keepalive.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace parleybot::e2e {
namespace {

// A peer that accepts one connection, records what arrives, and can write.
class Peer {
public:
    explicit Peer(asio::io_context& io)
        : acceptor_(io, {asio::ip::make_address("127.0.0.1"), 0}), socket_(io) {
        acceptor_.async_accept(socket_, [this](const asio::error_code& ec) {
            if (!ec) {
                accepted = true;
                read();
            }
        });
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void write(std::string bytes) {
        auto keep = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(socket_, asio::buffer(*keep), [keep](auto, auto) {});
    }
    void close() { socket_.close(); }

    bool accepted = false;
    std::string received;

private:
    void read() {
        socket_.async_read_some(asio::buffer(buf_), [this](const asio::error_code& ec,
                                                           std::size_t n) {
            if (ec) return;
            received.append(buf_.data(), n);
            read();
        });
    }
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::socket socket_;
    std::array<char, 4096> buf_{};
};

struct Listener : SocketListener {
    std::function<void()> connected, closed;
    std::function<void(std::string_view)> arrived;
    void onSocketConnect() override {
        if (connected) connected();
    }
    void onSocketData(std::string_view bytes) override {
        if (arrived) arrived(bytes);
    }
    void onSocketClosed() override {
        if (closed) closed();
    }
};

class AsioPlatform : public ::testing::Test {
protected:
    Loop loop;
    Peer peer{loop.io};
    Listener listener;
    std::unique_ptr<AsioSocket> socket = std::make_unique<AsioSocket>(loop.io);
    AsioHost host{loop.io};
    bool connected = false;

    void SetUp() override {
        detail::SocketAccess::attach(*socket, &listener);
        listener.connected = [this] { connected = true; };
        socket->Connect("127.0.0.1", peer.port());
        EXPECT_NE(socket->State(), Socket::kClosed);
        EXPECT_NE(socket->State(), Socket::kConnected);
        ASSERT_TRUE(loop.runUntil([&] { return connected && peer.accepted; }));
        EXPECT_EQ(socket->State(), Socket::kConnected);
        EXPECT_EQ(socket->RemoteHost(), "127.0.0.1");
    }
};

int socketOption(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

TEST_F(AsioPlatform, TcpKeepAliveIsOnByDefaultAndFollowsItsOptions) {
    const int fd = socket->nativeHandle();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 5);

    struct Case {
        TcpKeepAlive keepAlive;
        int on, idle;
    } cases[] = {
        {{false, std::chrono::seconds(60), std::chrono::seconds(10), 5}, 0, -2},
        {{true, std::chrono::seconds(15), std::chrono::seconds(3), 2}, 1, 15},
    };
    for (const auto& c : cases) {
        Peer other(loop.io);
        AsioSocket s(loop.io, {std::nullopt, c.keepAlive});
        Listener l;
        bool up = false;
        l.connected = [&] { up = true; };
        detail::SocketAccess::attach(s, &l);
        s.Connect("127.0.0.1", other.port());
        ASSERT_TRUE(loop.runUntil([&] { return up; }));
        EXPECT_EQ(socketOption(s.nativeHandle(), SOL_SOCKET, SO_KEEPALIVE), c.on);
        if (c.idle > 0) {
            EXPECT_EQ(socketOption(s.nativeHandle(), IPPROTO_TCP, TCP_KEEPIDLE), c.idle);
        }
    }
    socket->Close();
    EXPECT_EQ(socket->nativeHandle(), -1);
}

TEST_F(AsioPlatform, SendsArriveInOrder) {
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        std::string piece = std::to_string(i) + ",";
        socket->SendData(piece);
        expected += piece;
    }
    socket->SendData(std::string(300000, 'z'));
    expected += std::string(300000, 'z');
    EXPECT_TRUE(loop.runUntil([&] { return peer.received.size() == expected.size(); }));
    EXPECT_EQ(peer.received, expected);
}

// The control yields inside an arrival (a long unit, a frame sent): our host
// runs nothing there, so no arrival ever runs inside another, and the
// chunks come in stream order all the same.
TEST_F(AsioPlatform, AYieldInsideAnArrivalRunsNoOtherArrival) {
    std::string got;
    int depth = 0, deepest = 0;
    listener.arrived = [&](std::string_view bytes) {
        ++depth;
        deepest = std::max(deepest, depth);
        got += bytes;
        host.yieldToHost(1000);  // as the control does for a long unit
        --depth;
    };
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        std::string chunk = std::string(1000, static_cast<char>('a' + i % 26));
        peer.write(chunk);
        expected += chunk;
    }
    EXPECT_TRUE(loop.runUntil([&] { return got.size() == expected.size(); }));
    EXPECT_EQ(got, expected);
    EXPECT_GE(host.yields(), 1000u);
    EXPECT_EQ(deepest, 1) << "an arrival ran inside a yield";
}

// Connections own no read buffer: the sockets of one loop read through the
// thread's one buffer. A burst many times its size arrives whole (bytes that
// wait in the kernel make no new readiness edge), and two sockets reading
// at once each get exactly their own peer's bytes.
TEST_F(AsioPlatform, BurstsLargerThanTheSharedReadBufferArriveWholeOnEachSocket) {
    Peer otherPeer{loop.io};
    Listener otherListener;
    AsioSocket other(loop.io);
    detail::SocketAccess::attach(other, &otherListener);
    bool otherConnected = false;
    otherListener.connected = [&] { otherConnected = true; };
    other.Connect("127.0.0.1", otherPeer.port());
    ASSERT_TRUE(loop.runUntil([&] { return otherConnected && otherPeer.accepted; }));

    std::string got, otherGot;
    listener.arrived = [&](std::string_view bytes) { got += bytes; };
    otherListener.arrived = [&](std::string_view bytes) { otherGot += bytes; };
    std::string burst, otherBurst;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) burst += static_cast<char>('a' + i % 23);
    for (int i = 0; i < 200 * 1024 + 7; ++i) otherBurst += static_cast<char>('A' + i % 19);
    peer.write(burst);
    otherPeer.write(otherBurst);
    EXPECT_TRUE(loop.runUntil(
        [&] { return got.size() >= burst.size() && otherGot.size() >= otherBurst.size(); }, 20s));
    EXPECT_TRUE(got == burst) << got.size() << " bytes";
    EXPECT_TRUE(otherGot == otherBurst) << otherGot.size() << " bytes";
}

// A peer that speaks first (as the chat server does, with its key) may get
// its bytes in before the loop has seen the connect complete; the loop then
// hears of the connect and of the bytes in one readiness report, and the
// socket must still read them rather than wait for a second report that
// never comes. The peer here runs on its own thread while the loop stands
// still between the connect and its completion.
TEST(AsioSocketGreeting, BytesThatArriveWithTheConnectAreRead) {
    Loop loop;
    asio::io_context peerIo;
    asio::ip::tcp::acceptor acceptor(peerIo, {asio::ip::make_address("127.0.0.1"), 0});
    std::promise<void> spoke, done;
    std::thread peer([&] {
        asio::ip::tcp::socket s(peerIo);
        acceptor.accept(s);
        asio::write(s, asio::buffer(std::string("greeting")));
        spoke.set_value();
        done.get_future().wait();
    });
    Listener listener;
    AsioSocket socket(loop.io);
    detail::SocketAccess::attach(socket, &listener);
    std::string got;
    bool connected = false;
    listener.connected = [&] { connected = true; };
    listener.arrived = [&](std::string_view bytes) { got += bytes; };
    socket.Connect("127.0.0.1", acceptor.local_endpoint().port());
    const bool connecting = loop.runUntil([&] { return socket.State() == AsioSocket::kConnecting; });
    spoke.get_future().wait();
    std::this_thread::sleep_for(50ms);  // the greeting lands before the loop looks again
    EXPECT_TRUE(connecting);
    EXPECT_TRUE(loop.runUntil([&] { return got == "greeting"; }, 3s)) << "got \"" << got << "\"";
    EXPECT_TRUE(connected);
    done.set_value();
    peer.join();
}

TEST_F(AsioPlatform, PeerCloseIsReportedOnceToListenerAndHostProgram) {
    int closes = 0;
    std::vector<std::error_code> reports;
    listener.closed = [&] { ++closes; };
    socket->onClosed = [&](const std::error_code& ec) { reports.push_back(ec); };
    peer.close();
    ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }));
    loop.runFor(20ms);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(socket->State(), Socket::kClosed);
    socket->SendData("dropped");  // not connected: nothing happens
}

TEST_F(AsioPlatform, CloseIsQuietAndDropsWhatWasReceived) {
    int reports = 0;
    std::string got;
    listener.closed = [&] { ++reports; };
    listener.arrived = [&](std::string_view bytes) { got += bytes; };
    socket->onClosed = [&](const std::error_code&) { ++reports; };
    peer.write("late bytes");
    socket->Close();
    EXPECT_EQ(socket->State(), Socket::kClosed);
    loop.runFor(30ms);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(got, "");
}

TEST_F(AsioPlatform, ListenerMayDestroyTheSocketInsideItsArrival) {
    bool destroyed = false;
    listener.arrived = [&](std::string_view) {
        socket.reset();
        destroyed = true;
    };
    peer.write("one");
    peer.write("two");
    ASSERT_TRUE(loop.runUntil([&] { return destroyed; }));
    loop.runFor(20ms);  // nothing touches the socket that is gone
}

TEST_F(AsioPlatform, ListenerMayReconnectInsideItsCloseReport) {
    Peer second(loop.io);
    bool reconnected = false;
    listener.closed = [&] { socket->Connect("127.0.0.1", second.port()); };
    listener.connected = [&] { reconnected = true; };
    peer.close();
    ASSERT_TRUE(loop.runUntil([&] { return reconnected && second.accepted; }));
    socket->SendData("hello again");
    EXPECT_TRUE(loop.runUntil([&] { return second.received == "hello again"; }));
}

TEST_F(AsioPlatform, ConnectWhileOpenClosesTheOldConnectionFirst) {
    Peer second(loop.io);
    int reports = 0;
    listener.closed = [&] { ++reports; };
    connected = false;
    socket->Connect("localhost", second.port());
    EXPECT_EQ(socket->RemoteHost(), "localhost");
    ASSERT_TRUE(loop.runUntil([&] { return connected && second.accepted; }));
    EXPECT_EQ(reports, 0);
}

// A yield runs nothing, ready work or not; it only counts, and the loop
// stays runnable.
TEST(AsioHostLoop, AYieldRunsNothingAndCounts) {
    asio::io_context io;
    AsioHost host(io);
    bool ran = false;
    asio::post(io, [&] { ran = true; });
    host.yieldToHost(5);
    host.yieldToHost();
    EXPECT_FALSE(ran) << "the yield ran the loop";
    EXPECT_EQ(host.yields(), 6u);
    io.run();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace parleybot::e2e
