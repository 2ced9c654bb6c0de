// Test doubles: a scripted socket, a counting host and an event recorder.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parleybot/event_values.h"
#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot::detail {
// Attaches a listener to a socket with no control, for tests of a socket alone.
struct SocketAccess {
    static void attach(Socket& socket, SocketListener* listener) { socket.listener_ = listener; }
};
}  // namespace parleybot::detail

namespace parleybot::testing {

// Records what the control sends and lets a test script what arrives.
class FakeSocket : public Socket {
public:
    struct ConnectCall {
        std::string host;
        std::uint16_t port;
    };

    void Connect(const std::string& host, std::uint16_t port) override;
    void Close() override;
    void SendData(std::string_view data) override;
    int State() const override { return state_; }
    const std::string& RemoteHost() const { return remoteHost_; }

    // The pending Connect succeeds: State 7, then the connect event.
    void completeConnect();
    // Bytes arrive: pushed to the control.
    void arrive(std::string_view bytes);
    // The peer drops the connection: State 0, then the close event.
    void dropByPeer();
    // Puts the socket straight into the connected state, with no event.
    void forceConnected(std::string host = "chat.test", std::uint16_t port = 7000);

    std::vector<std::string> sent;      // one entry per SendData call
    std::vector<ConnectCall> connects;  // one entry per Connect call
    int closes = 0;

private:
    int state_ = kClosed;
    std::string remoteHost_;
};

// Counts yields (n for a batched yieldToHost(n)) and may run a callback
// inside them, as a real message loop runs socket events.
class FakeHost : public Host {
public:
    void yieldToHost(std::size_t times = 1) override;
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void paint() override { ++paints; }
    void diagnostic(std::string_view what) override { diagnostics.emplace_back(what); }

    std::size_t yields = 0;
    std::size_t yieldCalls = 0;
    int paints = 0;
    std::vector<std::string> messages;
    std::vector<std::string> diagnostics;
    // Runs inside a yieldToHost call (not inside its own yields); it stays
    // set while it returns true.
    std::function<bool()> duringYield;
};

// The outcome notices as values, each with the number of events raised
// before it (so a test can tell what it followed).
struct LoginNotice {
    bool loggedIn;
    std::string sid, userName;
    std::size_t after;
};
struct WebFlowNotice {
    WebFlow flow;
    bool received;
    std::optional<std::string> passy;
    bool wrongPassword;
    int httpStatus;
    std::string reason, text;
    std::size_t after;
};

// Records every event with its dispatch id and arguments, and the notices,
// then calls the named method, which a test may override to act or look.
class RecordingEvents : public ParleyBotEvents {
public:
    void onEvent(const Event& event) override;

    std::vector<EventRecord> events;
    std::vector<LoginNotice> logins;
    std::vector<WebFlowNotice> webFlows;

    std::size_t count(DispatchId id) const;
    std::vector<const EventRecord*> of(DispatchId id) const;
    // The event names in order, e.g. {"cmdIn", "roomChange", "usrEnterance"}.
    std::vector<std::string> names() const;
    // The string argument i of the first event with this id.
    std::string text(DispatchId id, std::size_t i, std::size_t nth = 0) const;
    std::int32_t number(DispatchId id, std::size_t i, std::size_t nth = 0) const;
    void clear() {
        events.clear();
        logins.clear();
        webFlows.clear();
    }
};

// Bytes from a list of values: bytesOf({129, 0, 0, 0, 9}).
std::string bytesOf(std::initializer_list<int> values);
// A chat frame with the given first header byte and payload.
std::string frameOf(int first, std::string_view payload);

// Wire fields as the server writes them: a SID's four bytes, big-endian
// 16- and 24-bit numbers, and a text behind its 16-bit length.
std::string sid(int a, int b, int c, int d);
std::string u16(int v);
std::string u24(int v);
std::string lp16(std::string_view text);

}  // namespace parleybot::testing
