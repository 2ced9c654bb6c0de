// The re-entrancy rule's check and the gate into the host's code.
#include "control/reentrancy.h"

#include "control/session.h"

namespace parleybot::control {

void Gate::endSession() {
    ++sessionsEnded_;
    // Ended by the unit's own code, not from the host's: the unit goes on,
    // now on the session that follows.
    if (unit_.depth == hostDepth_) unit_.session = sessionsEnded_;
}

bool Gate::yield(std::size_t times) {
    return enter([&] { host_.yieldToHost(times); });
}

bool Gate::showMessage(std::string_view text) {
    return enter([&] { host_.showMessage(text); });
}

bool Gate::paint() {
    return enter([&] { host_.paint(); });
}

void Gate::diagnostic(std::string_view what) {
    const InHostCode inside(*this);
    host_.diagnostic(what);
}

}  // namespace parleybot::control

namespace parleybot::detail {

bool Io::setStatus(Session& s, std::string_view text) const {
    s.statusText = text;
    return gate.raise(events::Changestatus{});
}

}  // namespace parleybot::detail
