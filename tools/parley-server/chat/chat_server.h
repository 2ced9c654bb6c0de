// The chat server's edge: an Asio acceptor and one thin session per TCP
// connection. A session cuts its bytes into units (Framer), hands them to
// the World, and writes what the World queued, in order. Everything runs on
// the one io_context thread that owns the World.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <asio.hpp>

#include "accounts.h"
#include "chat/world.h"

namespace parley::server::chat {

struct ChatOptions {
    WorldOptions world;
    std::chrono::milliseconds crowdInterval{4000};
    std::size_t maxPendingWrite = 16u << 20;  // a client that reads nothing is dropped
};

class ChatServer {
public:
    ChatServer(asio::io_context& io, AccountStore& accounts, ChatOptions options);
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Binds and listens (throws std::system_error when it cannot), then
    // accepts on the io_context. Call before the io_context runs.
    void start(const std::string& bindAddress, std::uint16_t port);
    // On the io thread: closes the acceptor and every session.
    void stop();
    std::uint16_t port() const { return port_; }

    // On the io thread only.
    World& world() { return world_; }
    // Carries the World's queued frames and closes to the sessions.
    void flush();
    // Closes a logged-in client's session as if the network dropped it.
    bool drop(std::string_view name);

private:
    struct Session;
    void accept();
    void read(const std::shared_ptr<Session>& s);
    void write(const std::shared_ptr<Session>& s);
    void end(std::shared_ptr<Session> s);  // by value: it erases the map entry
    void scheduleTick();

    asio::io_context& io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer timer_;
    ChatOptions options_;
    World world_;
    std::map<ClientId, std::shared_ptr<Session>> sessions_;
    std::uint16_t port_ = 0;
    bool stopped_ = false;
};

}  // namespace parley::server::chat
