// The Asio socket. Each Connect makes a fresh Connection that its pending
// handlers share; Close, a new Connect and the destructor detach it (its
// owner becomes null), so a handler that completes later, even after the
// socket itself is gone, finds no owner and does nothing. Whatever the
// control does from inside a callback (Close, Connect, destroying us) is
// therefore safe: after a callback returns, a handler touches `this` only
// when its Connection is still attached, and the close report checks a
// liveness token first.
//
// Reading: a connection owns no read buffer. It waits until its socket is
// readable, then reads (without blocking) into the one buffer of the thread
// that runs the loop and appends what came to the inbox at once, before any
// callback, so every socket of a loop shares that buffer and an idle
// connection holds only what it has received. A read that fills the buffer
// is followed by another at once rather than by a wait: the loop watches for
// readiness by edges, and bytes already waiting make no new edge.
#include <deque>
#include <memory>

#include <asio.hpp>

#include "parleybot/asio.h"

namespace parleybot {

struct AsioSocket::Connection {
    Connection(asio::io_context& io, AsioSocket* o) : socket(io), resolver(io), owner(o) {}

    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    AsioSocket* owner;                      // null once detached
    std::deque<std::string> queue;          // the front is being written
    bool writing = false;
};

namespace {
// Set false when the socket is destroyed: lets a close report find out
// whether the control destroyed us in its onSocketClosed.
using Alive = std::shared_ptr<bool>;

constexpr std::size_t kReadChunk = 64 * 1024;

// The read buffer of the calling thread, made on its first read.
char* threadReadBuffer() {
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer = std::make_unique<char[]>(kReadChunk);
    return buffer.get();
}
}  // namespace

AsioSocket::AsioSocket(asio::io_context& io) : io_(io), alive_(std::make_shared<bool>(true)) {}

AsioSocket::~AsioSocket() {
    *alive_ = false;
    detach();
}

void AsioSocket::detach() {
    if (!conn_) return;
    conn_->owner = nullptr;
    asio::error_code ignored;
    conn_->resolver.cancel();
    conn_->socket.close(ignored);
    conn_.reset();
}

void AsioSocket::Connect(const std::string& host, std::uint16_t port) {
    detach();
    inbox_.clear();
    remoteHost_ = host;
    state_ = kResolving;
    auto c = std::make_shared<Connection>(io_, this);
    conn_ = c;
    c->resolver.async_resolve(
        host, std::to_string(port),
        [c](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
            if (!c->owner) return;
            if (ec) {
                c->owner->fail(c, ec);
                return;
            }
            c->owner->state_ = kConnecting;
            asio::async_connect(
                c->socket, results, [c](const asio::error_code& ec2, const asio::ip::tcp::endpoint&) {
                    AsioSocket* self = c->owner;
                    if (!self) return;
                    if (ec2) {
                        self->fail(c, ec2);
                        return;
                    }
                    asio::error_code ignored;
                    c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                    c->socket.non_blocking(true, ignored);
                    self->state_ = kConnected;
                    self->startRead(c);
                    if (SocketListener* l = self->listener()) l->onSocketConnect();
                });
        });
}

void AsioSocket::startRead(const std::shared_ptr<Connection>& c) {
    c->socket.async_wait(asio::socket_base::wait_read, [c](const asio::error_code& ec) {
        AsioSocket* self = c->owner;
        if (!self) return;
        if (ec) {
            self->fail(c, ec);
            return;
        }
        self->readNow(c);
    });
}

void AsioSocket::readNow(const std::shared_ptr<Connection>& c) {
    char* buffer = threadReadBuffer();
    asio::error_code ec;
    const std::size_t n = c->socket.read_some(asio::buffer(buffer, kReadChunk), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        startRead(c);
        return;
    }
    if (ec) {
        fail(c, ec);
        return;
    }
    inbox_.append(buffer, n);
    // Reading goes on at once: a yield inside the arrival handler may
    // deliver the next chunk, which lands behind this one in the inbox.
    if (n == kReadChunk) {
        asio::post(io_, [c] {
            if (AsioSocket* self = c->owner) self->readNow(c);
        });
    } else {
        startRead(c);
    }
    if (SocketListener* l = listener()) l->onDataArrival();
}

void AsioSocket::SendData(std::string_view data) {
    if (state_ != kConnected || !conn_ || data.empty()) return;
    conn_->queue.emplace_back(data);
    if (!conn_->writing) {
        conn_->writing = true;
        startWrite(conn_);
    }
}

void AsioSocket::startWrite(const std::shared_ptr<Connection>& c) {
    asio::async_write(c->socket, asio::buffer(c->queue.front()),
                      [c](const asio::error_code& ec, std::size_t) {
                          AsioSocket* self = c->owner;
                          if (!self) return;
                          if (ec) {
                              self->fail(c, ec);
                              return;
                          }
                          c->queue.pop_front();
                          if (c->queue.empty()) {
                              c->writing = false;
                          } else {
                              self->startWrite(c);
                          }
                      });
}

std::string AsioSocket::GetData() {
    std::string out;
    out.swap(inbox_);
    return out;
}

void AsioSocket::Close() {
    detach();
    inbox_.clear();
    state_ = kClosed;
}

void AsioSocket::fail(const std::shared_ptr<Connection>& c, const std::error_code& ec) {
    if (c != conn_) return;
    detach();
    state_ = kClosed;
    Alive alive = alive_;
    if (SocketListener* l = listener()) l->onSocketClosed();
    if (!*alive || !onClosed) return;
    auto report = onClosed;  // the callback may replace or destroy it
    report(ec);
}

}  // namespace parleybot
