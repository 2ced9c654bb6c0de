// parleybot._native.surface(): the descriptor table as Python data.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindSurfaceInfo(pybind11::module_& m);

}  // namespace parleybot::python
