// Each published event as one EventRecord with its arguments in published order.
#include "parleybot/event_values.h"

#include <type_traits>

namespace parleybot {

namespace {
// The text is copied, so a record stays usable after the event's views have expired.
EventValue value(std::string_view v) { return std::string(v); }
// Widened so that 16-bit and 32-bit fields are both read back as std::int32_t; -5 stays -5.
EventValue value(std::int16_t v) { return std::int32_t{v}; }
EventValue value(std::int32_t v) { return v; }
// Without this exact match a bool would be promoted and stored as a number.
EventValue value(bool v) { return v; }
EventValue value(const Group& v) { return v; }
EventValue value(const LocatedUser& v) { return v; }
EventValue value(const Entity& v) { return v; }

#define PARLEYBOT_GENERIC_VALUE(name, type, doc) , value(e.name)
// The argument type selects value's overload for each field, and a field's position in the table
// is its position in the record.
#define PARLEYBOT_GENERIC_RECORD(id, name, doc, ...)                                          \
    EventRecord recordFrom(const events::name& e) {                                          \
        (void)e;                                                                             \
        return {DispatchId::name, {PARLEYBOT_SURFACE_LIST(PARLEYBOT_GENERIC_VALUE, __VA_ARGS__)}}; \
    }
PARLEYBOT_EVENTS(PARLEYBOT_GENERIC_RECORD)
#undef PARLEYBOT_GENERIC_RECORD
#undef PARLEYBOT_GENERIC_VALUE
}  // namespace

std::optional<EventRecord> recordOf(const Event& event) {
    return std::visit(
        [](const auto& e) -> std::optional<EventRecord> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, LoginOutcome> || std::is_same_v<T, WebFlowOutcome>) {
                return std::nullopt;
            } else {
                return recordFrom(e);
            }
        },
        event);
}

// Both outcomes return before the last line, which relies on that: recordOf gives nullopt for
// exactly these two, and its result is dereferenced unchecked.
void GenericEvents::onEvent(const Event& event) {
    if (const auto* login = std::get_if<LoginOutcome>(&event)) return loginDone(*login);
    if (const auto* flow = std::get_if<WebFlowOutcome>(&event)) return webFlowDone(*flow);
    raised(*recordOf(event));
}

}  // namespace parleybot
