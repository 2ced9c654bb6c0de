// The control's errors as Python exceptions: parleybot.Error and below it
// InvalidArgument (also a ValueError), Overflow (also an OverflowError),
// WrongType (also a TypeError), and the package's own: LoginRefused,
// ConnectionFailed (also a ConnectionError), TimedOut (also a
// TimeoutError) and WrongThread (also a RuntimeError).
#pragma once

#include <stdexcept>

#include <pybind11/pybind11.h>

namespace parleybot::python {

// A value of the wrong type for a setting or a field: parleybot.WrongType.
class WrongType : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void bindErrors(pybind11::module_& m);

}  // namespace parleybot::python
