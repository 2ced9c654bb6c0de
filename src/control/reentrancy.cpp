// The re-entrancy rule's two checks and the Host side of its gate.
#include "control/reentrancy.h"

namespace parleybot::control {

void endSession(Session& s) {
    ++s.sessionsEnded;
    // Ended by the unit's own code, not from the host's: the unit goes on,
    // now on the session that follows.
    if (s.unitArrivedOn && s.unitArrivedOn->depth == s.hostDepth) {
        s.unitArrivedOn->session = s.sessionsEnded;
    }
}

bool unitSessionEnded(const Session& s) {
    return s.unitArrivedOn && s.unitArrivedOn->depth == s.hostDepth &&
           s.unitArrivedOn->session != s.sessionsEnded;
}

void requireUnitSession(const Session& s) {
    if (unitSessionEnded(s)) throw UnitAbandoned{};
}

void UnitHost::yieldToHost(std::size_t times) {
    {
        const InHostCode inside(s_);
        host_.yieldToHost(times);
    }
    requireUnitSession(s_);
}

void UnitHost::showMessage(std::string_view text) {
    {
        const InHostCode inside(s_);
        host_.showMessage(text);
    }
    requireUnitSession(s_);
}

void UnitHost::paint() {
    {
        const InHostCode inside(s_);
        host_.paint();
    }
    requireUnitSession(s_);
}

void UnitHost::diagnostic(std::string_view what) {
    const InHostCode inside(s_);
    host_.diagnostic(what);
}

}  // namespace parleybot::control
