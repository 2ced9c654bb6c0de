// The one TCP connection a control uses, in turn for the chat server and for
// the account web servers. The control relies on exactly these operations;
// an implementation reports what happens through the attached listener.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parleybot {

// What a socket tells its control. ParleyBot implements it.
class SocketListener {
public:
    virtual ~SocketListener() = default;
    virtual void onSocketConnect() = 0;  // the connection is established
    virtual void onDataArrival() = 0;    // bytes are waiting for GetData
    virtual void onSocketClosed() = 0;   // the peer closed, or an error/refusal
};

class Socket {
public:
    static constexpr int kClosed = 0;
    static constexpr int kConnected = 7;

    virtual ~Socket() = default;

    // Starts an asynchronous connection; success is reported by onSocketConnect.
    virtual void Connect(const std::string& host, std::uint16_t port) = 0;
    // Closes the connection; allowed in any state. Reports nothing.
    virtual void Close() = 0;
    // Queues bytes for sending, in order; meaningful only while connected.
    virtual void SendData(std::string_view data) = 0;
    // Hands over all bytes received since the last call.
    virtual std::string GetData() = 0;
    // kClosed (0) or kConnected (7); other values mean "in between".
    virtual int State() const = 0;
    // The host name given to the current or most recent Connect, as given.
    virtual std::string RemoteHost() const = 0;

    void attach(SocketListener* listener) { listener_ = listener; }

protected:
    SocketListener* listener() const { return listener_; }

private:
    SocketListener* listener_ = nullptr;
};

}  // namespace parleybot
