/// @file
/// The one TCP connection a control uses, in turn for the chat server and for
/// the account web servers. The control relies on exactly these operations;
/// an implementation reports what happens to the control through
/// listener(), and hands it every byte it receives as it receives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parleybot {

class ParleyBot;
namespace detail {
struct SocketAccess;  // the library's own tests: a socket without a control
struct SocketTap;     // a socket over another one (the recorder), its listener
}

/// What a socket tells its control. A socket reaches it through the
/// protected Socket::listener(); the control attaches itself when it is
/// constructed over the socket and detaches when it is destroyed.
class SocketListener {
public:
    virtual ~SocketListener() = default;
    /// The connection is established.
    virtual void onSocketConnect() = 0;
    /// Bytes received, in stream order. The view need only be valid for the
    /// call: the control copies what it keeps (at most the tail of a frame
    /// not yet complete).
    virtual void onSocketData(std::string_view bytes) = 0;
    /// The peer closed, or the connection failed or was refused.
    virtual void onSocketClosed() = 0;
};

class Socket {
public:
    static constexpr int kClosed = 0;
    static constexpr int kConnected = 7;

    virtual ~Socket() = default;

    /// Starts an asynchronous connection; success is reported by onSocketConnect.
    virtual void Connect(const std::string& host, std::uint16_t port) = 0;
    /// Closes the connection; allowed in any state. Reports nothing.
    virtual void Close() = 0;
    /// Queues bytes for sending, in order; meaningful only while connected.
    virtual void SendData(std::string_view data) = 0;
    /// kClosed (0) or kConnected (7); other values mean "in between".
    virtual int State() const = 0;

protected:
    /// The control over this socket, or nullptr when there is none.
    SocketListener* listener() const { return listener_; }

private:
    friend class ParleyBot;
    friend struct detail::SocketAccess;
    friend struct detail::SocketTap;
    SocketListener* listener_ = nullptr;
};

}  // namespace parleybot
