// Everything a Supervisor remembers, shared by its two files: the state
// machine (supervisor.cpp) and the queue, bucket and rejoin plan
// (pacing.cpp).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "parleybot/supervisor.h"
#include "supervise/token_bucket.h"

namespace parleybot {

namespace supervise::detail {

// The supervisor's state, at namespace scope so the free functions of its
// two files can name it; Supervisor::Impl (private) is this and no more.
struct SupervisorCore {
    using State = Supervisor::State;

    struct Waiting {
        CommandId id;
        std::string call;
        TimePoint queuedAt;
        std::optional<RejoinStep> step;  // set for the supervisor's own rejoin calls
    };
    struct Plan {  // the last call of each kind, in the order a rejoin sends them
        std::optional<RoomStep> room;
        std::optional<IdentityStep> identity;
        std::optional<AvatarStep> avatar;
        std::optional<BuddyListStep> buddies;
    };

    SupervisorCore(SupervisorSettings s, std::shared_ptr<ReconnectStrategy> r);

    SupervisorSettings settings;
    std::shared_ptr<ReconnectStrategy> strategy;
    std::vector<supervise::Action> actions;

    State state = State::Idle;
    bool fetchPassyFirst = false;
    int failures = 0;           // failed attempts in a row
    int failuresAtDrop = 0;     // `failures` when the last session dropped, before its own
    int logins = 0;             // successful logins so far
    TimePoint deadline{};       // of the passy fetch, the login or the wait
    TimePoint onlineSince{};
    TimePoint offlineSince{};
    TimePoint lastReceived{};
    enum class Probe { none, queued, sent } probe = Probe::none;  // the silence probe
    TimePoint probeSentAt{};

    std::deque<Waiting> queue;
    CommandId nextId = 1;
    std::size_t planStepsWaiting = 0;  // rejoin steps of this login not yet sent
    std::optional<supervise::BackOnline> backOnline;  // announced once they are
    Plan plan;
    Plan sentThisLogin;  // the rejoin steps this login has sent
    supervise::TokenBucket bucket;

    template <class A>
    void emit(A a) {
        actions.emplace_back(std::in_place_type<A>, std::move(a));
    }

    // pacing.cpp: what runs after every input, beside the transitions.
    void settle(TimePoint now);         // expire while offline, send while online
    void expire(TimePoint now);         // drops what waited maxAge
    void queuePlan(TimePoint now);      // a login: the rejoin steps go first
    void forgetPlanSteps();             // a drop: the plan will send them again
    void queueProbe(TimePoint now);     // silence: the probe joins the queue
    void forgetProbe();                 // something arrived: the probe is not awaited
    void dropAll(supervise::DropReason why);
    std::optional<TimePoint> queueWakeup() const;
    void refuseUnlessRoom(std::string_view call) const;  // throws SendRefused
    template <class Step>
    void remember(TimePoint now, Step step);  // a rejoin call: the plan, and the queue when online
    template <class Step>
    void queueOnce(TimePoint now, Step step);  // online: one step of its kind per login
};

}  // namespace supervise::detail

struct Supervisor::Impl : supervise::detail::SupervisorCore {
    using SupervisorCore::SupervisorCore;
};

}  // namespace parleybot
