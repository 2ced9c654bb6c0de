/*
 * Creates the Python exception types and maps the control's C++ exceptions onto them. bindErrors
 * builds the base type first, derives the others from it and then registers one translator. That
 * translator is a plain function without captures, so it finds its types through the static
 * pointers, which must be set before it runs.
 */
#include "py_errors.h"

#include "parleybot/errors.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// Owned by the module (its attributes); these are borrowed, set once at import.
PyObject* errorType = nullptr;
PyObject* invalidArgumentType = nullptr;
PyObject* overflowType = nullptr;
PyObject* wrongTypeType = nullptr;

// The qualified name makes tracebacks show parleybot.Overflow, although the type is stored on the
// native module. The module's attribute holds the reference, and the returned pointer is borrowed
// from it.
PyObject* newError(py::module_& m, const char* name, const char* doc, py::tuple bases) {
    const std::string qualified = std::string("parleybot.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (!type) throw py::error_already_set();
    m.add_object(name, py::reinterpret_steal<py::object>(type));
    return type;
}

}  // namespace

void bindErrors(py::module_& m) {
    errorType = newError(m, "Error", "Every failure of the control derives from this.",
                         py::make_tuple(py::handle(PyExc_Exception)));
    py::handle base(errorType);
    // Two bases let a program catch this either as parleybot.Error or as the built-in ValueError;
    // the types below follow the same pattern.
    invalidArgumentType = newError(
        m, "InvalidArgument",
        "A value does not fit its byte field (a number outside 0..255 in decimal byte "
        "notation, a text too long for its length prefix, a short input).",
        py::make_tuple(base, py::handle(PyExc_ValueError)));
    overflowType = newError(m, "Overflow",
                            "A number beyond the range of the field that receives it.",
                            py::make_tuple(base, py::handle(PyExc_OverflowError)));
    wrongTypeType = newError(m, "WrongType",
                             "A value of a type the setting, field or argument does not take.",
                             py::make_tuple(base, py::handle(PyExc_TypeError)));
    // The translator raises none of the types from here on, so their pointers are not kept.
    newError(m, "LoginRefused", "The chat server refused the login (a wrong passy or password).",
             py::make_tuple(base));
    newError(m, "ConnectionFailed",
             "A connection could not be made or closed before its exchange ended; the message "
             "names the host, the port and the cause.",
             py::make_tuple(base, py::handle(PyExc_ConnectionError)));
    newError(m, "TimedOut", "A connect, an account request or a wait ran past its timeout.",
             py::make_tuple(base, py::handle(PyExc_TimeoutError)));
    newError(m, "WrongThread",
             "A bot's method was called from a thread other than its event loop's; nothing was "
             "sent (use Bot.post).",
             py::make_tuple(base, py::handle(PyExc_RuntimeError)));

    // An exception that matches no catch leaves the lambda again, and pybind11 offers it to the
    // next translator. The catch for parleybot::Error stands last because it would also take any
    // class derived from it.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const parleybot::InvalidArgument& e) {
            PyErr_SetString(invalidArgumentType, e.what());
        } catch (const parleybot::Overflow& e) {
            PyErr_SetString(overflowType, e.what());
        } catch (const WrongType& e) {
            PyErr_SetString(wrongTypeType, e.what());
        } catch (const parleybot::Error& e) {
            PyErr_SetString(errorType, e.what());
        }
    });
}

}  // namespace parleybot::python
