// The Control class: construction, the socket driver's entry points, the
// handler registry and the host callbacks. The published surface itself is
// bound by bindSurface (surface_binding.cpp).
#include "control.h"

#include "settings_binding.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

Control::Control(Settings settings, py::object driver)
    : bot(socket, host, &meter, std::move(settings)) {
    socket.driver = std::move(driver);
}

namespace {

// The socket callbacks run the control, whose handlers may have left a
// KeyboardInterrupt or SystemExit to raise again here.
template <class F>
void runControl(Control& c, F step) {
    step();
    c.sink.takePending();
}

// The control inside an instance, or nullptr while there is none: the
// collector may visit an instance that is still being laid out or built
// (allocations start collections), so this reads pybind11's instance record
// and throws nothing. Control has one registered type and a small holder,
// so its instances use pybind11's simple layout once laid out.
Control* controlIn(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    if (!inst->simple_layout || !inst->simple_holder_constructed) return nullptr;
    return static_cast<Control*>(inst->simple_value_holder[0]);
}

int traverseControl(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Control* c = controlIn(self);
    if (!c) return 0;
    Py_VISIT(c->socket.driver.ptr());
    Py_VISIT(c->host.onMessage.ptr());
    Py_VISIT(c->host.onDiagnostic.ptr());
    return c->sink.traverse(visit, arg);
}

int clearControl(PyObject* self) {
    Control* c = controlIn(self);
    if (!c) return 0;
    c->sink.clear();
    c->host.onMessage = py::object();
    c->host.onDiagnostic = py::object();
    c->socket.driver = py::object();
    return 0;
}

// The collector must not visit a control while it is being destroyed:
// destroying it releases Python objects, which may start a collection. This
// pybind11 leaves the instance tracked through its dealloc, so untrack first.
void deallocControl(PyObject* self) {
    PyObject_GC_UnTrack(self);
    py::detail::pybind11_object_dealloc(self);
}

}  // namespace

void bindControl(py::module_& m) {
    py::class_<Control> cls(
        m, "Control", py::custom_type_setup([](PyHeapTypeObject* heapType) {
            // It holds Python objects (handlers, the driver) that hold it:
            // the collector must see those references to free a bot.
            PyTypeObject* type = &heapType->ht_type;
            type->tp_flags |= Py_TPFLAGS_HAVE_GC;
            type->tp_traverse = traverseControl;
            type->tp_clear = clearControl;
            type->tp_dealloc = deallocControl;
        }),
        "The control: one bot with at most one network session at a time.");
    cls.def(py::init([](const Settings& settings, py::object driver) {
                return std::make_unique<Control>(settings, std::move(driver));
            }),
            py::arg("settings"), py::arg("driver"));

    // The socket driver's entry points (parleybot/_transport.py).
    cls.def("_socket_connected", [](Control& c) { runControl(c, [&] { c.socket.connected(); }); });
    cls.def("_socket_arrived", [](Control& c, const py::bytes& data) {
        const std::string_view bytes(PyBytes_AS_STRING(data.ptr()),
                                     static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr())));
        runControl(c, [&] { c.socket.arrived(bytes); });
    });
    cls.def("_socket_closed", [](Control& c) { runControl(c, [&] { c.socket.closed(); }); });
    cls.def_property_readonly("_socket_state", [](const Control& c) { return c.socket.State(); });
    cls.def_property_readonly("_remote_host",
                              [](const Control& c) { return textOf(c.socket.RemoteHost()); });

    // The handler registry (parleybot/_dispatch.py).
    cls.def("_add_handler", [](Control& c, int id, py::object fn) { c.sink.add(id, std::move(fn)); });
    cls.def("_remove_handler",
            [](Control& c, int id, py::handle fn) { return c.sink.remove(id, fn); });
    cls.def("_handler_count", [](const Control& c, int id) { return c.sink.count(id); });
    // None leaves a callback unset.
    cls.def("_set_callbacks", [](Control& c, py::object onResult, py::object onError,
                                 py::object onNotice, py::object onMessage, py::object onDiagnostic) {
        auto unlessNone = [](py::object& o) { return o.is_none() ? py::object() : std::move(o); };
        c.sink.onResult = unlessNone(onResult);
        c.sink.onError = unlessNone(onError);
        c.sink.onNotice = unlessNone(onNotice);
        c.host.onMessage = unlessNone(onMessage);
        c.host.onDiagnostic = unlessNone(onDiagnostic);
    });
    // What the control counted (parleybot/_watch.py serves it).
    cls.def("_counts", [](const Control& c) {
        py::dict events;
        for (std::size_t kind = 0; kind < kEventKinds; ++kind)
            events[py::str(std::string(eventKindName(kind)))] = c.meter.events()[kind];
        const ChatTraffic t = chatTraffic(c.bot);
        const HandlerTimes& h = c.meter.handler();
        py::list buckets;
        for (std::size_t i = 0; i < HandlerTimes::kBounds.size(); ++i)
            buckets.append(py::make_tuple(HandlerTimes::kBounds[i], h.counts[i]));
        py::dict out;
        out["events"] = events;
        out["frames"] = py::make_tuple(t.framesIn, t.framesOut);
        out["bytes"] = py::make_tuple(t.bytesIn, t.bytesOut);
        out["handler_buckets"] = buckets;  // (bound, count at or below it, not cumulative)
        out["handler_count"] = h.count;
        out["handler_seconds"] = h.seconds;
        return out;
    });
    cls.def_property_readonly("settings", [](const Control& c) { return c.bot.settings(); },
                              "The settings the bot was built with (a copy).");

    bindSurface(cls);
}

}  // namespace parleybot::python
