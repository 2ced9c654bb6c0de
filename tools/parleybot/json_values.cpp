// Records cross as JSON objects through one field table per record: each
// entry names a published field and points at its member, so the order and
// names are written down once and both directions read the same table.
#include "json_values.h"

#include <array>
#include <cmath>
#include <limits>
#include <variant>

#include "json_bytes.h"
#include "request_error.h"

namespace parleybot::cli {

namespace {

template <class R>
using Member = std::variant<std::string R::*, std::int16_t R::*, std::int32_t R::*, bool R::*,
                            sidNo R::*>;

template <class R>
struct Field {
    const char* name;
    Member<R> member;
};

const std::array<Field<Entity>, 18> kEntityFields{{
    {"Fullstring", &Entity::Fullstring}, {"type", &Entity::type},
    {"sID", &Entity::sID},               {"XY", &Entity::XY},
    {"name", &Entity::name},             {"avnum", &Entity::avnum},
    {"param", &Entity::param},           {"grpsize", &Entity::grpsize},
    {"grptype", &Entity::grptype},       {"grpkids", &Entity::grpkids},
    {"grpkidstring", &Entity::grpkidstring}, {"grpowner", &Entity::grpowner},
    {"idNick", &Entity::idNick},         {"idLoc", &Entity::idLoc},
    {"idEmail", &Entity::idEmail},       {"idversion", &Entity::idversion},
    {"idIP", &Entity::idIP},             {"endCode", &Entity::endCode},
}};

const std::array<Field<LocatedUser>, 22> kLocatedUserFields{{
    {"sID", &LocatedUser::sID},
    {"type", &LocatedUser::type},
    {"name", &LocatedUser::name},
    {"XY", &LocatedUser::XY},
    {"idNick", &LocatedUser::idNick},
    {"idLoc", &LocatedUser::idLoc},
    {"idEmail", &LocatedUser::idEmail},
    {"idIP", &LocatedUser::idIP},
    {"Params", &LocatedUser::Params},
    {"groupSize", &LocatedUser::groupSize},
    {"groupKids", &LocatedUser::groupKids},
    {"groupKidstring", &LocatedUser::groupKidstring},
    {"groupParentsID", &LocatedUser::groupParentsID},
    {"roomURL", &LocatedUser::roomURL},
    {"roomName", &LocatedUser::roomName},
    {"roomType", &LocatedUser::roomType},
    {"roomNum", &LocatedUser::roomNum},
    {"parentSid", &LocatedUser::parentSid},
    {"parentName", &LocatedUser::parentName},
    {"parentType", &LocatedUser::parentType},
    {"InObs", &LocatedUser::InObs},
    {"Fullstring", &LocatedUser::Fullstring},
}};

// paramenters sits between parentSid and groupName and is written by hand.
const std::array<Field<Group>, 2> kGroupHead{{
    {"sidNo", &Group::sidNo},
    {"parentSid", &Group::parentSid},
}};
const std::array<Field<Group>, 5> kGroupTail{{
    {"groupName", &Group::groupName},
    {"groupSize", &Group::groupSize},
    {"groupResponse", &Group::groupResponse},
    {"groupType", &Group::groupType},
    {"avnum", &Group::avnum},
}};

struct ToJson {
    json operator()(const std::string& v) const { return bytesJson(v); }
    json operator()(const sidNo& v) const { return toJson(v); }
    template <class N>
    json operator()(const N& v) const { return json(v); }
};

template <class R, std::size_t N>
void writeFields(json& out, const R& record, const std::array<Field<R>, N>& fields) {
    for (const auto& f : fields)
        std::visit([&](auto member) { out[f.name] = ToJson{}(record.*member); }, f.member);
}

std::string fieldWhat(std::string_view what, const char* field) {
    return std::string(what) + "." + field;
}

template <class R>
void readField(R& record, const Field<R>& f, const json& j, std::string_view what) {
    const std::string w = fieldWhat(what, f.name);
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, std::string>) record.*member = bytesFrom(j, w);
            else if constexpr (std::is_same_v<T, std::int16_t>) record.*member = integerFrom(j, w);
            else if constexpr (std::is_same_v<T, std::int32_t>) record.*member = longFrom(j, w);
            else if constexpr (std::is_same_v<T, bool>) record.*member = booleanFrom(j, w);
            else record.*member = sidNoFrom(j, w);
        },
        f.member);
}

std::int64_t wholeNumber(const json& j, std::string_view what, const char* kind) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned() &&
            j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw RequestError::overflow(std::string(what) + " is beyond the range of " + kind);
        return j.get<std::int64_t>();
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::trunc(d) != d)  // also NaN
            throw RequestError::bad(std::string(what) + " must be a whole number (" + kind + ")");
        if (std::fabs(d) > 9.0e18)
            throw RequestError::overflow(std::string(what) + " is beyond the range of " + kind);
        return static_cast<std::int64_t>(d);
    }
    throw RequestError::bad(std::string(what) + " must be a number (" + kind + ")");
}

std::int64_t inRange(const json& j, std::string_view what, const char* kind, std::int64_t lo,
                     std::int64_t hi) {
    const std::int64_t v = wholeNumber(j, what, kind);
    if (v < lo || v > hi)
        throw RequestError::overflow(std::string(what) + " = " + std::to_string(v) +
                                     " is beyond the range of " + kind + " (" +
                                     std::to_string(lo) + ".." + std::to_string(hi) + ")");
    return v;
}

}  // namespace

json bytesJson(std::string_view bytes) { return json(utf8FromBytes(bytes)); }

json toJson(const sidNo& sid) {
    return json{{"SidNo1", sid.SidNo1}, {"SidNo2", sid.SidNo2}, {"SidNo3", sid.SidNo3},
                {"SidNo4", sid.SidNo4}};
}

json toJson(const groupParam& param) {
    return json{{"refNum", param.refNum}, {"value", bytesJson(param.value)}};
}

json toJson(const Group& group) {
    json out = json::object();
    writeFields(out, group, kGroupHead);
    json params = json::array();
    for (const auto& p : group.paramenters) params.push_back(toJson(p));
    out["paramenters"] = std::move(params);
    writeFields(out, group, kGroupTail);
    return out;
}

json toJson(const Entity& entity) {
    json out = json::object();
    writeFields(out, entity, kEntityFields);
    return out;
}

json toJson(const LocatedUser& user) {
    json out = json::object();
    writeFields(out, user, kLocatedUserFields);
    return out;
}

json toJson(const std::optional<std::string>& maybe) {
    return maybe ? bytesJson(*maybe) : json(nullptr);
}

json toJson(const EventValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return bytesJson(v);
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, bool>)
                return json(v);
            else return toJson(v);
        },
        value);
}

std::string bytesFrom(const json& j, std::string_view what) {
    if (!j.is_string()) throw RequestError::bad(std::string(what) + " must be a string");
    try {
        return bytesFromUtf8(j.get_ref<const std::string&>());
    } catch (const RequestError& e) {
        throw RequestError(e.type(), std::string(what) + ": " + e.what());
    }
}

std::int16_t integerFrom(const json& j, std::string_view what) {
    return static_cast<std::int16_t>(inRange(j, what, "an Integer", -32768, 32767));
}

std::int32_t longFrom(const json& j, std::string_view what) {
    return static_cast<std::int32_t>(
        inRange(j, what, "a Long", std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
}

std::uint16_t portFrom(const json& j, std::string_view what) {
    return static_cast<std::uint16_t>(inRange(j, what, "a port", 0, 65535));
}

bool booleanFrom(const json& j, std::string_view what) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number()) return wholeNumber(j, what, "a Boolean") == -1;
    throw RequestError::bad(std::string(what) + " must be true, false or a number (-1 is true)");
}

std::int16_t tristateFrom(const json& j, std::string_view what) {
    if (j.is_boolean()) return j.get<bool>() ? -1 : 0;
    if (j.is_number()) return integerFrom(j, what);
    throw RequestError::bad(std::string(what) +
                            " must be true (-1), false (0) or a number (an Integer)");
}

sidNo sidNoFrom(const json& j, std::string_view what) {
    if (!j.is_object())
        throw RequestError::bad(std::string(what) +
                                " must be an object {\"SidNo1\":..,\"SidNo2\":..,\"SidNo3\":..,"
                                "\"SidNo4\":..}");
    sidNo sid;
    const std::array<std::pair<const char*, std::int16_t sidNo::*>, 4> parts{{
        {"SidNo1", &sidNo::SidNo1},
        {"SidNo2", &sidNo::SidNo2},
        {"SidNo3", &sidNo::SidNo3},
        {"SidNo4", &sidNo::SidNo4},
    }};
    for (const auto& [name, member] : parts) {
        const auto it = j.find(name);
        if (it == j.end()) throw RequestError::bad(std::string(what) + " lacks " + name);
        sid.*member = integerFrom(*it, fieldWhat(what, name));
    }
    if (j.size() != parts.size())
        throw RequestError::bad(std::string(what) + " holds a field that a sidNo has not");
    return sid;
}

Entity entityFrom(const json& j, std::string_view what) {
    if (!j.is_object()) throw RequestError::bad(std::string(what) + " must be an Entity object");
    Entity entity;
    std::size_t known = 0;
    for (const auto& f : kEntityFields) {
        const auto it = j.find(f.name);
        if (it == j.end()) continue;  // a field left out keeps its empty value
        readField(entity, f, *it, what);
        ++known;
    }
    if (known != j.size())
        throw RequestError::bad(std::string(what) + " holds a field that an Entity has not");
    return entity;
}

}  // namespace parleybot::cli
