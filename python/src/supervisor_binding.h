// parleybot._native.Supervisor: the supervision policy (parleybot/supervisor.h)
// for the package's asyncio driver (parleybot/_supervise.py). The binding
// reads the monotonic clock for every input, so the driver passes no time;
// the actions come back as tuples.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindSupervisor(pybind11::module_& m);

}  // namespace parleybot::python
