// The sink a Runner gives its bot: every event goes on to the program's own
// sink unchanged, and the few the supervisor learns from (the outcome
// notices, anything received, a status change) are told to the Runner first.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "parleybot/events.h"

namespace parleybot::detail {

class RunnerEvents : public ParleyBotEvents {
public:
    ParleyBotEvents* program = nullptr;
    std::function<void(const LoginOutcome&)> onLogin;
    std::function<void(const WebFlowOutcome&)> onWebFlow;
    std::function<void()> onReceived;
    std::function<void()> onStatusChanged;
    std::function<void(std::string_view unit)> onUnit;          // cmdIn
    std::function<void(std::int32_t length)> onFrameAnnounced;  // cmdSplitgotLength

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
    void before(DispatchId id, std::string_view lastText, std::int32_t lastNumber);
};

}  // namespace parleybot::detail
