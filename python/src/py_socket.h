// The control's Socket and Host on an asyncio event loop.
//
// PySocket keeps what the control reads (the state, the remote host) and
// leaves the I/O to a Python driver, an object with
// connect(host, port), close() and send(data) that runs an asyncio
// transport (parleybot/_transport.py). The driver reports back through
// connected(), arrived(data) and closed(), each of which runs the
// control's socket callback at once. PyHost's yield returns at once: the
// loop delivers the next chunk after the control has returned, in stream
// order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "parleybot/host.h"
#include "parleybot/socket.h"

namespace parleybot::python {

namespace py = pybind11;

class PySocket : public Socket {
public:
    static constexpr int kConnecting = 6;

    void Connect(const std::string& host, std::uint16_t port) override;
    void Close() override;
    void SendData(std::string_view data) override;
    int State() const override { return state_; }
    const std::string& RemoteHost() const { return remoteHost_; }

    // From the driver.
    void connected();
    void arrived(std::string_view data);
    void closed();

    py::object driver;

private:
    std::string remoteHost_;
    int state_ = kClosed;
};

class PyHost : public Host {
public:
    void yieldToHost(std::size_t) override {}
    void showMessage(std::string_view text) override { forward(onMessage, text); }
    void diagnostic(std::string_view what) override { forward(onDiagnostic, what); }

    py::object onMessage;     // (text); a message box counts as dismissed when it returns
    py::object onDiagnostic;  // (text)

private:
    static void forward(const py::object& to, std::string_view text);
};

}  // namespace parleybot::python
