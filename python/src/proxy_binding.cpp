// The same SOCKS5 path as AsioSocket: Socks5Proxy::fromUrl reads the
// address, socks5::Handshake speaks to the proxy; the asyncio driver
// (parleybot/_proxy.py) only moves the bytes.
#include "proxy_binding.h"

#include <string>

#include "parleybot/asio.h"
#include "platform/socks5_handshake.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// Has no default case, so a compiler that checks switches can report a new enumerator; a value
// outside the list reads as failed.
const char* stateName(socks5::State s) {
    switch (s) {
        case socks5::State::greeting: return "greeting";
        case socks5::State::authenticating: return "authenticating";
        case socks5::State::connecting: return "connecting";
        case socks5::State::done: return "done";
        case socks5::State::failed: return "failed";
    }
    return "failed";
}

// Passes the length because handshake messages hold zero bytes: a greeting of 05 01 00 would lose
// its last byte if read as a C string.
py::bytes bytesFrom(const std::string& s) { return py::bytes(s.data(), s.size()); }

}  // namespace

// Binds the address check and the handshake object. The methods that move bytes take the handshake
// by mutable reference, while state and error only read it, so a driver may look at them between
// steps without advancing anything.
void bindProxy(py::module_& m) {
    // The password never comes back out: only the host and the port do.
    m.def(
        "proxy_address",
        [](const ByteText& url) {
            // An address that fromUrl refuses leaves as a C++ exception, which the translator set
            // up by bindErrors turns into the Python one.
            const Socks5Proxy p = Socks5Proxy::fromUrl(url.value);
            return py::make_tuple(textOf(p.host), p.port);
        },
        py::arg("url"),
        "The (host, port) of a socks5://HOST:PORT address; InvalidArgument naming what is wrong.");

    py::class_<socks5::Handshake>(m, "Socks5Handshake",
                                  "The client side of a SOCKS5 handshake, bytes in, bytes out.")
        .def(py::init([](const ByteText& host, int port, const ByteText& user,
                         const ByteText& password) {
                 return socks5::Handshake(host.value, static_cast<std::uint16_t>(port), user.value,
                                          password.value);
             }),
             py::arg("host"), py::arg("port"), py::arg("user"), py::arg("password"))
        .def("greeting", [](socks5::Handshake& h) { return bytesFrom(h.greeting()); })
        .def("receive",
             [](socks5::Handshake& h, const py::bytes& data) {
                 // The conversion copies the whole bytes object, zero bytes included.
                 return bytesFrom(h.receive(std::string(data)));
             })
        .def_property_readonly("state", [](const socks5::Handshake& h) { return stateName(h.state()); })
        .def_property_readonly("error", [](const socks5::Handshake& h) {
            return std::string(socks5::describe(h.error()));
        })
        .def("take_target_bytes", [](socks5::Handshake& h) { return bytesFrom(h.takeTargetBytes()); })
        .def("__repr__", [](const socks5::Handshake& h) {
            // Shows the state alone, so the user and the password given to the constructor stay
            // out of logs and tracebacks.
            return std::string("<Socks5Handshake ") + stateName(h.state()) + ">";
        });
}

}  // namespace parleybot::python
