// Each event, as one EventRecord with its arguments in published order.
#include "parleybot/event_values.h"

namespace parleybot {

namespace {
EventValue value(std::string_view v) { return std::string(v); }
EventValue value(std::int16_t v) { return std::int32_t{v}; }
EventValue value(std::int32_t v) { return v; }
EventValue value(bool v) { return v; }
EventValue value(const Group& v) { return v; }
EventValue value(const LocatedUser& v) { return v; }
EventValue value(const Entity& v) { return v; }
}  // namespace

#define PARLEYBOT_GENERIC_PARAM(name, type, doc) , surface::EventParam<surface::Type::type> name
#define PARLEYBOT_GENERIC_VALUE(name, type, doc) , value(name)
#define PARLEYBOT_GENERIC_METHOD(id, name, doc, ...)                                             \
    void GenericEvents::name(PARLEYBOT_SURFACE_LIST(PARLEYBOT_GENERIC_PARAM, __VA_ARGS__)) {    \
        raised({DispatchId::name, {PARLEYBOT_SURFACE_LIST(PARLEYBOT_GENERIC_VALUE, __VA_ARGS__)}}); \
    }
PARLEYBOT_EVENTS(PARLEYBOT_GENERIC_METHOD)

}  // namespace parleybot
