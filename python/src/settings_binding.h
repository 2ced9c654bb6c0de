// parleybot.Settings: the control's settings with their fields in snake
// case (registration_host, web_port, ...), built from keyword arguments.
#pragma once

#include <pybind11/pybind11.h>

#include "parleybot/settings.h"

namespace parleybot::python {

void bindSettings(pybind11::module_& m);
// Settings from keyword arguments named after the fields; TypeError for an
// unknown name.
Settings settingsFrom(const pybind11::kwargs& fields);

}  // namespace parleybot::python
