// The reference chat and web servers, embedded: parleybot._native.ReferenceServer,
// which parleybot.testing wraps. The servers run on threads of their own
// (C++ threads that never touch Python); every call that waits for them
// lets go of the interpreter lock meanwhile.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindReferenceServer(pybind11::module_& m);

}  // namespace parleybot::python
