#include "listener.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace parley::server {

namespace {

// Accepting again at once would fail again at once. Compared by value, not
// through std::errc: that asks the error category, a virtual call, which a
// sanitizer build checks with a pipe it cannot open when no descriptor is
// left.
bool outOfResources(const asio::error_code& ec) {
    if (ec.category() != asio::error::get_system_category()) return false;
    const int e = ec.value();
    return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

}  // namespace

std::string endpointText(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

Listener::Listener(asio::io_context& io, std::string what, std::chrono::milliseconds pause,
                   std::size_t perTurn)
    : acceptor_(io), pauseTimer_(io), what_(std::move(what)), pause_(pause),
      perTurn_(perTurn == 0 ? 1 : perTurn) {}

void Listener::open(const std::string& address, std::uint16_t port) {
    const std::string where = endpointText(address, port);
    asio::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (ec) {
        throw std::runtime_error(what_ + ": cannot listen on " + where + ": \"" + address +
                                 "\" is not an IP address");
    }
    const asio::ip::tcp::endpoint endpoint(ip, port);
    auto fail = [&](const char* step) {
        asio::error_code ignored;
        acceptor_.close(ignored);
        throw std::runtime_error(what_ + ": cannot listen on " + where + ": " + ec.message() +
                                 " (" + step + ")");
    };
    acceptor_.open(endpoint.protocol(), ec);
    if (ec) fail("socket");
    // SO_REUSEADDR only lets a restarted server take its port back from
    // connections in TIME_WAIT; a listening socket still refuses a second.
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (ec) fail("setsockopt");
    acceptor_.bind(endpoint, ec);
    if (ec) fail("bind");
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) fail("listen");
    // accept() then reports an empty queue instead of blocking the loop.
    acceptor_.non_blocking(true, ec);
    if (ec) fail("fcntl");
    port_ = acceptor_.local_endpoint().port();
}

void Listener::start(OnAccept onAccept) {
    onAccept_ = std::move(onAccept);
    acceptQueued();
}

void Listener::close() {
    closed_ = true;
    asio::error_code ignored;
    acceptor_.close(ignored);
    pauseTimer_.cancel();
}

void Listener::awaitReadable() {
    acceptor_.async_wait(asio::socket_base::wait_read, [this](const asio::error_code& ec) {
        if (closed_ || ec == asio::error::operation_aborted) return;
        acceptQueued();
    });
}

void Listener::acceptQueued() {
    for (std::size_t taken = 0; taken < perTurn_; ++taken) {
        if (closed_) return;
        asio::error_code ec;
        asio::ip::tcp::socket sock = acceptor_.accept(ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            awaitReadable();
            return;
        }
        if (outOfResources(ec)) {
            pauseAccepting();
            return;
        }
        if (!ec) onAccept_(std::move(sock));
        // Any other failure (a peer that reset while queued) lost only that
        // connection: go on with the next.
    }
    if (closed_) return;
    // The queue may hold more: take it after the handlers already due. The
    // readiness edge was spent, so waiting on it could miss the rest.
    asio::post(acceptor_.get_executor(), [this] {
        if (!closed_) acceptQueued();
    });
}

void Listener::pauseAccepting() {
    ++pauses_;
    pauseTimer_.expires_after(pause_);
    pauseTimer_.async_wait([this](const asio::error_code& waited) {
        if (!waited && !closed_) acceptQueued();
    });
}

}  // namespace parley::server
