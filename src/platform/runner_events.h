// The sink a Runner gives its bot: every event goes on to the program's own
// sink unchanged, and the few the supervisor learns from (the outcome
// notices, anything received) are told to the Runner first. Posted work
// waits while an event is delivered.
#pragma once

#include <functional>

#include "parleybot/events.h"
#include "platform/posted_work.h"

namespace parleybot::detail {

class RunnerEvents : public ParleyBotEvents {
public:
    ParleyBotEvents* program = nullptr;
    PostedWork* posted = nullptr;
    std::function<void(const LoginOutcome&)> onLogin;
    std::function<void(const WebFlowOutcome&)> onWebFlow;
    std::function<void()> onReceived;

#define PARLEYBOT_RUNNER_PARAM(name, type, doc) , surface::EventParam<surface::Type::type> name
#define PARLEYBOT_RUNNER_METHOD(id, name, doc, ...) \
    void name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_RUNNER_PARAM, __VA_ARGS__)) override;
    PARLEYBOT_EVENTS(PARLEYBOT_RUNNER_METHOD)
#undef PARLEYBOT_RUNNER_METHOD
#undef PARLEYBOT_RUNNER_PARAM

    void loginDone(const LoginOutcome& outcome) override;
    void webFlowDone(const WebFlowOutcome& outcome) override;

private:
    // What the Runner hears of an event before the program does.
    void before(DispatchId id, std::string_view lastText);
};

}  // namespace parleybot::detail
