/// @file
/// The Asio platform layer: a real TCP Socket and a Host on one
/// asio::io_context, for every program that runs a ParleyBot for real.
///
/// Everything runs on the thread that runs the io_context; neither class
/// takes locks. The socket pushes each chunk it reads to the control
/// (SocketListener::onSocketData) as a view of the loop thread's read
/// buffer; the control may Close, Connect or destroy the socket from inside
/// any of its callbacks. AsioHost's yield runs nothing: the loop runs the
/// control, never the other way round, so the stack depth of a call does not
/// grow with the number of bots on the loop or with what a peer sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <asio/io_context.hpp>

#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot {

/// A SOCKS5 proxy (RFC 1928) that an AsioSocket connects through. With a user
/// name it offers user name/password authentication (RFC 1929) besides none.
/// The target's host name goes to the proxy as a name, so the proxy resolves it.
struct Socks5Proxy {
    std::string host;          ///< the proxy's host name or address
    std::uint16_t port = 1080; ///< the proxy's port
    std::string user;          ///< the user name at the proxy; empty: no authentication
    std::string password;      ///< its password, a secret: never print it

    /// Reads `url`, "socks5://host:port" ("socks5h://" too; an IPv6 address as
    /// "[::1]:1080"; no port: 1080), and takes `user` and `password` as they
    /// are. Throws InvalidArgument naming what is wrong (a user:password@ in
    /// the address is refused and not repeated in the message).
    static Socks5Proxy fromUrl(std::string_view url, std::string user = {},
                               std::string password = {});
};

/// TCP keepalive on every connection of the socket, so a silent dead peer is
/// noticed: probes after `idle` without traffic, every `interval`, and the
/// connection fails after `probes` unanswered ones.
struct TcpKeepAlive {
    bool enabled = true;                ///< off: the system's default (no keepalive)
    std::chrono::seconds idle{60};      ///< silence before the first probe
    std::chrono::seconds interval{10};  ///< between unanswered probes
    int probes = 5;                     ///< unanswered probes that end the connection
};

/// How an AsioSocket connects.
struct AsioSocketOptions {
    std::optional<Socks5Proxy> proxy;  ///< none: connect directly
    TcpKeepAlive keepAlive;            ///< on every connection, the proxy's included
    /// How long the proxy may take, from its connection being open to the
    /// target being connected, before the attempt fails (socks5 timedOut).
    std::chrono::milliseconds proxyTimeout{std::chrono::seconds(10)};
};

/// The SOCKS5 errors an AsioSocket reports through onClosed; message() says
/// what the proxy refused.
const std::error_category& socks5Category();

class AsioSocket : public Socket {
public:
    /// States between closed (0) and connected (7), as the control may see them.
    static constexpr int kResolving = 4;
    static constexpr int kConnecting = 6;  // also while the proxy handshake runs

    explicit AsioSocket(asio::io_context& io, AsioSocketOptions options = {});
    /// Used from the next Connect on.
    void setOptions(AsioSocketOptions options) { options_ = std::move(options); }
    const AsioSocketOptions& options() const { return options_; }
    /// The OS handle of the current connection, or -1 when there is none.
    int nativeHandle();
    ~AsioSocket() override;  // closes quietly; no callback runs afterwards
    AsioSocket(const AsioSocket&) = delete;
    AsioSocket& operator=(const AsioSocket&) = delete;

    /// Resolves the host name and connects, asynchronously (through the
    /// proxy when one is set: RemoteHost() still names the target); a Connect
    /// while a connection is open or pending closes that one first.
    void Connect(const std::string& host, std::uint16_t port) override;
    /// Cancels everything quietly: no callback reports this close.
    void Close() override;
    /// Queued and written in order; dropped unless connected.
    void SendData(std::string_view data) override;
    int State() const override { return state_; }
    /// The host name given to the current or most recent Connect, as given.
    const std::string& RemoteHost() const { return remoteHost_; }

    /// Told after the control's onSocketClosed when the peer closes, the
    /// connection fails, or a connect is refused or cannot be resolved (not
    /// after Close): what went wrong (asio::error::eof for a peer close, an
    /// error of socks5Category() for a proxy that refused).
    /// It may call anything, a new Connect included.
    std::function<void(const std::error_code&)> onClosed;

    /// What the latest failure was, for a person, when a proxy was in the
    /// way: the proxy's address and what it did ("the SOCKS5 proxy closed the
    /// connection in the middle of its reply (proxy 127.0.0.1:1080)", "cannot
    /// reach the SOCKS5 proxy 127.0.0.1:1080: Connection refused"); empty when
    /// the failure was not the proxy's (the error code says it all then).
    /// Set before onClosed is told.
    const std::string& failureText() const { return failureText_; }

private:
    struct Connection;
    void fail(const std::shared_ptr<Connection>& c, const std::error_code& ec);
    using ReadStep = void (AsioSocket::*)(const std::shared_ptr<Connection>&);
    // Waits until the socket is readable (or failed), then takes `then`.
    void whenReadable(const std::shared_ptr<Connection>& c, ReadStep then);
    void startRead(const std::shared_ptr<Connection>& c);  // waits until readable
    void readNow(const std::shared_ptr<Connection>& c);
    void opened(const std::shared_ptr<Connection>& c);
    void startProxyRead(const std::shared_ptr<Connection>& c);
    void proxyReadNow(const std::shared_ptr<Connection>& c);
    void established(const std::shared_ptr<Connection>& c, std::string targetBytes);
    void startWrite(const std::shared_ptr<Connection>& c);
    void queueWrite(const std::shared_ptr<Connection>& c, std::string_view data);
    void detach();
    std::string proxyFailure(const std::error_code& ec) const;

    asio::io_context& io_;
    AsioSocketOptions options_;
    std::shared_ptr<Connection> conn_;
    std::string remoteHost_;
    std::string failureText_;
    int state_ = kClosed;
    std::shared_ptr<bool> alive_;  // false once destroyed (see fail)
};

class AsioHost : public Host {
public:
    explicit AsioHost(asio::io_context& io);

    /// Returns at once and runs nothing: the loop's handlers run when the
    /// control returns to the loop. It counts the yields the control makes
    /// (`times` for a batched one).
    void yieldToHost(std::size_t times = 1) override;
    void showMessage(std::string_view text) override;
    void diagnostic(std::string_view what) override;

    /// By default a message and a diagnostic go to standard error, and a
    /// message counts as dismissed at once.
    std::function<void(std::string_view)> onMessage;
    std::function<void(std::string_view)> onDiagnostic;

    /// The yields the control has made.
    std::size_t yields() const { return yields_; }

private:
    asio::io_context& io_;
    std::size_t yields_ = 0;
};

}  // namespace parleybot
