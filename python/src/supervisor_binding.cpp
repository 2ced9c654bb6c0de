/*
 * Offers the supervision policy to Python as an object that takes in events and gives out actions.
 * An event method stamps the event with now() and passes it to the policy; the caller then fetches
 * the resulting tuples with take_actions and carries them out, and next_wakeup tells it when to
 * call timer_fired. Calls such as go_to_room are handed over as steps with their arguments. A step
 * can come back inside a "send" tuple, and perform then runs it on a Control.
 */
#include "supervisor_binding.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "arg_types.h"
#include "control.h"
#include "../../src/overloaded.h"
#include "parleybot/supervisor.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;
namespace sv = supervise;

namespace {


// The test is written as a negation so that NaN is refused too, since any comparison with NaN is
// false. `what` is the Python keyword, so the ValueError names the argument at fault. A fraction
// finer than Duration's tick is cut off, not rounded.
Duration duration(double seconds, const char* what) {
    if (!(seconds >= 0)) throw py::value_error(std::string(what) + " must be 0 or more seconds");
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// These strings are part of what the Python driver sees, as the second item of an "end" tuple. The
// switch has no default, so a compiler can warn when a new reason lacks a name.
const char* endName(sv::EndReason r) {
    switch (r) {
    case sv::EndReason::Stopped: return "stopped";
    case sv::EndReason::LoginRefused: return "login_refused";
    case sv::EndReason::PasswordRefused: return "password_refused";
    case sv::EndReason::GaveUp: return "gave_up";
    case sv::EndReason::CannotConnect: return "cannot_connect";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

// A remembered step, held opaquely (a std::variant would be converted to
// its alternative, which has no Python type).
struct Step {
    RejoinStep step;
};

// ("fetch_passy", attempt), ("connect", attempt), ("close", reason),
// ("send", id, call, step or None), ("retry", attempt, delay s, reason),
// ("back_online", attempts, offline s), ("dropped", reason, ids, calls),
// ("end", reason, text).
py::tuple toPython(sv::Action action) {
    // Overloaded joins the lambdas into one visitor, and std::visit does not compile if an
    // alternative of Action has no match. The item order in each tuple is the contract with the
    // driver, so a change here needs the same change there.
    return std::visit(
        Overloaded{
            [](const sv::FetchPassy& a) { return py::make_tuple("fetch_passy", a.attempt); },
            [](const sv::Connect& a) { return py::make_tuple("connect", a.attempt); },
            [](const sv::Close& a) { return py::make_tuple("close", textOf(a.reason)); },
            [](const sv::Send& a) {
                // The step is copied into a Step of its own, so the Python object does not depend
                // on the action, which is gone after the conversion. Both branches are made
                // py::object because the conditional needs one common type.
                py::object step = a.step ? py::cast(Step{*a.step}) : py::object(py::none());
                return py::make_tuple("send", a.id, textOf(a.call), step);
            },
            [](const sv::Retry& a) {
                return py::make_tuple("retry", a.attempt, seconds(a.delay), textOf(a.reason));
            },
            [](const sv::BackOnline& a) {
                return py::make_tuple("back_online", a.attempts, seconds(a.offline));
            },
            [](const sv::Dropped& a) {
                // Built by hand because the calls must pass through textOf; the ids need no such
                // step and are converted as a whole.
                py::list calls;
                for (const auto& c : a.calls) calls.append(textOf(c));
                return py::make_tuple("dropped",
                                      a.reason == sv::DropReason::Expired ? "expired" : "ended",
                                      py::cast(a.ids), calls);
            },
            [](const sv::End& a) { return py::make_tuple("end", endName(a.reason), textOf(a.text)); },
        },
        std::move(action));
}

struct NativeSupervisor {
    std::unique_ptr<Supervisor> policy;
    // A replay's virtual clock (seconds, as the loop's time()); the steady
    // clock without one.
    py::object clock;

    // The clock is a null object until use_clock is called, and None afterwards selects the steady
    // clock again. A clock that returns 2.5 gives a TimePoint two and a half seconds after the
    // epoch. The two clocks need not share a starting point, so switching while the policy holds
    // times from the other one would make its deadlines meaningless. Calling the clock runs Python
    // code, so the interpreter lock must be held.
    TimePoint now() const {
        if (!clock || clock.is_none()) return SupervisorClock::now();
        return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(clock().cast<double>())));
    }
};

}  // namespace

void bindSupervisor(py::module_& m) {
    // toPython casts steps to this class, and that cast fails at run time unless the class is
    // registered.
    py::class_<Step>(m, "RejoinStep", "A remembered call that a login sends again.")
        .def_property_readonly("call", [](const Step& s) { return std::string(callName(s.step)); });

    // The new exception derives from the module's Error, so Error must already be in the module
    // when this runs.
    auto refused = py::register_exception<SendRefused>(m, "SendRefused",
                                                       m.attr("Error").ptr());
    refused.doc() = "The paced queue is full, or supervision has ended: the call was not queued.";

    py::class_<NativeSupervisor>(m, "Supervisor", "The supervision policy: decides, does nothing.")
        .def(py::init([](double loginDeadline, double stableSession, double rate, std::size_t burst,
                         std::size_t queueLimit, double maxAge, std::optional<double> silenceTimeout,
                         double backoffBase, double backoffCap, int maxAttempts,
                         std::optional<std::uint64_t> seed) {
                 // Bad durations and a negative max_attempts raise ValueError here, before any
                 // policy is built.
                 SupervisorSettings s;
                 s.loginDeadline = duration(loginDeadline, "login_deadline");
                 s.stableSession = duration(stableSession, "stable_session");
                 s.rate = rate;
                 s.burst = burst;
                 s.queueLimit = queueLimit;
                 s.maxAge = duration(maxAge, "max_age");
                 // None leaves the value that SupervisorSettings itself starts with.
                 if (silenceTimeout) s.silenceTimeout = duration(*silenceTimeout, "silence_timeout");
                 BackoffSettings b;
                 b.base = duration(backoffBase, "backoff_base");
                 b.cap = duration(backoffCap, "backoff_cap");
                 // Taken as a signed int so that -1 gets this message instead of a general
                 // conversion error.
                 if (maxAttempts < 0) throw py::value_error("max_attempts must be 0 or more");
                 b.maxAttempts = maxAttempts;
                 b.seed = seed;
                 auto n = std::make_unique<NativeSupervisor>();
                 // The policy takes ownership of the backoff, which gets its seed with its other
                 // settings.
                 n->policy = std::make_unique<Supervisor>(
                     s, std::make_unique<ExponentialBackoff>(b));
                 return n;
             }),
             py::kw_only(), py::arg("login_deadline") = 30.0, py::arg("stable_session") = 60.0,
             py::arg("rate") = 8.0, py::arg("burst") = 16, py::arg("queue_limit") = 1000,
             py::arg("max_age") = 30.0, py::arg("silence_timeout") = py::none(),
             py::arg("backoff_base") = 1.0, py::arg("backoff_cap") = 60.0,
             py::arg("max_attempts") = 0, py::arg("seed") = py::none())
        .def("start", [](NativeSupervisor& s, bool fetchPassyFirst) {
            s.policy->start(s.now(), fetchPassyFirst);
        })
        .def("passy_fetched", [](NativeSupervisor& s) { s.policy->passyFetched(s.now()); })
        .def("passy_not_fetched",
             [](NativeSupervisor& s, const std::string& why) { s.policy->passyNotFetched(s.now(), why); })
        .def("password_refused", [](NativeSupervisor& s) { s.policy->passwordRefused(s.now()); })
        .def("login_succeeded", [](NativeSupervisor& s) { s.policy->loginSucceeded(s.now()); })
        .def("login_refused", [](NativeSupervisor& s) { s.policy->loginRefused(s.now()); })
        .def("socket_closed",
             [](NativeSupervisor& s, const std::string& why) { s.policy->socketClosed(s.now(), why); })
        .def("received", [](NativeSupervisor& s) { s.policy->received(s.now()); })
        .def("cannot_connect",
             [](NativeSupervisor& s, const std::string& why) { s.policy->cannotConnect(s.now(), why); })
        .def("timer_fired", [](NativeSupervisor& s) { s.policy->timerFired(s.now()); })
        .def("stop", [](NativeSupervisor& s) { s.policy->stop(s.now()); })
        .def("send", [](NativeSupervisor& s, const std::string& call) {
            // The SendRefused that the policy throws reaches Python as the exception class
            // registered above.
            return s.policy->send(s.now(), call);
        })
        .def("go_to_room",
             [](NativeSupervisor& s, const ByteText& url, IntegerArg number, IntegerArg x,
                IntegerArg y, BooleanArg privateRoom, const ByteText& privateName) {
                 // Unlike send, which passes on only the text it is given, this call and the three
                 // after it hand over typed steps with all arguments. That lets the policy keep a
                 // step and return it whole when it has to be sent again.
                 s.policy->goToRoom(s.now(), RoomStep(url.value, number.value, x.value, y.value,
                                                    privateRoom.value, privateName.value));
             })
        .def("set_identity",
             [](NativeSupervisor& s, const ByteText& name, const ByteText& location,
                const ByteText& email) {
                 s.policy->setIdentity(s.now(), IdentityStep{name.value, location.value, email.value});
             })
        .def("set_avatar",
             [](NativeSupervisor& s, const ByteText& path, const ByteText& number) {
                 s.policy->setAvatar(s.now(), AvatarStep{path.value, number.value});
             })
        .def("submit_buddy_list",
             [](NativeSupervisor& s, LongArg count, const ByteText& users) {
                 s.policy->submitBuddyList(s.now(), BuddyListStep{count.value, users.value});
             })
        .def("use_clock", [](NativeSupervisor& s, py::object clock) { s.clock = std::move(clock); },
             "Reads the time from clock() (seconds) from now on: a replay's virtual clock.")
        .def("take_actions",
             [](NativeSupervisor& s) {
                 py::list out;
                 // The list keeps the order in which the policy gave the actions, and the caller
                 // should carry them out in that order. Each action is moved into toPython, so it
                 // must not be read afterwards.
                 for (auto& a : s.policy->takeActions()) out.append(toPython(std::move(a)));
                 return out;
             })
        .def("next_wakeup",
             [](const NativeSupervisor& s) -> py::object {
                 const auto at = s.policy->nextWakeup();
                 if (!at) return py::none();
                 // The result is a delay, so the driver need not know which clock is in use. If
                 // the wakeup was set for 12.0 and the clock reads 12.5, it gets -0.5 and should
                 // call timer_fired at once.
                 return py::float_(std::chrono::duration<double>(*at - s.now()).count());
             },
             "Seconds until timer_fired is due (0 or less: now), or None.")
        .def_property_readonly("state",
                               [](const NativeSupervisor& s) {
                                   return std::string(stateName(s.policy->state()));
                               })
        .def_property_readonly("queued", [](const NativeSupervisor& s) { return s.policy->queued(); })
        .def_property_readonly("failures",
                               [](const NativeSupervisor& s) { return s.policy->failures(); });

    // Meant for the last item of a "send" tuple when it is a step; None does not convert to the
    // Step reference, so the driver has to test for it first.
    m.def("perform", [](Control& c, const Step& s) { perform(c.bot, s.step); },
          "Calls the remembered step's method on the bot.");
}

}  // namespace parleybot::python
