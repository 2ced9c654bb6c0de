// The chat server's edge: a Listener and one thin session per TCP
// connection. A session cuts its bytes into units (Framer), hands them to
// the World, and writes what the World queued, in order. Everything runs on
// the one io_context thread that owns the World.
//
// What an idle connection costs is kept small: a session waits for its
// socket to become readable and only then reads, into one buffer the server
// shares (one thread reads at a time); its framer and write queue hold
// bytes only while there are some. A connection that has not completed its
// login within `loginTimeout` is closed; until then it is held to the
// limits of chat/pre_login.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio.hpp>

#include "accounts.h"
#include "heap_return.h"
#include "chat/chat_counters.h"
#include "chat/pre_login.h"
#include "chat/write_hold.h"
#include "chat/world.h"
#include "listener.h"

namespace parley::server::chat {

struct ChatOptions {
    WorldOptions world;
    std::chrono::milliseconds crowdInterval{4000};
    std::size_t maxPendingWrite = 16u << 20;  // a client that reads nothing is dropped
    std::chrono::milliseconds loginTimeout{30000};  // from accept to a completed login
    PreLoginLimits preLogin;
    WriteHold writeHold;
    // How long accepting pauses when the process is out of descriptors.
    std::chrono::milliseconds acceptPause{100};
};

class ChatServer {
public:
    ChatServer(asio::io_context& io, AccountStore& accounts, ChatOptions options);
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Binds and listens (throws std::runtime_error naming the address and
    // port when it cannot), then accepts on the io_context. Call before the
    // io_context runs.
    void start(const std::string& bindAddress, std::uint16_t port);
    // On the io thread: closes the acceptor and every session.
    void stop();
    std::uint16_t port() const { return listener_.port(); }

    // On the io thread only.
    World& world() { return world_; }
    // Carries the World's queued frames and closes to the sessions.
    void flush();
    // Closes a logged-in client's session as if the network dropped it.
    bool drop(std::string_view name);
    // On the io thread only: what it has counted, and the sessions it holds.
    const ChatCounters& counters() const { return counters_; }
    std::size_t sessions() const { return sessions_.size(); }

private:
    struct Session;
    void open(asio::ip::tcp::socket sock);
    void read(const std::shared_ptr<Session>& s);
    void onReadable(const std::shared_ptr<Session>& s);
    // A session whose login has completed leaves the pre-login limits.
    void noteLogin(const std::shared_ptr<Session>& s);
    // After a read, a session not logged in has its bytes counted, which
    // may close the oldest holders. False when `s` itself was closed.
    bool accountPreLogin(const std::shared_ptr<Session>& s);
    // Puts the session in the next write turn unless it is in it or writing.
    void queueWrite(const std::shared_ptr<Session>& s);
    void writeTurn();
    void write(const std::shared_ptr<Session>& s);
    void end(std::shared_ptr<Session> s);  // by value: it erases the map entry
    void scheduleTick();

    asio::io_context& io_;
    Listener listener_;
    asio::steady_timer timer_;
    ChatOptions options_;
    World world_;
    PreLogin preLogin_;
    std::unordered_map<ClientId, std::shared_ptr<Session>> sessions_;
    std::vector<std::shared_ptr<Session>> awaitingWrite_;  // for the next write turn
    bool writeTurnPosted_ = false;
    asio::steady_timer writeHoldTimer_;  // the next write turn, when output is held
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the write turn's check
    std::vector<char> readBuffer_;  // shared by every session
    HeapReturn heapReturn_;
    ChatCounters counters_;
    bool stopped_ = false;
};

}  // namespace parley::server::chat
