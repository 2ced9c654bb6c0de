/*
 * Keeps the Python handlers per dispatch id and runs them when the control raises an event. An
 * event reaches call with its arguments already converted, and call hands them to invoke for one
 * handler after another. Failures of a handler, or of onResult, gather in handlerFailed, which
 * reports them or parks them in pending_ until takePending raises them. No Python error crosses
 * into the control on that path.
 */
#include "event_sink.h"

#include <algorithm>

#include "texts.h"

namespace parleybot::python {

namespace {

using Id = DispatchId;

py::str eventNameText(Id id) {
    const std::string_view name = eventName(id);
    return py::str(name.data(), name.size());
}

}  // namespace

// Slot 0 stays unused because ids start at 1, so kSlots is the table size plus one and the highest
// valid id is kSlots - 1.
void PyEventSink::add(int id, py::object handler) {
    if (id < 1 || static_cast<std::size_t>(id) >= kSlots) throw py::value_error("no such event id");
    handlers_[static_cast<std::size_t>(id)].push_back(std::move(handler));
}

// Takes out the first match only, so a handler added twice needs two removals.
bool PyEventSink::remove(int id, py::handle handler) {
    if (id < 1 || static_cast<std::size_t>(id) >= kSlots) return false;
    auto& list = handlers_[static_cast<std::size_t>(id)];
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Equality matters for bound methods: Python makes a new object at each access, equal to
        // the earlier one but not identical.
        if (it->is(handler) || it->equal(handler)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t PyEventSink::count(int id) const {
    if (id < 1 || static_cast<std::size_t>(id) >= kSlots) return 0;
    return handlers_[static_cast<std::size_t>(id)].size();
}

void PyEventSink::call(Id id, PyObject* const* args, std::size_t n) {
    const auto& list = handlers_[static_cast<std::size_t>(id)];
    if (list.size() == 1) {
        const py::object handler = list.front();  // it may remove itself
        invoke(id, handler, args, n);
        return;
    }
    // A handler may add or remove handlers (wait_for does): run the ones
    // that were there when the event was raised.
    const std::vector<py::object> snapshot = list;
    for (const py::object& handler : snapshot)
        if (!invoke(id, handler, args, n)) return;
}

bool PyEventSink::invoke(Id id, const py::object& handler, PyObject* const* args, std::size_t n) {
    // The offset flag lets the callee overwrite args[-1] for a moment; deliver leaves a spare slot
    // in front of the arguments for this.
    PyObject* result =
        PyObject_Vectorcall(handler.ptr(), args, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    if (!result) {
        handlerFailed(id);
        // An ordinary exception leaves pending_ empty, so the next handler still runs.
        return !pending_;
    }
    py::object value = py::reinterpret_steal<py::object>(result);
    if (result == Py_None || !onResult) return true;
    PyObject* r = PyObject_CallFunctionObjArgs(onResult.ptr(), eventNameText(id).ptr(), result,
                                               nullptr);
    if (!r) {
        handlerFailed(id);
        return !pending_;
    }
    Py_DECREF(r);
    return true;
}

// Takes the current Python error and clears it, whether it came from a handler, from onResult or
// from converting an argument.
void PyEventSink::handlerFailed(Id id) {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (trace && value) PyException_SetTraceback(value, trace);
    py::object exception = py::reinterpret_steal<py::object>(value);
    Py_XDECREF(type);
    Py_XDECREF(trace);
    if (!exception) return;
    if (!PyObject_IsInstance(exception.ptr(), PyExc_Exception)) {
        // The first one wins; a later one is dropped while this waits.
        if (!pending_) pending_ = exception;
        return;
    }
    if (!onError) return;
    PyObject* r = PyObject_CallFunctionObjArgs(onError.ptr(), eventNameText(id).ptr(),
                                               exception.ptr(), nullptr);
    if (r) {
        Py_DECREF(r);
    } else {
        PyErr_WriteUnraisable(onError.ptr());
    }
}

void PyEventSink::takePending() {
    if (!pending_) return;
    py::object e = std::move(pending_);
    // Emptied before the throw, so the same exception is raised once.
    pending_ = py::object();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
}

void PyEventSink::notice(const char* kind, py::dict fields) {
    if (!onNotice) return;
    try {
        onNotice(kind, fields);
    } catch (py::error_already_set& e) {
        // Puts the error back as Python's current one, which PyErr_WriteUnraisable reports and
        // clears.
        e.restore();
        PyErr_WriteUnraisable(onNotice.ptr());
    }
}

// Py_VISIT skips null pointers and returns early when visit gives a nonzero result. A new Python
// member must be added here and in clear.
int PyEventSink::traverse(visitproc visit, void* arg) {
    for (const auto& list : handlers_)
        for (const py::object& h : list) Py_VISIT(h.ptr());
    Py_VISIT(onResult.ptr());
    Py_VISIT(onError.ptr());
    Py_VISIT(onNotice.ptr());
    Py_VISIT(pending_.ptr());
    return 0;
}

void PyEventSink::clear() {
    for (auto& list : handlers_) list.clear();
    onResult = py::object();
    onError = py::object();
    onNotice = py::object();
    pending_ = py::object();
}

void PyEventSink::loginDone(const LoginOutcome& outcome) {
    if (!onNotice) return;
    py::dict fields;
    fields["logged_in"] = outcome.loggedIn;
    fields["sid"] = textOf(outcome.sid);
    notice("login", fields);
}

void PyEventSink::webFlowDone(const WebFlowOutcome& outcome) {
    if (!onNotice) return;
    static constexpr const char* kFlows[] = {"retrieve_passy", "signup", "change_password"};
    py::dict fields;
    // The enum's value is the index, so kFlows must keep the order of the enumerators.
    fields["flow"] = kFlows[static_cast<int>(outcome.flow)];
    fields["received"] = outcome.received;
    // None means no passy came, which differs from an empty one.
    fields["passy"] = outcome.passy ? py::object(textOf(*outcome.passy)) : py::object(py::none());
    fields["http_status"] = outcome.httpStatus;
    fields["text"] = textOf(outcome.text);
    fields["wrong_password"] = outcome.wrongPassword;
    fields["reason"] = textOf(outcome.reason);
    notice("web", fields);
}

}  // namespace parleybot::python
