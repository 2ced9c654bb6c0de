// The supervisor's queue: commands from the program and the rejoin steps,
// let out through the token bucket while a session is logged in, kept (up
// to their age limit) while none is.
//
// The queue is in the order of the calls, so it is also in the order of
// their times: the command at the front is always the oldest, and the one
// to expire first. At a login the rejoin steps go in front of it, room first;
// when the last of them has gone out, a login after a drop is announced with
// one BackOnline.
#include <algorithm>
#include <type_traits>

#include "supervise/supervisor_state.h"

namespace parleybot {

namespace {

using State = Supervisor::State;
namespace sv = supervise;

template <class Step>
std::optional<Step>& slotOf(supervise::detail::SupervisorCore::Plan& plan) {
    if constexpr (std::is_same_v<Step, RoomStep>) return plan.room;
    if constexpr (std::is_same_v<Step, IdentityStep>) return plan.identity;
    if constexpr (std::is_same_v<Step, AvatarStep>) return plan.avatar;
    if constexpr (std::is_same_v<Step, BuddyListStep>) return plan.buddies;
}

void noteSent(supervise::detail::SupervisorCore::Plan& sent, const RejoinStep& step) {
    std::visit(
        [&](const auto& s) {
            using Step = std::decay_t<decltype(s)>;
            if constexpr (!std::is_same_v<Step, ProbeStep>) slotOf<Step>(sent) = s;
        },
        step);
}

}  // namespace

void supervise::detail::SupervisorCore::settle(TimePoint now) {
    bucket.refill(now);
    if (state != State::Online) {
        expire(now);
        return;
    }
    auto announce = [this] {
        if (!backOnline || planStepsWaiting > 0) return;
        emit(*backOnline);
        backOnline.reset();
    };
    announce();
    while (!queue.empty() && bucket.take()) {
        Waiting w = std::move(queue.front());
        queue.pop_front();
        const bool isProbe = w.step && std::holds_alternative<ProbeStep>(*w.step);
        const bool planStep = w.step && !isProbe && planStepsWaiting > 0;
        if (isProbe) {
            probe = Probe::sent;
            probeSentAt = now;
        } else if (w.step) {
            noteSent(sentThisLogin, *w.step);
        }
        emit(sv::Send{w.id, std::move(w.call), std::move(w.step)});
        if (planStep) {
            --planStepsWaiting;
            announce();
        }
    }
}

void supervise::detail::SupervisorCore::expire(TimePoint now) {
    sv::Dropped dropped{sv::DropReason::Expired, {}, {}};
    while (!queue.empty() && now - queue.front().queuedAt >= settings.maxAge) {
        dropped.ids.push_back(queue.front().id);
        dropped.calls.push_back(std::move(queue.front().call));
        queue.pop_front();
    }
    if (!dropped.ids.empty()) emit(std::move(dropped));
}

void supervise::detail::SupervisorCore::queuePlan(TimePoint now) {
    // What waited too long while offline goes before the login lets it out.
    expire(now);
    std::vector<RejoinStep> steps;
    if (plan.room) steps.emplace_back(*plan.room);
    if (plan.identity) steps.emplace_back(*plan.identity);
    if (plan.avatar) steps.emplace_back(*plan.avatar);
    if (plan.buddies) steps.emplace_back(*plan.buddies);
    const CommandId first = nextId;
    nextId += steps.size();
    for (std::size_t i = steps.size(); i-- > 0;)
        queue.push_front(Waiting{first + i, std::string(callName(steps[i])), now, steps[i]});
    planStepsWaiting = steps.size();
    sentThisLogin = {};
    if (logins > 1)
        // The drop itself counts as the first failed attempt since it, so
        // the attempts are the failures since then, not the whole run of them.
        backOnline = sv::BackOnline{failures - failuresAtDrop,
                                    std::chrono::duration_cast<Duration>(now - offlineSince)};
}

void supervise::detail::SupervisorCore::forgetPlanSteps() {
    std::erase_if(queue, [](const Waiting& w) { return w.step.has_value(); });
    planStepsWaiting = 0;
    backOnline.reset();
    probe = Probe::none;
}

// The supervisor's own: it takes no place that the queue limit keeps for
// the program's commands.
void supervise::detail::SupervisorCore::queueProbe(TimePoint now) {
    const ProbeStep step{settings.probeText};
    queue.push_back(Waiting{nextId++, std::string(callName(step)), now, RejoinStep(step)});
    probe = Probe::queued;
}

void supervise::detail::SupervisorCore::forgetProbe() {
    if (probe == Probe::queued)
        std::erase_if(queue, [](const Waiting& w) {
            return w.step && std::holds_alternative<ProbeStep>(*w.step);
        });
    probe = Probe::none;
}

void supervise::detail::SupervisorCore::dropAll(sv::DropReason why) {
    if (queue.empty()) return;
    sv::Dropped dropped{why, {}, {}};
    for (auto& w : queue) {
        dropped.ids.push_back(w.id);
        dropped.calls.push_back(std::move(w.call));
    }
    queue.clear();
    planStepsWaiting = 0;
    emit(std::move(dropped));
}

std::optional<TimePoint> supervise::detail::SupervisorCore::queueWakeup() const {
    if (queue.empty() || state == State::Ended) return std::nullopt;
    if (state == State::Online) return bucket.nextToken();
    return queue.front().queuedAt + settings.maxAge;
}

void supervise::detail::SupervisorCore::refuseUnlessRoom(std::string_view call) const {
    if (state == State::Ended)
        throw SendRefused("supervision has ended: " + std::string(call) + " was not sent");
    if (queue.size() >= settings.queueLimit)
        throw SendRefused("the send queue is full (" + std::to_string(queue.size()) +
                          " commands waiting): " + std::string(call) + " was not queued");
}

template <class Step>
void supervise::detail::SupervisorCore::remember(TimePoint now, Step step) {
    settle(now);
    const bool online = state == State::Online;
    // Offline the plan alone holds it: a full queue does not refuse it.
    if (online || state == State::Ended) refuseUnlessRoom(callName(step));
    slotOf<Step>(plan) = step;
    if (online) queueOnce(now, std::move(step));
    settle(now);
}

// One step of a kind per login: the waiting one is replaced, and the one
// this login already sent is not sent twice.
template <class Step>
void supervise::detail::SupervisorCore::queueOnce(TimePoint now, Step step) {
    for (Waiting& w : queue) {
        if (w.step && std::holds_alternative<Step>(*w.step)) {
            w.step = RejoinStep(std::move(step));
            return;
        }
    }
    if (slotOf<Step>(sentThisLogin) == step) return;
    queue.push_back(Waiting{nextId++, std::string(callName(step)), now, RejoinStep(std::move(step))});
}

CommandId Supervisor::send(TimePoint now, std::string_view call) {
    Impl& m = *impl_;
    m.settle(now);
    m.refuseUnlessRoom(call);
    const CommandId id = m.nextId++;
    m.queue.push_back(Impl::Waiting{id, std::string(call), now, std::nullopt});
    m.settle(now);
    return id;
}

void Supervisor::goToRoom(TimePoint now, RoomStep step) { impl_->remember(now, std::move(step)); }
void Supervisor::setIdentity(TimePoint now, IdentityStep step) { impl_->remember(now, std::move(step)); }
void Supervisor::setAvatar(TimePoint now, AvatarStep step) { impl_->remember(now, std::move(step)); }
void Supervisor::submitBuddyList(TimePoint now, BuddyListStep step) {
    impl_->remember(now, std::move(step));
}

}  // namespace parleybot
