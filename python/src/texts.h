// Byte strings at the Python edge. A byte string is a str whose characters
// are U+0000..U+00FF, one character per byte (bytes and bytearray are taken
// too); a character above U+00FF is an InvalidArgument (a ValueError), never
// a silent change.
// What the control hands back becomes a str the same way, so every byte
// 0..255 survives a round trip.
#pragma once

#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

namespace parleybot::python {

namespace py = pybind11;

// The bytes of a str, bytes or bytearray; false when `value` is none of
// these. Throws InvalidArgument for a character above U+00FF.
bool loadBytes(py::handle value, std::string& out);
// The same, raising WrongType (a TypeError) for another type; `what` names
// the value.
std::string bytesOf(py::handle value, const char* what);
// A new reference to the str of these bytes (nullptr with a Python error set
// only when memory runs out).
PyObject* newText(std::string_view bytes);
py::str textOf(std::string_view bytes);

// An argument or result that is a byte string (see above).
struct ByteText {
    std::string value;
};

}  // namespace parleybot::python

namespace pybind11::detail {

template <>
struct type_caster<parleybot::python::ByteText> {
    PYBIND11_TYPE_CASTER(parleybot::python::ByteText, const_name("str"));

    bool load(handle src, bool) { return parleybot::python::loadBytes(src, value.value); }

    static handle cast(const parleybot::python::ByteText& text, return_value_policy, handle) {
        PyObject* s = parleybot::python::newText(text.value);
        if (!s) throw error_already_set();
        return s;
    }
};

}  // namespace pybind11::detail
