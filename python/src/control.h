// One bot as the Python package sees it: the control over a PySocket and a
// PyHost, with the event sink that calls the Python handlers. The Python
// class parleybot.Bot derives from the binding of this struct, so the
// published methods and properties are the bot's own.
#pragma once

#include <pybind11/pybind11.h>

#include "event_sink.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/bot_metrics.h"
#include "py_socket.h"

namespace parleybot::python {

struct Control {
    Control(Settings settings, pybind11::object driver);

    PySocket socket;
    PyHost host;
    PyEventSink sink;
    EventMeter meter{&sink};  // counts the events and times the handlers (Bot(metrics=...))
    ParleyBot bot;
};

void bindControl(pybind11::module_& m);
// The published methods and properties, on the class of Control.
void bindSurface(pybind11::class_<Control>& cls);

}  // namespace parleybot::python
