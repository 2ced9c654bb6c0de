// Events as values: owning copies, views, names, and the adapter that turns
// an Event into a call of ParleyBotEvents' named methods. Generated from the
// event table of surface.h.
#include "parleybot/event.h"

#include <cstddef>
#include <type_traits>
#include <variant>

#include "control/named_calls.h"
#include "parleybot/events.h"

namespace parleybot {

namespace {

// A field's owning value: texts become strings, everything else is copied.
std::string keep(std::string_view v) { return std::string(v); }
// Texts never land here: for a std::string_view the plain overload wins over a template that
// matches equally well. The reference returned is into the event, and the copy is made when the
// owned struct's member is initialised from it.
template <typename T>
const T& keep(const T& v) {
    return v;
}

}  // namespace

#define PARLEYBOT_FIELD_KEEP(name, type, doc) , keep(e.name)
#define PARLEYBOT_FIELD_VIEW(name, type, doc) , e.name
// Each table row yields a pair of overloads, so own and view can pick one by argument type. The
// braces fill members by position, so both structs must declare their fields in table order. The
// cast to void keeps an event without fields from warning about an unused parameter.
#define PARLEYBOT_EVENT_CONVERSIONS(id, name, doc, ...)                               \
    static owned::name ownOf(const events::name& e) {                                \
        (void)e;                                                                     \
        return {PARLEYBOT_SURFACE_LIST(PARLEYBOT_FIELD_KEEP, __VA_ARGS__)};           \
    }                                                                                \
    static events::name viewOf(const owned::name& e) {                               \
        (void)e;                                                                     \
        return {PARLEYBOT_SURFACE_LIST(PARLEYBOT_FIELD_VIEW, __VA_ARGS__)};           \
    }
PARLEYBOT_EVENTS(PARLEYBOT_EVENT_CONVERSIONS)
#undef PARLEYBOT_EVENT_CONVERSIONS
#undef PARLEYBOT_FIELD_VIEW
#undef PARLEYBOT_FIELD_KEEP

static owned::LoginOutcome ownOf(const LoginOutcome& o) {
    return {o.loggedIn, std::string(o.sid), std::string(o.userName)};
}
static LoginOutcome viewOf(const owned::LoginOutcome& o) { return {o.loggedIn, o.sid, o.userName}; }
static owned::WebFlowOutcome ownOf(const WebFlowOutcome& o) {
    // A std::string_view does not convert to std::string implicitly, hence the emplace. An absent
    // passy stays absent, distinct from an empty one.
    std::optional<std::string> passy;
    if (o.passy) passy.emplace(*o.passy);
    return {o.flow, o.received, passy, o.httpStatus, std::string(o.text), o.wrongPassword,
            std::string(o.reason)};
}
static WebFlowOutcome viewOf(const owned::WebFlowOutcome& o) {
    std::optional<std::string_view> passy;
    if (o.passy) passy.emplace(*o.passy);
    return {o.flow, o.received, passy, o.httpStatus, o.text, o.wrongPassword, o.reason};
}

OwnedEvent own(const Event& event) {
    return std::visit([](const auto& e) -> OwnedEvent { return ownOf(e); }, event);
}

// The texts of the result point into event's strings, so event must outlive the result and stay
// unchanged while it is used.
Event view(const OwnedEvent& event) {
    return std::visit([](const auto& e) -> Event { return viewOf(e); }, event);
}

std::optional<DispatchId> dispatchIdOf(const Event& event) {
    return std::visit(
        [](const auto& e) -> std::optional<DispatchId> {
            using T = std::decay_t<decltype(e)>;
            // The choice is made when compiling, so the two outcomes, which are not rows of the
            // event table, need no kId.
            if constexpr (std::is_same_v<T, LoginOutcome> || std::is_same_v<T, WebFlowOutcome>) {
                return std::nullopt;
            } else {
                return T::kId;
            }
        },
        event);
}

// The two outcomes must be tested first: dispatchIdOf gives nullopt for them, and the last line
// dereferences its result unchecked.
std::string_view nameOf(const Event& event) {
    if (std::holds_alternative<LoginOutcome>(event)) return "loginDone";
    if (std::holds_alternative<WebFlowOutcome>(event)) return "webFlowDone";
    return eventName(*dispatchIdOf(event));
}

// The alternative's index in Event, known when compiling.
template <typename T, typename Variant>
struct IndexIn;
template <typename T, typename... Alternatives>
struct IndexIn<T, std::variant<Alternatives...>> {
    // The fold counts alternatives until the first match stops it. For T = C in std::variant<A, B,
    // C>, A and B each add one, C ends the fold, and the value is 2. A type that is not in the
    // variant gives the number of alternatives.
    static constexpr std::size_t value = [] {
        std::size_t i = 0;
        (void)((std::is_same_v<T, Alternatives> ? false : (++i, true)) && ...);
        return i;
    }();
};

// A switch on the index, not std::visit: each event reaches its method
// through one jump, not through a table of functions each called in turn.
void ParleyBotEvents::onEvent(const Event& event) {
    switch (event.index()) {
// The index has already matched, so std::get_if cannot return null here.
#define PARLEYBOT_EVENT_CASE(id, name, doc, ...)                    \
    case IndexIn<events::name, Event>::value:                       \
        control::callNamed(*this, *std::get_if<events::name>(&event)); \
        return;
        PARLEYBOT_EVENTS(PARLEYBOT_EVENT_CASE)
#undef PARLEYBOT_EVENT_CASE
        case IndexIn<LoginOutcome, Event>::value:
            control::callNamed(*this, *std::get_if<LoginOutcome>(&event));
            return;
        case IndexIn<WebFlowOutcome, Event>::value:
            control::callNamed(*this, *std::get_if<WebFlowOutcome>(&event));
            return;
        // An alternative added to Event without a case of its own would also end here and be
        // dropped silently.
        default:
            return;  // valueless: nothing to call
    }
}

}  // namespace parleybot
