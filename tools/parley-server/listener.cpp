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

Listener::Listener(asio::io_context& io, std::string what, std::chrono::milliseconds pause)
    : acceptor_(io), pauseTimer_(io), what_(std::move(what)), pause_(pause) {}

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
    port_ = acceptor_.local_endpoint().port();
}

void Listener::start(OnAccept onAccept) {
    onAccept_ = std::move(onAccept);
    accept();
}

void Listener::close() {
    closed_ = true;
    asio::error_code ignored;
    acceptor_.close(ignored);
    pauseTimer_.cancel();
}

void Listener::accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket sock) {
        if (closed_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            onAccept_(std::move(sock));
        } else if (outOfResources(ec)) {
            ++pauses_;
            pauseTimer_.expires_after(pause_);
            pauseTimer_.async_wait([this](const asio::error_code& waited) {
                if (!waited && !closed_) accept();
            });
            return;
        }
        accept();
    });
}

}  // namespace parley::server
