// A listening TCP socket on an io_context that hands each accepted
// connection on, for the chat and the account web server alike.
//
// - Binding names what could not be bound: "chat server: cannot listen on
//   127.0.0.1:5000: Address already in use". No SO_REUSEPORT, so a port that
//   another server holds is refused, never shared.
// - When the process is out of descriptors (EMFILE, ENFILE) or the kernel out
//   of buffers, accept() fails at once for as long as a connection waits:
//   accepting then pauses for `pause` and resumes, so the server does not
//   spin; the waiting connections are accepted once descriptors are free.
// - Each readiness of the listening socket drains its queue: accept() runs
//   until it would block, so a flood of connects does not overflow the
//   kernel's backlog while the loop runs one handler per accept. At most
//   `perTurn` are taken before the rest is posted behind the handlers
//   already due, so a flood cannot starve the open sessions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <asio.hpp>

namespace parley::server {

class Listener {
public:
    using OnAccept = std::function<void(asio::ip::tcp::socket)>;

    // `what` starts every error message ("chat server", "web server").
    Listener(asio::io_context& io, std::string what,
             std::chrono::milliseconds pause = std::chrono::milliseconds(100),
             std::size_t perTurn = kAcceptsPerTurn);

    static constexpr std::size_t kAcceptsPerTurn = 256;

    // Binds and listens on address:port (0: any free port). Throws
    // std::runtime_error naming the address and port when it cannot.
    void open(const std::string& address, std::uint16_t port);
    // Accepts until close(), on the io_context's thread.
    void start(OnAccept onAccept);
    void close();
    std::uint16_t port() const { return port_; }
    // How often accepting has paused for want of descriptors.
    std::uint64_t pauses() const { return pauses_; }

private:
    void awaitReadable();
    void acceptQueued();
    void pauseAccepting();

    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer pauseTimer_;
    std::string what_;
    std::chrono::milliseconds pause_;
    std::size_t perTurn_;
    OnAccept onAccept_;
    std::uint16_t port_ = 0;
    std::uint64_t pauses_ = 0;
    bool closed_ = false;
};

// "127.0.0.1:5000", "[::1]:5000".
std::string endpointText(const std::string& address, std::uint16_t port);

}  // namespace parley::server
