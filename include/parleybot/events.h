/// @file
/// ParleyBotEvents: the 27 events of the control as one virtual method each,
/// with the published names and parameter order, every body empty. It is an
/// EventSink (event.h) whose onEvent calls the method of the event raised,
/// generated from the event table of surface.h, so a program that overrides
/// only the events it wants compiles and runs as it always has.
#pragma once

#include <string_view>

#include "parleybot/event.h"

namespace parleybot {

/// Text parameters are byte strings, passed as views valid for the call.
/// Records are passed by reference; changes a handler makes are ignored.
/// What each event and parameter means is in surface.h (and `describe`).
class ParleyBotEvents : public EventSink {
public:
    using Text = std::string_view;

    /// Calls the method named after the event.
    void onEvent(const Event& event) override;

#define PARLEYBOT_EVENT_PARAM(name, type, doc) \
    , [[maybe_unused]] surface::EventParam<surface::Type::type> name
#define PARLEYBOT_EVENT_METHOD(id, name, doc, ...) \
    virtual void name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_EVENT_PARAM, __VA_ARGS__)) {}
    PARLEYBOT_EVENTS(PARLEYBOT_EVENT_METHOD)
#undef PARLEYBOT_EVENT_METHOD
#undef PARLEYBOT_EVENT_PARAM

    /// Outcome notices (notices.h), outside the published events.
    virtual void loginDone(const LoginOutcome& /*outcome*/) {}
    virtual void webFlowDone(const WebFlowOutcome& /*outcome*/) {}
};

}  // namespace parleybot
