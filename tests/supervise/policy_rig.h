// A supervisor on a fake clock: time is whatever the test says, actions are
// read back as short lines ("Connect 1", "Retry 1 in 500 ms: why", "Send 3
// actTalk") so a test states a whole exchange as one list.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "parleybot/supervisor.h"

namespace parleybot::testing {

using namespace std::chrono_literals;

inline TimePoint at(Duration d) { return TimePoint{} + d; }

std::string line(const supervise::Action& action);

// The outcome notices, built field by field.
inline LoginOutcome loggedIn() {
    LoginOutcome o;
    o.loggedIn = true;
    o.sid = "1 0 0 9";
    return o;
}
inline LoginOutcome refused() {
    LoginOutcome o;
    o.sid = "0 0 0 0";
    return o;
}
// A reply to the passy request: the passy, or none; its HTTP status.
inline WebFlowOutcome passyReply(std::optional<std::string_view> passy, int status = 200,
                                 WebFlow flow = WebFlow::RetrievePassy) {
    WebFlowOutcome o;
    o.flow = flow;
    o.received = true;
    o.passy = passy;
    o.httpStatus = status;
    return o;
}
inline WebFlowOutcome noAnswer() {
    WebFlowOutcome o;
    o.flow = WebFlow::RetrievePassy;
    return o;
}

// Answers with the delays it was given, in turn, then gives up; remembers
// the failure counts it was asked about.
class ScriptedStrategy : public ReconnectStrategy {
public:
    explicit ScriptedStrategy(std::vector<Duration> delays, std::vector<int>* asked = nullptr)
        : delays_(std::move(delays)), asked_(asked) {}
    std::optional<Duration> delayAfter(int failures) override {
        if (asked_) asked_->push_back(failures);
        if (next_ >= delays_.size()) return std::nullopt;
        return delays_[next_++];
    }

private:
    std::vector<Duration> delays_;
    std::vector<int>* asked_;
    std::size_t next_ = 0;
};

struct PolicyRig {
    explicit PolicyRig(SupervisorSettings settings = {},
                       std::unique_ptr<ReconnectStrategy> strategy = nullptr)
        : policy(std::move(settings), std::move(strategy)) {}

    // The actions since the last call, as lines.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& a : policy.takeActions()) out.push_back(line(a));
        return out;
    }
    // Fires the timer at each wake-up until `until`, as a driver would.
    std::vector<std::string> runUntil(TimePoint until) {
        std::vector<std::string> out;
        while (auto wake = policy.nextWakeup()) {
            if (*wake > until) break;
            policy.timerFired(*wake);
            for (auto& l : lines()) out.push_back(std::move(l));
        }
        return out;
    }
    // Started, logged in at `when`, actions read.
    void online(TimePoint when = {}) {
        policy.start(when, false);
        policy.loginSucceeded(when);
        lines();
    }

    Supervisor policy;
};

}  // namespace parleybot::testing
