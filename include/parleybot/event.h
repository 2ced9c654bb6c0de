/// @file
/// Events as values. Every event the control raises is one struct of
/// namespace parleybot::events, named as the published event, whose fields
/// are its parameters with their published names (ev.Messagetxt, ev.sidFrom),
/// in published order; the two outcome notices are LoginOutcome and
/// WebFlowOutcome (notices.h). parleybot::Event is the variant of all of
/// them, and an EventSink hears every one through one method.
///
/// Text fields are views and record fields references, valid while the event
/// is delivered. A consumer that keeps events (a queue, a recording) takes an
/// owning copy with own(); view() makes an Event of an OwnedEvent again.
///
/// Everything here is generated from the event table of surface.h: a new
/// event is one row there and the handler that raises it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "parleybot/notices.h"
#include "parleybot/records.h"
#include "parleybot/surface.h"

namespace parleybot {

/// The dispatch ids, in the order and with the values of the event table.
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

/// One struct per published event; fields as the event's parameters.
namespace events {
#define PARLEYBOT_EVENT_FIELD(name, type, doc) surface::EventParam<surface::Type::type> name;
#define PARLEYBOT_EVENT_STRUCT(id, name, doc, ...)                              \
    struct name {                                                               \
        static constexpr DispatchId kId = DispatchId::name;                     \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_EVENT_FIELD, __VA_ARGS__)              \
    };
PARLEYBOT_EVENTS(PARLEYBOT_EVENT_STRUCT)
#undef PARLEYBOT_EVENT_STRUCT
#undef PARLEYBOT_EVENT_FIELD
}  // namespace events

/// The same structs holding their values: texts as std::string, records by value.
namespace owned {
#define PARLEYBOT_OWNED_FIELD(name, t, doc) surface::Value<surface::Type::t>::type name{};
#define PARLEYBOT_OWNED_STRUCT(id, name, doc, ...)                              \
    struct name {                                                               \
        static constexpr DispatchId kId = DispatchId::name;                     \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_OWNED_FIELD, __VA_ARGS__)              \
    };
PARLEYBOT_EVENTS(PARLEYBOT_OWNED_STRUCT)
#undef PARLEYBOT_OWNED_STRUCT
#undef PARLEYBOT_OWNED_FIELD

struct LoginOutcome {
    bool loggedIn = false;
    std::string sid, userName;
};
struct WebFlowOutcome {
    WebFlow flow = WebFlow::RetrievePassy;
    bool received = false;
    std::optional<std::string> passy;
    int httpStatus = 0;
    std::string text;
    bool wrongPassword = false;
    std::string reason;
};
}  // namespace owned

#define PARLEYBOT_EVENT_ALTERNATIVE(id, name, doc, ...) events::name,
/// Every event and notice the control raises.
using Event = std::variant<PARLEYBOT_EVENTS(PARLEYBOT_EVENT_ALTERNATIVE) LoginOutcome,
                           WebFlowOutcome>;
#undef PARLEYBOT_EVENT_ALTERNATIVE

#define PARLEYBOT_OWNED_ALTERNATIVE(id, name, doc, ...) owned::name,
/// An Event that owns its texts and records.
using OwnedEvent = std::variant<PARLEYBOT_EVENTS(PARLEYBOT_OWNED_ALTERNATIVE) owned::LoginOutcome,
                                owned::WebFlowOutcome>;
#undef PARLEYBOT_OWNED_ALTERNATIVE

/// An owning copy of an event, in one call.
[[nodiscard]] OwnedEvent own(const Event& event);
/// The event an owned one holds, viewing into it (valid while it lives).
[[nodiscard]] Event view(const OwnedEvent& event);

/// The published dispatch id of an event; nullopt for the two notices.
[[nodiscard]] std::optional<DispatchId> dispatchIdOf(const Event& event);
/// The event's published name, or "loginDone" / "webFlowDone" for the notices.
[[nodiscard]] std::string_view nameOf(const Event& event);

/// The published events a sink hears. The control raises no other to it,
/// and builds nothing for one it does not hear (a talk's SID texts, a split
/// event's joined bytes, an event's value). The two notices are always heard.
class EventInterest {
public:
    static constexpr EventInterest all() { return EventInterest(kAll); }
    static constexpr EventInterest none() { return EventInterest(0); }
    [[nodiscard]] constexpr EventInterest with(DispatchId id) const {
        return EventInterest(bits_ | bit(id));
    }
    [[nodiscard]] constexpr bool hears(DispatchId id) const { return (bits_ & bit(id)) != 0; }
    [[nodiscard]] constexpr bool hearsAny(EventInterest of) const { return (bits_ & of.bits_) != 0; }
    constexpr bool operator==(const EventInterest&) const = default;

private:
    static_assert(std::size(kEventTable) < 32, "one bit an event");
    static constexpr std::uint32_t kAll = (std::uint32_t{1} << (std::size(kEventTable) + 1)) - 2;
    static constexpr std::uint32_t bit(DispatchId id) {
        return std::uint32_t{1} << static_cast<unsigned>(id);
    }
    constexpr explicit EventInterest(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_;
};

/// What hears the control's events: every one, in the order raised, on the
/// thread that drives the control. A handler may call any method of the
/// control; the event's views stay valid until it returns.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void onEvent(const Event& event) = 0;
};

}  // namespace parleybot
