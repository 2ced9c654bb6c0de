// The C++ store's format for the Python one: the version and the upgrade
// statements (so both write one schema), and parleybot._native.NativeStore,
// the C++ Store itself, through which tests check that a file written by one
// side is read by the other.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindStore(pybind11::module_& m);

}  // namespace parleybot::python
