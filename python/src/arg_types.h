// Numbers and booleans as the published interface takes them: Integer is
// 16 bits, Long 32 bits and a port 1..65535 (a number beyond its field is a
// parleybot.Overflow, an OverflowError); a Boolean is True or False, or
// the numbers -1 (true) and 0 (false) of the published convention; a
// Tristate (actBubble's status) is any Integer, with True -1 and False 0.
#pragma once

#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

#include "parleybot/errors.h"

namespace parleybot::python {

struct IntegerArg { std::int16_t value = 0; };
struct LongArg { std::int32_t value = 0; };
struct PortArg { std::uint16_t value = 0; };
struct BooleanArg { bool value = false; };
struct TristateArg { std::int16_t value = 0; };

namespace detail {

// The int value of a Python int (not a bool unless allowed); false for any
// other type. Throws Overflow beyond [low, high].
inline bool loadInt(pybind11::handle src, long long low, long long high, bool allowBool,
                    long long& out) {
    PyObject* o = src.ptr();
    if (!PyLong_Check(o) || (PyBool_Check(o) && !allowBool)) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) throw pybind11::error_already_set();
    if (overflow != 0 || v < low || v > high)
        throw Overflow(std::string(pybind11::str(src)) + " is beyond " + std::to_string(low) +
                       ".." + std::to_string(high));
    out = v;
    return true;
}

}  // namespace detail

}  // namespace parleybot::python

namespace pybind11::detail {

template <>
struct type_caster<parleybot::python::IntegerArg> {
    PYBIND11_TYPE_CASTER(parleybot::python::IntegerArg, const_name("int"));
    bool load(handle src, bool) {
        long long v = 0;
        if (!parleybot::python::detail::loadInt(src, -32768, 32767, false, v)) return false;
        value.value = static_cast<std::int16_t>(v);
        return true;
    }
};

template <>
struct type_caster<parleybot::python::LongArg> {
    PYBIND11_TYPE_CASTER(parleybot::python::LongArg, const_name("int"));
    bool load(handle src, bool) {
        long long v = 0;
        if (!parleybot::python::detail::loadInt(src, INT32_MIN, INT32_MAX, false, v)) return false;
        value.value = static_cast<std::int32_t>(v);
        return true;
    }
};

template <>
struct type_caster<parleybot::python::PortArg> {
    PYBIND11_TYPE_CASTER(parleybot::python::PortArg, const_name("int"));
    bool load(handle src, bool) {
        long long v = 0;
        if (!parleybot::python::detail::loadInt(src, 1, 65535, false, v)) return false;
        value.value = static_cast<std::uint16_t>(v);
        return true;
    }
};

template <>
struct type_caster<parleybot::python::BooleanArg> {
    PYBIND11_TYPE_CASTER(parleybot::python::BooleanArg, const_name("bool"));
    bool load(handle src, bool) {
        if (PyBool_Check(src.ptr())) {
            value.value = src.ptr() == Py_True;
            return true;
        }
        long long v = 0;
        if (!parleybot::python::detail::loadInt(src, INT64_MIN, INT64_MAX, false, v)) return false;
        if (v != -1 && v != 0) throw value_error("a Boolean is True, False, -1 (true) or 0 (false)");
        value.value = v == -1;
        return true;
    }
};

template <>
struct type_caster<parleybot::python::TristateArg> {
    PYBIND11_TYPE_CASTER(parleybot::python::TristateArg, const_name("int | bool"));
    bool load(handle src, bool) {
        if (PyBool_Check(src.ptr())) {
            value.value = src.ptr() == Py_True ? -1 : 0;
            return true;
        }
        long long v = 0;
        if (!parleybot::python::detail::loadInt(src, -32768, 32767, false, v)) return false;
        value.value = static_cast<std::int16_t>(v);
        return true;
    }
};

}  // namespace pybind11::detail
