// The supervision state machine.
//
// Rules:
// - An attempt is one passy fetch (only when the credentials are a password)
//   and one chat login. Each step has `loginDeadline` from its start.
// - A failed attempt (a chat connection that closed or was refused, a passy
//   that could not be fetched, a step past its deadline, an online session
//   that dropped or fell silent) asks the strategy for the delay before the
//   next one; no delay means give up.
// - A refused login, a refused password, a driver that cannot start an
//   attempt, and stop() end supervision; so does giving up. Ended is final.
// - Leaving Online (whatever the reason) first checks the session's length:
//   one that stayed `stableSession` makes the next failure the first again.
//   The rejoin steps still queued are dropped from the queue, because the
//   plan sends them again at the next login.
// - Close comes before any other action of the same transition, and no
//   close report is expected after it.
// - A pair (state, event) that has no row changes nothing: a login notice
//   while waiting, a close report while fetching the passy (the web flow's
//   own notice says how that fetch ended), anything once Ended.
//
// Theory of operation: every input becomes an Event and one lookup in
// kTransitions, whose row says whether to close the connection, what to do
// and where to go. Two destinations are decided in code, beside the table:
// FirstStep (fetch the passy first, or log in straight away) and RetryOrEnd
// (the strategy's answer). Timers are not events of their own: timerFired
// turns whichever deadline of the current state has passed into its event.
// After every input, settle() (pacing.cpp) lets out what the bucket allows
// while online and expires what waited too long while offline.
#include <algorithm>
#include <array>
#include <cmath>

#include "parleybot/errors.h"
#include "supervise/supervisor_state.h"

namespace parleybot {

namespace {

using State = Supervisor::State;
using Impl = supervise::detail::SupervisorCore;
namespace sv = supervise;

enum class Event {
    Start,
    PassyFetched,
    PassyNotFetched,
    PasswordRefused,
    LoginSucceeded,
    LoginRefused,
    SocketClosed,
    NotALoginReply,
    StepDeadline,
    SilenceTimeout,
    WaitOver,
    CannotConnect,
    Stop,
};

enum class Do { beginAttempt, connectChat, goOnline, fail, end };

// A concrete state, or one of the two decided in code.
enum class To { FetchingPassy, LoggingIn, Online, Waiting, Ended, FirstStep, RetryOrEnd };

struct Transition {
    State from;
    Event event;
    bool close;
    Do effect;
    To to;
};

using enum Event;

constexpr bool kClose = true;
constexpr bool kKeep = false;

// clang-format off
constexpr std::array kTransitions{
    //         from                  event             close   do                 to
    Transition{State::Idle,           Start,            kKeep,  Do::beginAttempt,  To::FirstStep},
    Transition{State::Waiting,        WaitOver,         kKeep,  Do::beginAttempt,  To::FirstStep},

    Transition{State::FetchingPassy,  PassyFetched,     kKeep,  Do::connectChat,   To::LoggingIn},
    Transition{State::FetchingPassy,  PassyNotFetched,  kClose, Do::fail,          To::RetryOrEnd},
    Transition{State::FetchingPassy,  StepDeadline,     kClose, Do::fail,          To::RetryOrEnd},
    Transition{State::FetchingPassy,  PasswordRefused,  kClose, Do::end,           To::Ended},
    Transition{State::FetchingPassy,  CannotConnect,    kClose, Do::end,           To::Ended},
    Transition{State::FetchingPassy,  Stop,             kClose, Do::end,           To::Ended},

    Transition{State::LoggingIn,      LoginSucceeded,   kKeep,  Do::goOnline,      To::Online},
    Transition{State::LoggingIn,      LoginRefused,     kClose, Do::end,           To::Ended},
    Transition{State::LoggingIn,      SocketClosed,     kKeep,  Do::fail,          To::RetryOrEnd},
    Transition{State::LoggingIn,      NotALoginReply,   kClose, Do::fail,          To::RetryOrEnd},
    Transition{State::LoggingIn,      StepDeadline,     kClose, Do::fail,          To::RetryOrEnd},
    Transition{State::LoggingIn,      CannotConnect,    kClose, Do::end,           To::Ended},
    Transition{State::LoggingIn,      Stop,             kClose, Do::end,           To::Ended},

    Transition{State::Online,         SocketClosed,     kKeep,  Do::fail,          To::RetryOrEnd},
    Transition{State::Online,         SilenceTimeout,   kClose, Do::fail,          To::RetryOrEnd},
    Transition{State::Online,         Stop,             kClose, Do::end,           To::Ended},

    Transition{State::Idle,           Stop,             kKeep,  Do::end,           To::Ended},
    Transition{State::Waiting,        Stop,             kKeep,  Do::end,           To::Ended},
};
// clang-format on

const Transition* find(State from, Event event) {
    for (const auto& t : kTransitions)
        if (t.from == from && t.event == event) return &t;
    return nullptr;
}

State concrete(To to) {
    switch (to) {
        case To::FetchingPassy: return State::FetchingPassy;
        case To::LoggingIn: return State::LoggingIn;
        case To::Online: return State::Online;
        case To::Waiting: return State::Waiting;
        default: return State::Ended;
    }
}

sv::EndReason endReasonOf(Event e) {
    switch (e) {
        case LoginRefused: return sv::EndReason::LoginRefused;
        case PasswordRefused: return sv::EndReason::PasswordRefused;
        case CannotConnect: return sv::EndReason::CannotConnect;
        default: return sv::EndReason::Stopped;
    }
}

std::string seconds(Duration d) {
    const double s = std::chrono::duration<double>(d).count();
    std::string text = std::to_string(s);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + " s";
}

// --- the effects ---

void finish(Impl& m, sv::EndReason reason, std::string text) {
    m.state = State::Ended;
    m.dropAll(sv::DropReason::Ended);
    m.emit(sv::End{reason, std::move(text)});
}

void beginAttempt(Impl& m, TimePoint now) {
    const int attempt = m.failures + 1;
    m.deadline = now + m.settings.loginDeadline;
    if (m.fetchPassyFirst) {
        m.state = State::FetchingPassy;
        m.emit(sv::FetchPassy{attempt});
    } else {
        m.state = State::LoggingIn;
        m.emit(sv::Connect{attempt});
    }
}

void connectChat(Impl& m, TimePoint now) {
    m.deadline = now + m.settings.loginDeadline;
    m.emit(sv::Connect{m.failures + 1});
}

void fail(Impl& m, TimePoint now, const std::string& why) {
    const int attempt = ++m.failures;
    const auto delay = m.strategy->delayAfter(attempt);
    if (!delay) {
        finish(m, sv::EndReason::GaveUp,
               "gave up after " + std::to_string(attempt) + " failed attempt" +
                   (attempt == 1 ? "" : "s") + "; the last: " + why);
        return;
    }
    m.state = State::Waiting;
    m.deadline = now + *delay;
    m.emit(sv::Retry{attempt, *delay, m.deadline, why});
}

void leaveOnline(Impl& m, TimePoint now) {
    if (now - m.onlineSince >= m.settings.stableSession) m.failures = 0;
    m.failuresAtDrop = m.failures;
    m.offlineSince = now;
    m.forgetPlanSteps();
}

std::string endText(Event e, const std::string& why) {
    switch (e) {
        case LoginRefused: return "the chat server refused the login";
        case PasswordRefused: return "the registration server refused the password";
        case CannotConnect: return "cannot connect: " + why;
        default: return "stopped";
    }
}

void handle(Impl& m, Event event, TimePoint now, const std::string& why) {
    const Transition* t = find(m.state, event);
    if (!t) return;
    if (t->close) m.emit(sv::Close{t->effect == Do::end ? endText(event, why) : why});
    if (t->from == State::Online) leaveOnline(m, now);
    if (t->to != To::FirstStep && t->to != To::RetryOrEnd) m.state = concrete(t->to);
    switch (t->effect) {
        case Do::beginAttempt: beginAttempt(m, now); break;
        case Do::connectChat: connectChat(m, now); break;
        case Do::goOnline:
            ++m.logins;
            m.onlineSince = m.lastReceived = now;
            m.probe = Impl::Probe::none;
            m.queuePlan(now);
            break;
        case Do::fail: fail(m, now, why); break;
        case Do::end: finish(m, endReasonOf(event), endText(event, why)); break;
    }
}

// The deadline of the current state as an event, once it has passed.
std::optional<Event> duePassed(const Impl& m, TimePoint now) {
    switch (m.state) {
        case State::FetchingPassy:
        case State::LoggingIn:
            if (now >= m.deadline) return StepDeadline;
            break;
        case State::Waiting:
            if (now >= m.deadline) return WaitOver;
            break;
        case State::Online:
            if (m.probe == Impl::Probe::sent && now >= m.probeSentAt + *m.settings.silenceTimeout)
                return SilenceTimeout;
            break;
        default: break;
    }
    return std::nullopt;
}

std::optional<TimePoint> stateWakeup(const Impl& m) {
    switch (m.state) {
        case State::FetchingPassy:
        case State::LoggingIn:
        case State::Waiting: return m.deadline;
        case State::Online:
            if (!m.settings.silenceTimeout || m.probe == Impl::Probe::queued) return std::nullopt;
            if (m.probe == Impl::Probe::sent) return m.probeSentAt + *m.settings.silenceTimeout;
            return m.lastReceived + *m.settings.silenceTimeout;
        default: return std::nullopt;
    }
}

void check(const SupervisorSettings& s) {
    if (!std::isfinite(s.rate) || s.rate <= 0)
        throw InvalidArgument("supervisor: the rate must be a positive number of commands a second");
    if (s.burst == 0) throw InvalidArgument("supervisor: the burst must be at least 1");
    if (s.queueLimit == 0) throw InvalidArgument("supervisor: the queue limit must be at least 1");
    const Duration zero{0};
    if (s.loginDeadline <= zero || s.stableSession < zero || s.maxAge < zero ||
        (s.silenceTimeout && *s.silenceTimeout <= zero))
        throw InvalidArgument("supervisor: deadlines and timeouts must be positive");
}

}  // namespace

supervise::detail::SupervisorCore::SupervisorCore(SupervisorSettings s, std::shared_ptr<ReconnectStrategy> r)
    : settings(std::move(s)),
      strategy(r ? std::move(r) : std::make_shared<ExponentialBackoff>()),
      bucket(settings.rate, settings.burst) {}

Supervisor::Supervisor(SupervisorSettings settings, std::shared_ptr<ReconnectStrategy> strategy) {
    check(settings);
    impl_ = std::make_unique<Impl>(std::move(settings), std::move(strategy));
}

Supervisor::~Supervisor() = default;

namespace {
void input(Impl& m, Event e, TimePoint now, std::string_view why = {}) {
    handle(m, e, now, std::string(why));
    m.settle(now);
}
}  // namespace

void Supervisor::start(TimePoint now, bool fetchPassyFirst) {
    if (impl_->state == State::Idle) impl_->fetchPassyFirst = fetchPassyFirst;
    input(*impl_, Start, now);
}
void Supervisor::passyFetched(TimePoint now) { input(*impl_, PassyFetched, now); }
void Supervisor::passyNotFetched(TimePoint now, std::string_view why) {
    input(*impl_, PassyNotFetched, now, why.empty() ? "the passy could not be fetched" : why);
}
void Supervisor::passwordRefused(TimePoint now) { input(*impl_, PasswordRefused, now); }
void Supervisor::loginSucceeded(TimePoint now) { input(*impl_, LoginSucceeded, now); }
void Supervisor::loginRefused(TimePoint now) { input(*impl_, LoginRefused, now); }
void Supervisor::socketClosed(TimePoint now, std::string_view why) {
    input(*impl_, SocketClosed, now, why.empty() ? "the connection closed" : why);
}
void Supervisor::received(TimePoint now) {
    if (impl_->state != State::Online) return;
    impl_->lastReceived = std::max(impl_->lastReceived, now);
    impl_->forgetProbe();
}
void Supervisor::unitArrived(TimePoint now, std::string_view unit) {
    if (impl_->state != State::LoggingIn || unit.empty()) return;
    const auto kind = static_cast<unsigned char>(unit[0]);
    if (unit.size() == 1 && kind == 128) return;
    if (kind >= 129 && kind <= 132) return;
    input(*impl_, NotALoginReply, now,
          "the chat server sent a frame of kind " + std::to_string(kind) +
              " during the login, which no login reply has");
}
void Supervisor::frameAnnounced(TimePoint now, std::size_t length) {
    if (impl_->state != State::LoggingIn || length <= kMaxLoginReplyPayload) return;
    input(*impl_, NotALoginReply, now,
          "the chat server announced a frame of " + std::to_string(length) +
              " bytes during the login; a login reply holds at most " +
              std::to_string(kMaxLoginReplyPayload));
}
void Supervisor::cannotConnect(TimePoint now, std::string_view why) {
    input(*impl_, CannotConnect, now, why);
}
void Supervisor::stop(TimePoint now) { input(*impl_, Stop, now); }

namespace {
// Quiet for silenceTimeout, no probe yet: one joins the queue.
bool probeDue(const Impl& m, TimePoint now) {
    return m.state == State::Online && m.settings.silenceTimeout && m.probe == Impl::Probe::none &&
           now >= m.lastReceived + *m.settings.silenceTimeout;
}

}  // namespace

void Supervisor::timerFired(TimePoint now) {
    Impl& m = *impl_;
    if (probeDue(m, now)) m.queueProbe(now);
    if (const auto due = duePassed(m, now)) {
        std::string why;
        if (*due == StepDeadline)
            why = std::string(m.state == State::FetchingPassy ? "no passy" : "no login") +
                  " within " + seconds(m.settings.loginDeadline);
        if (*due == SilenceTimeout)
            why = "nothing received for " + seconds(*m.settings.silenceTimeout) +
                  ", and no answer to a probe (idSearchforuser) within " +
                  seconds(*m.settings.silenceTimeout);
        handle(m, *due, now, why);
    }
    m.settle(now);
}

void Supervisor::loginDone(TimePoint now, const LoginOutcome& outcome) {
    if (outcome.loggedIn) {
        loginSucceeded(now);
    } else {
        loginRefused(now);
    }
}

void Supervisor::webFlowDone(TimePoint now, const WebFlowOutcome& outcome) {
    if (outcome.flow != WebFlow::RetrievePassy) return;
    if (outcome.passy && !outcome.passy->empty()) {
        passyFetched(now);
        return;
    }
    // The wrong-password page, or another answer without a passy, is a
    // refusal, unless the server itself is in trouble (5xx) or what came was
    // no HTTP reply: those may pass.
    const bool refusal = outcome.wrongPassword ||
                         (outcome.received && outcome.httpStatus >= 200 && outcome.httpStatus < 500);
    if (refusal) {
        passwordRefused(now);
    } else if (!outcome.received) {
        passyNotFetched(now, "no answer from the registration server");
    } else {
        passyNotFetched(now, "the registration server answered " +
                                 std::to_string(outcome.httpStatus) + " without a passy");
    }
}

std::vector<supervise::Action> Supervisor::takeActions() {
    std::vector<supervise::Action> out;
    out.swap(impl_->actions);
    return out;
}

std::optional<TimePoint> Supervisor::nextWakeup() const {
    const auto a = stateWakeup(*impl_);
    const auto b = impl_->queueWakeup();
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
}

Supervisor::State Supervisor::state() const { return impl_->state; }
std::size_t Supervisor::queued() const { return impl_->queue.size(); }
int Supervisor::failures() const { return impl_->failures; }
const SupervisorSettings& Supervisor::settings() const { return impl_->settings; }

std::string_view stateName(Supervisor::State state) {
    switch (state) {
        case State::Idle: return "Idle";
        case State::FetchingPassy: return "FetchingPassy";
        case State::LoggingIn: return "LoggingIn";
        case State::Online: return "Online";
        case State::Waiting: return "Waiting";
        case State::Ended: return "Ended";
    }
    return "?";
}

}  // namespace parleybot
