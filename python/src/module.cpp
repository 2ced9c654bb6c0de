// parleybot._native: the control, its records, settings and errors, and the
// embedded reference servers, for the parleybot package.
#include <pybind11/pybind11.h>

#include "control.h"
#include "proxy_binding.h"
#include "py_errors.h"
#include "records_binding.h"
#include "replay_binding.h"
#include "server_binding.h"
#include "settings_binding.h"
#include "store_binding.h"
#include "supervisor_binding.h"
#include "surface_info.h"

namespace py = pybind11;

// bindErrors runs first because it fills the exception types its translator raises for the other
// bindings. Settings come before the control that takes them: pybind11 writes a method's signature
// text when it is defined, and shows a C++ name for a type not yet registered.
PYBIND11_MODULE(_native, m) {
    m.doc() = "The ParleyBot control for Python (use the parleybot package).";
    m.attr("__version__") = PARLEYBOT_VERSION;
    parleybot::python::bindErrors(m);
    parleybot::python::bindRecords(m);
    parleybot::python::bindSettings(m);
    parleybot::python::bindControl(m);
    parleybot::python::bindProxy(m);
    parleybot::python::bindReferenceServer(m);
    parleybot::python::bindSupervisor(m);
    parleybot::python::bindSurfaceInfo(m);
    parleybot::python::bindStore(m);
    parleybot::python::bindReplay(m);
}
