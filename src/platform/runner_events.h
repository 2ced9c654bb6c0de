// The sink a Runner gives its bot: every event goes on to the program's own
// sink unchanged, and the few the supervisor learns from (the outcome
// notices, anything received) are told to the Runner first.
#pragma once

#include <functional>

#include "parleybot/events.h"

namespace parleybot::detail {

class RunnerEvents : public ParleyBotEvents {
public:
    ParleyBotEvents* program = nullptr;
    std::function<void(const LoginOutcome&)> onLogin;
    std::function<void(const WebFlowOutcome&)> onWebFlow;
    std::function<void()> onReceived;

    void Connected(Text a, Text b, Text c, Text d) override;
    void AccountPassword(Text a, Text b, Text c) override;
    void accountSignedUp(Text a, Text b) override;
    void Changestatus() override;
    void palUserOnline(Text a, Text b) override;
    void palUserOffline(Text a, Text b) override;
    void serverAdvert(Text a, Text b, Text c, Text d, Text e) override;
    void roomChange(Text a, Text b, Text c, Text d, Text e, bool f, Text g, std::int16_t h,
                    Text i, Text j) override;
    void roomExiting(Text a, Text b) override;
    void grpHookStart(Text a, Text b, std::int16_t c, Text d) override;
    void grpHookEnd(Text a) override;
    void grpStarted(Text a, Text b, const Group& c) override;
    void actMovement(Text a, Text b, Text c) override;
    void actTalking(Text a, Text b, Text c, Text d) override;
    void idMoreinforequest(Text a, Text b) override;
    void idsIDInfoReturn(Text a) override;
    void idFounduser(std::int16_t a, std::int16_t b, const LocatedUser& c) override;
    void idChange(Text a, Text b, Text c, Text d) override;
    void idAVloaded(Text a, std::int16_t b, Text c) override;
    void idParamChange(Text a, Text b) override;
    void infoAVLoaded(Text a, Text b) override;
    void usrIM(Text a, Text b, Text c, Text d, std::int16_t e, Text f, Text g) override;
    void usrEnterance(const Entity& a) override;
    void cmdIn(Text a) override;
    void cmdSplitin(Text a, Text b) override;
    void cmdSplitgotLength(std::int32_t a) override;
    void cmdSplitProgress(std::int32_t a, std::int32_t b) override;
    void loginDone(const LoginOutcome& outcome) override;
    void webFlowDone(const WebFlowOutcome& outcome) override;
};

}  // namespace parleybot::detail
