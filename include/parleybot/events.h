/// @file
/// ParleyBotEvents: the 27 events of the control as one virtual method each,
/// with the published names and parameter order, every body empty. It is an
/// EventSink (event.h) whose onEvent calls the method of the event raised,
/// generated from the event table of surface.h, so a program that overrides
/// only the events it wants compiles and runs as it always has.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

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

// True when Handlers takes the method over from ParleyBotEvents as it is:
// &Handlers::name then has ParleyBotEvents's type. A name Handlers declares
// again in any form (an override, an overload, a private one) counts as its
// own, so its event is heard.
#define PARLEYBOT_KEEPS_BASE(name)                                                        \
    [] {                                                                                  \
        if constexpr (requires { &Handlers::name; }) {                                    \
            return std::is_same_v<decltype(&Handlers::name), decltype(&ParleyBotEvents::name)>; \
        } else {                                                                          \
            return false;                                                                 \
        }                                                                                 \
    }()

/// Whether onEvent reaches Handlers' methods as ParleyBotEvents's own does,
/// one named method an event, so raising an event may call its method.
template <std::derived_from<ParleyBotEvents> Handlers>
constexpr bool hearsThroughNamedMethods() {
    return PARLEYBOT_KEEPS_BASE(onEvent);
}

/// The events a class of handlers hears: those whose method it overrides,
/// or every one when it overrides onEvent. An event whose method is the
/// empty one of ParleyBotEvents would be raised to do nothing.
template <std::derived_from<ParleyBotEvents> Handlers>
constexpr EventInterest interestOf() {
    if constexpr (!hearsThroughNamedMethods<Handlers>()) {
        return EventInterest::all();
    } else {
        EventInterest heard = EventInterest::none();
#define PARLEYBOT_EVENT_INTEREST(id, name, doc, ...) \
    if (!PARLEYBOT_KEEPS_BASE(name)) heard = heard.with(DispatchId::name);
        PARLEYBOT_EVENTS(PARLEYBOT_EVENT_INTEREST)
#undef PARLEYBOT_EVENT_INTEREST
        return heard;
    }
}
#undef PARLEYBOT_KEEPS_BASE

}  // namespace parleybot
