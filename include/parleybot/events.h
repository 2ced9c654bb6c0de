// The 27 events of the control, with their published dispatch ids and
// parameter order, generated from the event table of surface.h.
// ParleyBotEvents is the sink a host implements; every method has an empty
// default body. kEventTable lists the ids and names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parleybot/notices.h"
#include "parleybot/records.h"
#include "parleybot/surface.h"

namespace parleybot {

// The dispatch ids, in the order and with the values of the event table.
enum class DispatchId : int {
#define PARLEYBOT_EVENT_ID(id, name, doc, ...) name = id,
    PARLEYBOT_EVENTS(PARLEYBOT_EVENT_ID)
#undef PARLEYBOT_EVENT_ID
};

struct EventInfo {
    DispatchId id;
    std::string_view name;
};

inline constexpr std::array<EventInfo, std::size(surface::kEvents)> kEventTable{{
#define PARLEYBOT_EVENT_ENTRY(id, name, doc, ...) {DispatchId::name, #name},
    PARLEYBOT_EVENTS(PARLEYBOT_EVENT_ENTRY)
#undef PARLEYBOT_EVENT_ENTRY
}};

constexpr std::string_view eventName(DispatchId id) {
    return kEventTable[static_cast<std::size_t>(id) - 1].name;
}

// Text parameters are byte strings, passed as views valid for the call.
// Records are passed by reference; changes a handler makes are ignored.
// What each event and parameter means is in surface.h (and `describe`).
class ParleyBotEvents {
public:
    using Text = std::string_view;
    virtual ~ParleyBotEvents() = default;

#define PARLEYBOT_EVENT_PARAM(name, type, doc) \
    , [[maybe_unused]] surface::EventParam<surface::Type::type> name
#define PARLEYBOT_EVENT_METHOD(id, name, doc, ...) \
    virtual void name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_EVENT_PARAM, __VA_ARGS__)) {}
    PARLEYBOT_EVENTS(PARLEYBOT_EVENT_METHOD)
#undef PARLEYBOT_EVENT_METHOD
#undef PARLEYBOT_EVENT_PARAM

    // Outcome notices (notices.h), outside the published events.
    virtual void loginDone(const LoginOutcome& /*outcome*/) {}
    virtual void webFlowDone(const WebFlowOutcome& /*outcome*/) {}
};

}  // namespace parleybot
