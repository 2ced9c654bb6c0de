// The control's errors as Python exceptions: parleybot.Error and below it
// InvalidArgument (also a ValueError), Overflow (also an OverflowError) and
// LoginRefused (a refused login, raised by the package itself).
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindErrors(pybind11::module_& m);

}  // namespace parleybot::python
