// The sink a Runner gives its bot: every event goes on to the program's own
// sink unchanged, and the few the supervisor learns from (the outcome
// notices, anything received, a status change) are told to the Runner
// first. Posted work waits while an event is delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "parleybot/event.h"
#include "platform/posted_work.h"

namespace parleybot::detail {

class RunnerEvents : public EventSink {
public:
    EventSink* program = nullptr;
    std::function<void(const Event&)> tap;  // sees every event first (the recorder)
    PostedWork* posted = nullptr;
    std::function<void(const LoginOutcome&)> onLogin;
    std::function<void(const WebFlowOutcome&)> onWebFlow;
    std::function<void()> onReceived;
    std::function<void()> onStatusChanged;
    std::function<void(std::string_view unit)> onUnit;          // cmdIn
    std::function<void(std::int32_t length)> onFrameAnnounced;  // cmdSplitgotLength

    void onEvent(const Event& event) override;

private:
    // What the Runner hears of an event before the program does.
    void before(const Event& event);
};

}  // namespace parleybot::detail
