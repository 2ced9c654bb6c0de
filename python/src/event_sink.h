// The sink that hands the control's events to Python handlers.
//
// Each event has a list of handlers (plain callables); an event nobody
// handles costs one test and builds no Python object, which is what keeps
// the raw cmdIn and cmdSplit* events free for a bot that does not ask for
// them. Handlers run synchronously, in the order they were added, with the
// event's arguments in published order (texts as byte-string str, records
// as record objects).
//
// What a handler returns other than None (a coroutine of an `async def`
// handler) goes to `onResult(name, value)`, which schedules it. An Exception
// a handler raises goes to `onError(name, exception)` and the next handler
// runs; a BaseException that is no Exception (KeyboardInterrupt,
// SystemExit) is kept and raised again by takePending() once the control
// has returned to Python. The two outcome notices go to `onNotice`.
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>

#include "parleybot/event.h"
#include "parleybot/surface.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

// New references to the Python form of one event argument (nullptr with a
// Python error set when that fails).
inline PyObject* newArgument(std::string_view v) { return newText(v); }
inline PyObject* newArgument(bool v) { return PyBool_FromLong(v); }
inline PyObject* newArgument(std::int16_t v) { return PyLong_FromLong(v); }
inline PyObject* newArgument(std::int32_t v) { return PyLong_FromLong(v); }
template <class Record>
PyObject* newArgument(const Record& r) {
    try {
        return py::cast(r, py::return_value_policy::copy).release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    }
}

class PyEventSink : public EventSink {
public:
    static constexpr std::size_t kSlots = kEventTable.size() + 1;  // indexed by dispatch id

    void add(int id, py::object handler);
    bool remove(int id, py::handle handler);  // false when it was not there
    std::size_t count(int id) const;

    py::object onResult;  // (name, value)
    py::object onError;   // (name, exception)
    py::object onNotice;  // (kind, dict): "login" or "web"

    // Raises the BaseException a handler left, if any.
    void takePending();

    int traverse(visitproc visit, void* arg);
    void clear();

    // Every event, as a call of its handlers (take below).
    void onEvent(const Event& event) override {
        std::visit([this](const auto& e) { take(e); }, event);
    }

private:
    // One per row of the event table (parleybot/surface.h): its fields in
    // published order.
#define PB_SINK_FIELD(name, type, doc) , e.name
#define PB_SINK_EVENT(id, name, doc, ...)                                                 \
    void take(const events::name& e) {                                                   \
        (void)e;                                                                         \
        deliver(DispatchId::name PARLEYBOT_SURFACE_EACH(PB_SINK_FIELD, __VA_ARGS__));     \
    }
    PARLEYBOT_EVENTS(PB_SINK_EVENT)
#undef PB_SINK_EVENT
#undef PB_SINK_FIELD
    void take(const LoginOutcome& outcome) { loginDone(outcome); }
    void take(const WebFlowOutcome& outcome) { webFlowDone(outcome); }
    void loginDone(const LoginOutcome& outcome);
    void webFlowDone(const WebFlowOutcome& outcome);

    bool wanted(DispatchId id) const {
        return !handlers_[static_cast<std::size_t>(id)].empty();
    }
    template <class... A>
    void deliver(DispatchId id, const A&... args) {
        if (!wanted(id)) return;
        PyObject* converted[sizeof...(A) + 1] = {nullptr, newArgument(args)...};
        bool ok = true;
        for (std::size_t i = 1; i <= sizeof...(A); ++i) ok = ok && converted[i];
        if (ok) {
            call(id, converted + 1, sizeof...(A));
        } else {
            handlerFailed(id);
        }
        for (PyObject* o : converted) Py_XDECREF(o);
    }
    void call(DispatchId id, PyObject* const* args, std::size_t n);
    // False when a BaseException stops the delivery.
    bool invoke(DispatchId id, const py::object& handler, PyObject* const* args, std::size_t n);
    void handlerFailed(DispatchId id);
    void notice(const char* kind, py::dict fields);

    std::array<std::vector<py::object>, kSlots> handlers_;
    py::object pending_;  // a BaseException to raise again
};

}  // namespace parleybot::python
