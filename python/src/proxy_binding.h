// The SOCKS5 proxy for the package's connections: the address check and the
// sans-I/O handshake of the C++ socket, for the asyncio driver.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindProxy(pybind11::module_& m);

}  // namespace parleybot::python
