// The Asio platform layer: a real TCP Socket and a Host on one
// asio::io_context, for every program that runs a ParleyBot for real.
//
// Everything runs on the thread that runs the io_context; neither class
// takes locks. The control may re-enter both from inside their callbacks:
// it may Close, Connect or destroy the socket from its own onDataArrival,
// onSocketConnect or onSocketClosed, and it yields (AsioHost::yieldToHost
// polls the loop) inside onDataArrival, where a nested read completion
// delivers the next chunk. The socket keeps one inbox, appended in stream
// order; GetData hands over all of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <asio/io_context.hpp>

#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot {

class AsioSocket : public Socket {
public:
    // States between closed (0) and connected (7), as the control may see them.
    static constexpr int kResolving = 4;
    static constexpr int kConnecting = 6;

    explicit AsioSocket(asio::io_context& io);
    ~AsioSocket() override;  // closes quietly; no callback runs afterwards
    AsioSocket(const AsioSocket&) = delete;
    AsioSocket& operator=(const AsioSocket&) = delete;

    // Resolves the host name and connects, asynchronously; a Connect while
    // a connection is open or pending closes that one first.
    void Connect(const std::string& host, std::uint16_t port) override;
    // Cancels everything quietly: no callback reports this close.
    void Close() override;
    // Queued and written in order; dropped unless connected.
    void SendData(std::string_view data) override;
    std::string GetData() override;
    int State() const override { return state_; }
    std::string RemoteHost() const override { return remoteHost_; }

    // Told after the control's onSocketClosed when the peer closes, the
    // connection fails, or a connect is refused or cannot be resolved (not
    // after Close): what went wrong (asio::error::eof for a peer close).
    // It may call anything, a new Connect included.
    std::function<void(const std::error_code&)> onClosed;

private:
    struct Connection;
    void fail(const std::shared_ptr<Connection>& c, const std::error_code& ec);
    void startRead(const std::shared_ptr<Connection>& c);  // waits until readable
    void readNow(const std::shared_ptr<Connection>& c);
    void startWrite(const std::shared_ptr<Connection>& c);
    void detach();

    asio::io_context& io_;
    std::shared_ptr<Connection> conn_;
    std::string inbox_;
    std::string remoteHost_;
    int state_ = kClosed;
    std::shared_ptr<bool> alive_;  // false once destroyed (see fail)
};

class AsioHost : public Host {
public:
    explicit AsioHost(asio::io_context& io);

    // Runs the loop's ready handlers once (io_context::poll), however many
    // yields `times` stands for. Calls closer together than `minInterval`
    // return at once, so a yield per byte costs a clock read.
    void yieldToHost(std::size_t times = 1) override;
    void showMessage(std::string_view text) override;
    void diagnostic(std::string_view what) override;

    // By default a message and a diagnostic go to standard error, and a
    // message counts as dismissed at once.
    std::function<void(std::string_view)> onMessage;
    std::function<void(std::string_view)> onDiagnostic;
    std::chrono::nanoseconds minInterval{std::chrono::microseconds(50)};

    std::size_t polls() const { return polls_; }

private:
    asio::io_context& io_;
    std::chrono::steady_clock::time_point lastPoll_{};
    std::size_t polls_ = 0;
};

}  // namespace parleybot
