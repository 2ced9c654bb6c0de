/*
 * Turns Python values into byte strings and back, one character per byte. Incoming values pass
 * through loadBytes, which copies the storage of a str, bytes or bytearray; bytesOf adds a
 * TypeError for other types. Outgoing bytes pass through newText, which textOf wraps as an owned
 * pybind11 object.
 */
#include "texts.h"

#include <cstdio>

#include "parleybot/errors.h"
#include "py_errors.h"

namespace parleybot::python {

namespace {

[[noreturn]] void refuseWideCharacter(PyObject* text) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ_CHAR(text, i);
        if (c > 0xFF) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "character U+%04X at position %zd is above U+00FF: byte strings hold "
                          "one character per byte (encode other text first)",
                          static_cast<unsigned>(c), static_cast<std::size_t>(i));
            throw InvalidArgument(message);
        }
    }
    // A str of a wider kind normally holds such a character, so the loop throws first; this line
    // keeps the noreturn promise if it finds none.
    throw InvalidArgument("a character above U+00FF");
}

}  // namespace

bool loadBytes(py::handle value, std::string& out) {
    PyObject* o = value.ptr();
    if (PyUnicode_Check(o)) {
        // A str whose widest character is at most U+00FF is stored one byte
        // per character: those bytes are the byte string.
        if (PyUnicode_READY(o) != 0) throw py::error_already_set();
        if (PyUnicode_KIND(o) != PyUnicode_1BYTE_KIND) refuseWideCharacter(o);
        out.assign(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(o)),
                   static_cast<std::size_t>(PyUnicode_GET_LENGTH(o)));
        return true;
    }
    if (PyBytes_Check(o)) {
        // The explicit size keeps embedded zero bytes, which a C-string copy would cut at.
        out.assign(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o)));
        return true;
    }
    if (PyByteArray_Check(o)) {
        out.assign(PyByteArray_AS_STRING(o), static_cast<std::size_t>(PyByteArray_GET_SIZE(o)));
        return true;
    }
    // No Python error is set and out is untouched, so the type caster can report a plain mismatch
    // and pybind11 may try another overload.
    return false;
}

std::string bytesOf(py::handle value, const char* what) {
    std::string out;
    if (!loadBytes(value, out))
        throw WrongType(std::string(what) + " takes a str or bytes, not " +
                        Py_TYPE(value.ptr())->tp_name);
    return out;
}

// Latin-1 maps each byte to the code point of equal value, so 0xE9 becomes U+00E9 and no byte
// sequence is invalid.
PyObject* newText(std::string_view bytes) {
    return PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
}

py::str textOf(std::string_view bytes) {
    PyObject* s = newText(bytes);
    if (!s) throw py::error_already_set();
    // Stealing takes over the reference newText created; borrowing would leak it.
    return py::reinterpret_steal<py::str>(s);
}

}  // namespace parleybot::python
