// Errors the control throws at the point an operation cannot go on. They
// propagate out of the host's call; inside a socket callback the control
// catches them, ends the handling of that one unit and reports them to
// Host::diagnostic().
#pragma once

#include <stdexcept>
#include <string>

namespace parleybot {

// Common base so a host can catch every failure of the control in one place.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value does not fit its byte field: a number outside 0..255 read from
// decimal byte notation, a text too long for its length prefix, a short input.
class InvalidArgument : public Error {
public:
    using Error::Error;
};

// A number beyond the range of the field that receives it (a 32-bit value in
// notation, a count or position above 32,767 in an Integer field).
class Overflow : public Error {
public:
    using Error::Error;
};

}  // namespace parleybot
