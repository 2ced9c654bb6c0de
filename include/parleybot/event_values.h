// A sink that turns every event into one generic record: its dispatch id and
// its arguments as values, in published order. Tests (RecordingEvents) and the
// JSON-lines host both build on it, so the event table lives in one place.
// Both GenericEvents and the named views of a record's arguments
// (EventArgs<DispatchId::actTalking>{record}.Messagetxt) are generated from
// the event table of surface.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "parleybot/events.h"

namespace parleybot {

// Integer and Long arguments are both held as std::int32_t.
using EventValue =
    std::variant<std::string, std::int32_t, bool, Group, LocatedUser, Entity>;

struct EventRecord {
    DispatchId id;
    std::vector<EventValue> args;
};

class GenericEvents : public EventSink {
public:
    // Every published event arrives here, in the order it is raised.
    virtual void raised(const EventRecord& record) = 0;
    // The outcome notices (notices.h), outside the published events.
    virtual void loginDone(const LoginOutcome& /*outcome*/) {}
    virtual void webFlowDone(const WebFlowOutcome& /*outcome*/) {}

    void onEvent(const Event& event) override;
};

// The record of a published event; nullopt for a notice.
std::optional<EventRecord> recordOf(const Event& event);

namespace event_args {

// How a view reads one argument of a record: texts and records by
// reference into the record, numbers by value.
template <surface::Type T>
struct Read;
template <> struct Read<surface::Type::Text> {
    using type = const std::string&;
    static type from(const EventValue& v) { return std::get<std::string>(v); }
};
template <> struct Read<surface::Type::Integer> {
    using type = std::int16_t;
    static type from(const EventValue& v) { return static_cast<type>(std::get<std::int32_t>(v)); }
};
template <> struct Read<surface::Type::Long> {
    using type = std::int32_t;
    static type from(const EventValue& v) { return std::get<std::int32_t>(v); }
};
template <> struct Read<surface::Type::Boolean> {
    using type = bool;
    static type from(const EventValue& v) { return std::get<bool>(v); }
};
template <surface::Type T>
struct ReadRecord {
    using type = const typename surface::Value<T>::type&;
    static type from(const EventValue& v) { return std::get<typename surface::Value<T>::type>(v); }
};
template <> struct Read<surface::Type::Group> : ReadRecord<surface::Type::Group> {};
template <> struct Read<surface::Type::LocatedUser> : ReadRecord<surface::Type::LocatedUser> {};
template <> struct Read<surface::Type::Entity> : ReadRecord<surface::Type::Entity> {};

// One struct per event whose members are its parameters, by name, read from
// a record of that event in declaration order. The record must outlive it.
#define PARLEYBOT_VIEW_FIELD(name, t, doc) \
    Read<surface::Type::t>::type name = Read<surface::Type::t>::from(record_.args.at(next_++));
#define PARLEYBOT_VIEW_STRUCT(id, name, doc, ...)                                             \
    struct name {                                                                               \
    private:                                                                                    \
        [[maybe_unused]] const EventRecord& record_;                                            \
        [[maybe_unused]] std::size_t next_ = 0;                                                 \
                                                                                                \
    public:                                                                                     \
        explicit name(const EventRecord& record) : record_(record) {}                           \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_VIEW_FIELD, __VA_ARGS__)                               \
    };
PARLEYBOT_EVENTS(PARLEYBOT_VIEW_STRUCT)
#undef PARLEYBOT_VIEW_STRUCT
#undef PARLEYBOT_VIEW_FIELD

template <DispatchId Id>
struct Of;
#define PARLEYBOT_VIEW_OF(id, name, doc, ...) \
    template <> struct Of<DispatchId::name> { using type = name; };
PARLEYBOT_EVENTS(PARLEYBOT_VIEW_OF)
#undef PARLEYBOT_VIEW_OF

}  // namespace event_args

// The arguments of a record of event Id, by name. Throws std::bad_variant_access
// or std::out_of_range when the record is not one of that event.
template <DispatchId Id>
using EventArgs = typename event_args::Of<Id>::type;

}  // namespace parleybot
