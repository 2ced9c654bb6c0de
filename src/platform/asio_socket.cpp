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
// that runs the loop and pushes what came to the control as a view of that
// buffer, so every socket of a loop shares it and an idle connection holds
// nothing. A read that fills the buffer is followed by another at once
// rather than by a wait: the loop watches for readiness by edges, and bytes
// already waiting make no new edge. Should a program's own Host run the
// loop inside a callback of the control, a read nested in that callback
// gets a buffer of its own, so the outer view stays intact.
//
// Through a proxy, the connection goes to the proxy's address; once it is
// open the SOCKS5 handshake (platform/socks5_handshake.h) runs on it, and
// only when the proxy has connected us to the target does the socket count
// as connected and the control hear onSocketConnect.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <deque>
#include <memory>

#include <asio.hpp>

#include "parleybot/asio.h"
#include "parleybot/errors.h"
#include "platform/socks5_handshake.h"

namespace parleybot {


namespace {

class Socks5Category : public std::error_category {
public:
    const char* name() const noexcept override { return "socks5"; }
    std::string message(int code) const override {
        return std::string(socks5::describe(static_cast<socks5::Error>(code)));
    }
};

std::error_code socks5Error(socks5::Error e) { return {static_cast<int>(e), socks5Category()}; }

void setKeepAlive(asio::ip::tcp::socket& socket, const TcpKeepAlive& k) {
    asio::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(k.enabled), ignored);
    if (!k.enabled) return;
    const int fd = socket.native_handle();
    const int idle = static_cast<int>(k.idle.count());
    const int interval = static_cast<int>(k.interval.count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &k.probes, sizeof k.probes);
}

// The address as it may be shown: a "user:password@" in it is a secret the
// caller put in the wrong place, and an error message must not repeat it.
std::string withoutUserInfo(std::string_view url) {
    const auto at = url.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos || scheme > at ? 0 : scheme + 3;
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(at));
}

}  // namespace

const std::error_category& socks5Category() {
    static const Socks5Category category;
    return category;
}

Socks5Proxy Socks5Proxy::fromUrl(std::string_view url, std::string user, std::string password) {
    const auto bad = [&](const std::string& why) {
        return InvalidArgument("proxy address '" + withoutUserInfo(url) + "': " + why +
                               " (expected socks5://HOST:PORT)");
    };
    std::string_view rest = url;
    bool schemeFound = false;
    for (std::string_view scheme : {"socks5://", "socks5h://"}) {
        if (rest.substr(0, scheme.size()) == scheme) {
            rest.remove_prefix(scheme.size());
            schemeFound = true;
            break;
        }
    }
    if (!schemeFound) throw bad("the scheme must be socks5://");
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.find_first_of("@/?#") != std::string_view::npos)
        throw bad("only a host and a port may follow the scheme");
    Socks5Proxy proxy;
    std::optional<std::string_view> port;  // none: the usual 1080
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) throw bad("an IPv6 address lacks its ']'");
        proxy.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') throw bad("text after the IPv6 address");
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = rest.find(':');
        proxy.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) port = rest.substr(colon + 1);
        if (port && port->find(':') != std::string_view::npos)
            throw bad("write an IPv6 address in [ ]");
    }
    if (proxy.host.empty()) throw bad("no host");
    if (port) {
        unsigned value = 0;
        const char* end = port->data() + port->size();
        const auto [at, ec] = std::from_chars(port->data(), end, value);
        if (port->empty() || ec != std::errc{} || at != end || value == 0 || value > 65535)
            throw bad("the port must be 1 to 65535");
        proxy.port = static_cast<std::uint16_t>(value);
    }
    proxy.user = std::move(user);
    proxy.password = std::move(password);
    return proxy;
}

struct AsioSocket::Connection {
    Connection(asio::io_context& io, AsioSocket* o)
        : socket(io), resolver(io), proxyTimer(io), owner(o) {}

    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    asio::steady_timer proxyTimer;          // while the proxy handshake runs
    AsioSocket* owner;                      // null once detached
    std::deque<std::string> queue;          // the front is being written
    bool writing = false;
    std::optional<socks5::Handshake> proxyHandshake;  // while the proxy connects us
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

bool wouldBlock(const asio::error_code& ec) {
    return ec == asio::error::would_block || ec == asio::error::try_again;
}
}  // namespace

AsioSocket::AsioSocket(asio::io_context& io, AsioSocketOptions options)
    : io_(io), options_(std::move(options)), alive_(std::make_shared<bool>(true)) {}

int AsioSocket::nativeHandle() { return conn_ ? conn_->socket.native_handle() : -1; }

AsioSocket::~AsioSocket() {
    *alive_ = false;
    detach();
}

std::string AsioSocket::proxyFailure(const std::error_code& ec) const {
    const Socks5Proxy& p = *options_.proxy;
    const std::string where = (p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host) +
                              ":" + std::to_string(p.port);
    if (ec.category() != socks5Category()) return "cannot reach the SOCKS5 proxy " + where + ": " + ec.message();
    if (ec.value() == static_cast<int>(socks5::Error::timedOut)) {
        const auto ms = options_.proxyTimeout.count();
        const std::string within = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        return "the SOCKS5 proxy " + where + " did not answer within " + within;
    }
    return ec.message() + " (proxy " + where + ")";
}

void AsioSocket::detach() {
    if (!conn_) return;
    conn_->owner = nullptr;
    asio::error_code ignored;
    conn_->resolver.cancel();
    conn_->proxyTimer.cancel();
    conn_->socket.close(ignored);
    conn_.reset();
}

void AsioSocket::Connect(const std::string& host, std::uint16_t port) {
    detach();
    remoteHost_ = host;
    state_ = kResolving;
    auto c = std::make_shared<Connection>(io_, this);
    conn_ = c;
    const Socks5Proxy* proxy = options_.proxy ? &*options_.proxy : nullptr;
    if (proxy) c->proxyHandshake.emplace(host, port, proxy->user, proxy->password);
    c->resolver.async_resolve(
        proxy ? proxy->host : host, std::to_string(proxy ? proxy->port : port),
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
                    self->opened(c);
                });
        });
}

void AsioSocket::opened(const std::shared_ptr<Connection>& c) {
    asio::error_code ignored;
    c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    c->socket.non_blocking(true, ignored);
    setKeepAlive(c->socket, options_.keepAlive);
    if (!c->proxyHandshake) {
        state_ = kConnected;
        startRead(c);
        if (SocketListener* l = listener()) l->onSocketConnect();
        return;
    }
    const std::string greeting = c->proxyHandshake->greeting();
    if (c->proxyHandshake->state() == socks5::State::failed) {
        fail(c, socks5Error(c->proxyHandshake->error()));
        return;
    }
    queueWrite(c, greeting);
    c->proxyTimer.expires_after(options_.proxyTimeout);
    c->proxyTimer.async_wait([c](const asio::error_code& ec) {
        AsioSocket* self = c->owner;
        if (ec || !self || !c->proxyHandshake) return;
        self->fail(c, socks5Error(socks5::Error::timedOut));
    });
    startProxyRead(c);
}

void AsioSocket::whenReadable(const std::shared_ptr<Connection>& c, ReadStep then) {
    c->socket.async_wait(asio::socket_base::wait_read, [c, then](const asio::error_code& ec) {
        AsioSocket* self = c->owner;
        if (!self) return;
        if (ec) {
            self->fail(c, ec);
            return;
        }
        (self->*then)(c);
    });
}

void AsioSocket::startProxyRead(const std::shared_ptr<Connection>& c) {
    whenReadable(c, &AsioSocket::proxyReadNow);
}

void AsioSocket::proxyReadNow(const std::shared_ptr<Connection>& c) {
    char* buffer = threadReadBuffer();
    asio::error_code ec;
    const std::size_t n = c->socket.read_some(asio::buffer(buffer, kReadChunk), ec);
    if (wouldBlock(ec)) {
        startProxyRead(c);
        return;
    }
    if (ec) {
        // A proxy that hangs up mid-handshake: before or in the middle of a reply.
        const auto closed = c->proxyHandshake->midReply() ? socks5::Error::closedMidReply
                                                          : socks5::Error::closedBeforeReply;
        fail(c, ec == asio::error::eof ? socks5Error(closed) : ec);
        return;
    }
    socks5::Handshake& h = *c->proxyHandshake;
    const std::string answer = h.receive(std::string_view(buffer, n));
    if (h.state() == socks5::State::failed) {
        fail(c, socks5Error(h.error()));
        return;
    }
    if (!answer.empty()) queueWrite(c, answer);
    if (h.state() == socks5::State::done) {
        established(c, h.takeTargetBytes());
    } else if (n == kReadChunk) {
        asio::post(io_, [c] {
            if (AsioSocket* self = c->owner) self->proxyReadNow(c);
        });
    } else {
        startProxyRead(c);
    }
}

void AsioSocket::established(const std::shared_ptr<Connection>& c, std::string targetBytes) {
    c->proxyHandshake.reset();
    c->proxyTimer.cancel();
    state_ = kConnected;
    // More may already wait in the socket, which no new readiness edge would
    // announce: read at once.
    asio::post(io_, [c] {
        if (AsioSocket* self = c->owner) self->readNow(c);
    });
    if (SocketListener* l = listener()) l->onSocketConnect();
    // The control may have closed, reconnected or destroyed us meanwhile;
    // else the target may have spoken in the proxy's last segment.
    if (c->owner != this || targetBytes.empty()) return;
    if (SocketListener* l = listener()) l->onSocketData(targetBytes);
}

void AsioSocket::startRead(const std::shared_ptr<Connection>& c) {
    whenReadable(c, &AsioSocket::readNow);
}

void AsioSocket::readNow(const std::shared_ptr<Connection>& c) {
    // Inside another delivery on this thread (a program's own Host that runs
    // the loop in a callback): that delivery's view is of the shared buffer.
    static thread_local int delivering = 0;
    std::unique_ptr<char[]> own;
    char* buffer = delivering == 0 ? threadReadBuffer() : (own = std::make_unique<char[]>(kReadChunk)).get();
    asio::error_code ec;
    const std::size_t n = c->socket.read_some(asio::buffer(buffer, kReadChunk), ec);
    if (wouldBlock(ec)) {
        startRead(c);
        return;
    }
    if (ec) {
        fail(c, ec);
        return;
    }
    // The next read is armed before the bytes are handed on: the control may
    // close, reconnect or destroy us in its callback (the handler then finds
    // no owner).
    if (n == kReadChunk) {
        asio::post(io_, [c] {
            if (AsioSocket* self = c->owner) self->readNow(c);
        });
    } else {
        startRead(c);
    }
    SocketListener* l = listener();
    if (!l) return;
    ++delivering;
    l->onSocketData(std::string_view(buffer, n));
    --delivering;
}

void AsioSocket::SendData(std::string_view data) {
    if (state_ != kConnected || !conn_ || data.empty()) return;
    queueWrite(conn_, data);
}

void AsioSocket::queueWrite(const std::shared_ptr<Connection>& c, std::string_view data) {
    c->queue.emplace_back(data);
    if (!c->writing) {
        c->writing = true;
        startWrite(c);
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

void AsioSocket::Close() {
    detach();
    state_ = kClosed;
}

void AsioSocket::fail(const std::shared_ptr<Connection>& c, const std::error_code& ec) {
    if (c != conn_) return;
    failureText_ = c->proxyHandshake ? proxyFailure(ec) : std::string();
    detach();
    state_ = kClosed;
    Alive alive = alive_;
    if (SocketListener* l = listener()) l->onSocketClosed();
    if (!*alive || !onClosed) return;
    auto report = onClosed;  // the callback may replace or destroy it
    report(ec);
}

}  // namespace parleybot
