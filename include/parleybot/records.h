// The published records. Field names, order and widths are those of the
// published type library: Integer = int16_t, Long = int32_t, String = a byte
// string held in std::string (one char per byte).
//
// Each record is one field table, X(type, name) per field in the published
// order, from which PARLEYBOT_RECORD writes the struct (every field
// value-initialised: 0, "", an empty record) and its RecordTable, which the
// Python binding and the JSON conversion walk. A new field is one row of its
// table. A type with a comma in it needs an alias (see records_detail).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parleybot/field_table.h"

namespace parleybot {

// RecordTable<R>::name is the record's published name; forEach(visit) calls
// visit(fields::Field<R, T>) once per field, in the published order.
template <class R>
struct RecordTable;

template <class R, class Visit>
constexpr void forEachField(Visit&& visit) {
    RecordTable<R>::forEach(visit);
}

#define PARLEYBOT_RECORD_MEMBER(type, name) type name{};
#define PARLEYBOT_RECORD_VISIT(type, name) \
    visit(::parleybot::fields::Field<Record, type>{#name, &Record::name});
// UNPUBLISHED declares members kept beside the published fields: they are in
// no table (so neither JSON nor Python sees them) and their type must compare
// every two values equal, so records still compare by their fields alone.
#define PARLEYBOT_RECORD(RecordName, FIELDS) PARLEYBOT_RECORD_KEEPING(RecordName, FIELDS, )
#define PARLEYBOT_RECORD_KEEPING(RecordName, FIELDS, UNPUBLISHED)                             \
    struct RecordName {                                                                       \
        FIELDS(PARLEYBOT_RECORD_MEMBER)                                                       \
        UNPUBLISHED                                                                           \
        friend bool operator==(const RecordName&, const RecordName&) = default;               \
    };                                                                                        \
    template <>                                                                               \
    struct RecordTable<RecordName> {                                                          \
        static constexpr std::string_view name = #RecordName;                                 \
        template <class Visit>                                                                \
        static constexpr void forEach(Visit&& visit) {                                        \
            using Record = RecordName;                                                        \
            FIELDS(PARLEYBOT_RECORD_VISIT)                                                    \
        }                                                                                     \
    };

// A SID: four bytes in wire order, each held as a 16-bit integer.
#define PARLEYBOT_SIDNO_FIELDS(X) \
    X(std::int16_t, SidNo1)       \
    X(std::int16_t, SidNo2)       \
    X(std::int16_t, SidNo3)       \
    X(std::int16_t, SidNo4)
PARLEYBOT_RECORD(sidNo, PARLEYBOT_SIDNO_FIELDS)

// One buddy-list entry: the name in lower case and the SID text.
#define PARLEYBOT_USERREF_FIELDS(X) \
    X(std::string, userName)        \
    X(std::string, userSID)
PARLEYBOT_RECORD(userRef, PARLEYBOT_USERREF_FIELDS)

#define PARLEYBOT_GROUPPARAM_FIELDS(X) \
    X(std::int16_t, refNum)            \
    X(std::string, value)
PARLEYBOT_RECORD(groupParam, PARLEYBOT_GROUPPARAM_FIELDS)

namespace records_detail {
using GroupParams = std::array<groupParam, 50>;  // Group's paramenters

// Where Getuser found the ends of a group's first nested entities within
// grpkidstring. BuildUser takes them as guesses only: it re-measures each
// nested user at its guessed place (all of them at once rather than one
// after the other) and measures from scratch wherever a guess fails, so a
// record whose fields were changed, or built by hand, encodes as ever.
struct NestedEnds {
    static constexpr std::size_t kKept = 32;
    std::array<std::uint16_t, kKept> ends{};
    std::uint8_t count = 0;
    // Not a field: it never makes two records differ.
    friend constexpr bool operator==(const NestedEnds&, const NestedEnds&) { return true; }
};
}  // namespace records_detail

#define PARLEYBOT_GROUP_FIELDS(X)                          \
    X(::parleybot::sidNo, sidNo)                           \
    X(::parleybot::sidNo, parentSid)                       \
    X(::parleybot::records_detail::GroupParams, paramenters) \
    X(std::string, groupName)                              \
    X(std::int32_t, groupSize)                             \
    X(std::int16_t, groupResponse) /* -1 true, 0 false */  \
    X(std::int16_t, groupType)                             \
    X(std::int16_t, avnum)
PARLEYBOT_RECORD(Group, PARLEYBOT_GROUP_FIELDS)

// Published with the type library; no operation fills or reads it.
#define PARLEYBOT_USER_FIELDS(X)    \
    X(::parleybot::sidNo, sidNo)    \
    X(::parleybot::sidNo, parentSid) \
    X(std::string, Nick)            \
    X(std::string, name)            \
    X(std::string, Location)        \
    X(std::string, Email)           \
    X(std::string, Version)         \
    X(std::string, IP)
PARLEYBOT_RECORD(User, PARLEYBOT_USER_FIELDS)

// Published with the type library; no operation fills or reads it.
#define PARLEYBOT_ROOMLIST_FIELDS(X)   \
    X(std::vector<User>, people)       \
    X(std::vector<Group>, groups)
PARLEYBOT_RECORD(roomList, PARLEYBOT_ROOMLIST_FIELDS)

// One room occupant as decoded by Getuser.
#define PARLEYBOT_ENTITY_FIELDS(X)                                                     \
    X(std::string, Fullstring)                                                         \
    X(std::string, type) /* two raw bytes: kind (1 user, 2 group), then one more */   \
    X(::parleybot::sidNo, sID)                                                         \
    X(std::string, XY)                                                                 \
    X(std::string, name)                                                               \
    X(std::string, avnum)                                                              \
    X(std::string, param)                                                              \
    X(std::int32_t, grpsize)                                                           \
    X(std::int16_t, grptype)                                                           \
    X(std::int16_t, grpkids)                                                           \
    X(std::string, grpkidstring)                                                       \
    X(std::string, grpowner)                                                           \
    X(std::string, idNick)                                                             \
    X(std::string, idLoc)                                                              \
    X(std::string, idEmail)                                                            \
    X(std::string, idversion)                                                          \
    X(std::string, idIP)                                                               \
    X(std::string, endCode)
PARLEYBOT_RECORD_KEEPING(Entity, PARLEYBOT_ENTITY_FIELDS,
                         ::parleybot::records_detail::NestedEnds nestedEnds{};)

// One user or group found by a search; SIDs and type bytes in text form.
#define PARLEYBOT_LOCATEDUSER_FIELDS(X) \
    X(std::string, sID)                 \
    X(std::string, type)                \
    X(std::string, name)                \
    X(std::string, XY)                  \
    X(std::string, idNick)              \
    X(std::string, idLoc)               \
    X(std::string, idEmail)             \
    X(std::string, idIP)                \
    X(std::string, Params)              \
    X(std::int16_t, groupSize)          \
    X(std::int16_t, groupKids)          \
    X(std::string, groupKidstring)      \
    X(std::string, groupParentsID)      \
    X(std::string, roomURL)             \
    X(std::string, roomName)            \
    X(std::string, roomType)            \
    X(std::int16_t, roomNum)            \
    X(std::string, parentSid)           \
    X(std::string, parentName)          \
    X(std::string, parentType)          \
    X(bool, InObs)                      \
    X(std::string, Fullstring)
PARLEYBOT_RECORD(LocatedUser, PARLEYBOT_LOCATEDUSER_FIELDS)

#undef PARLEYBOT_RECORD
#undef PARLEYBOT_RECORD_KEEPING
#undef PARLEYBOT_RECORD_VISIT
#undef PARLEYBOT_RECORD_MEMBER

}  // namespace parleybot
