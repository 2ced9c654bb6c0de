// The Bot's movement: goTo sends one move and waits for the server's notice
// of it; follow and keepAway send one move at a time (through the pacing)
// and plan the next when the notice of the last has come back or someone
// moved, so no more moves go out than the pacing lets through.
#include "bot/bot_impl.h"

#include "parleybot/errors.h"

namespace parleybot {

namespace {
// A step whose notice has not come by then (lost with a drop, or ignored by
// the server) no longer holds the next one back.
constexpr auto kStepNoticeWait = std::chrono::seconds(3);
}  // namespace

void Bot::Impl::moved(const Occupant& who) {
    if (model.self() && who.sid == *model.self()) {
        stepPending = false;
        if (goingTo && who.position == goingTo->target) endGoTo(MoveResult::Reached);
    }
    planStep();
}

void Bot::Impl::planStep() {
    if (stepPending && SupervisorClock::now() - stepSentAt < kStepNoticeWait) return;
    if (std::holds_alternative<std::monostate>(goal) || !model.inRoom()) return;
    const Occupant* me = model.me();
    const std::optional<Position> step = world::nextStep(goal, model.room(), me ? me->position : std::nullopt);
    if (step) sendMove(*step);
}

void Bot::Impl::sendMove(const Position& to) {
    stepPending = send("actEnterRoom", [to](ParleyBot& b) {
        b.actEnterRoom("", static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y));
    });
    stepSentAt = SupervisorClock::now();
    if (stepPending) ++movesSent;
}

void Bot::Impl::endGoTo(MoveResult result) {
    if (!goingTo) return;
    std::function<void(MoveResult)> done = std::move(goingTo->done);
    goingTo.reset();
    goToTimer.cancel();
    if (done) done(result);
}

void Bot::goTo(int x, int y, std::function<void(MoveResult)> done, Duration timeout) {
    const Position target{x, y};
    if (!world::isMovePosition(target))
        throw InvalidArgument("goTo: coordinates count from 1 to 32767 (0 keeps the current one)");
    impl_->endGoTo(MoveResult::Replaced);
    impl_->goal = std::monostate{};
    impl_->goingTo = Impl::GoTo{target, std::move(done)};
    impl_->sendMove(target);
    impl_->goToTimer.expires_after(timeout);
    impl_->goToTimer.async_wait([impl = impl_.get()](const std::error_code& ec) {
        if (!ec) impl->endGoTo(MoveResult::TimedOut);
    });
}

void Bot::follow(const Occupant& whom, double distance) {
    impl_->endGoTo(MoveResult::Replaced);
    impl_->goal = world::Follow{whom.sid, distance};
    impl_->planStep();
}

void Bot::keepAway(const Occupant& whom, double distance) {
    impl_->endGoTo(MoveResult::Replaced);
    impl_->goal = world::KeepAway{whom.sid, distance};
    impl_->planStep();
}

void Bot::stopMoving() {
    impl_->endGoTo(MoveResult::Replaced);
    impl_->goal = std::monostate{};
}

std::size_t Bot::movesSent() const { return impl_->movesSent; }

}  // namespace parleybot
