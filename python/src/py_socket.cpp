/*
 * Passes the control's socket calls to the Python driver and the driver's reports to the listener.
 * Both directions set state_ before calling out, so code that runs inside the call already sees
 * the new state.
 */
#include "py_socket.h"

#include "texts.h"

namespace parleybot::python {

void PySocket::Connect(const std::string& host, std::uint16_t port) {
    remoteHost_ = host;
    state_ = kConnecting;
    try {
        driver.attr("connect")(textOf(host), port);
    } catch (...) {
        // A driver that raises leaves the socket closed, not stuck in connecting.
        state_ = kClosed;
        throw;
    }
}

void PySocket::Close() {
    state_ = kClosed;
    if (driver) driver.attr("close")();
}

void PySocket::SendData(std::string_view data) {
    if (state_ != kConnected || data.empty()) return;
    driver.attr("send")(py::bytes(data.data(), data.size()));
}

void PySocket::connected() {
    state_ = kConnected;
    if (SocketListener* l = listener()) l->onSocketConnect();
}

void PySocket::arrived(std::string_view data) {
    // Bytes that arrive after Close are dropped, since the driver may still have some to deliver.
    if (state_ != kConnected) return;
    if (SocketListener* l = listener()) l->onSocketData(data);
}

void PySocket::closed() {
    state_ = kClosed;
    if (SocketListener* l = listener()) l->onSocketClosed();
}

void PyHost::forward(const py::object& to, std::string_view text) {
    if (!to) return;
    try {
        to(textOf(text));
    } catch (py::error_already_set& e) {
        // The control goes on whatever the program's callback does.
        e.discard_as_unraisable(to);
    }
}

}  // namespace parleybot::python
