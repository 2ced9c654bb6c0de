// Records cross as JSON objects through their field tables (records.h), so
// the published names and order are written down once, in the record itself,
// and both directions read the same table.
#include "json_values.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "json_bytes.h"
#include "request_error.h"

namespace parleybot::cli {

namespace {

// Picks the conversion at compile time from the field's type: strings go through bytesJson because
// JSON text must be UTF-8, and a list of group parameters becomes an array of objects. Any type
// not listed falls to the last branch and needs a toJson overload that takes it.
template <class T>
json valueJson(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return bytesJson(value);
    } else if constexpr (std::is_same_v<T, records_detail::GroupParams>) {
        json params = json::array();
        for (const auto& p : value) params.push_back(toJson(p));
        return params;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return json(value);
    } else {
        return toJson(value);
    }
}

// Every field of the record's table, under its published name, in order.
template <class R>
json recordJson(const R& record) {
    json out = json::object();
    // The json type keeps insertion order, so walking the table in order is what fixes the order
    // of the keys in the output.
    forEachField<R>([&](const auto& f) { out[std::string(f.name)] = valueJson(record.*f.member); });
    return out;
}

std::string fieldWhat(std::string_view what, std::string_view field) {
    return std::string(what) + "." + std::string(field);
}

// The counterpart of valueJson for input, chosen by the field's exact type. The last branch
// returns a sidNo, so a field of some new type needs a branch of its own above it.
template <class T>
T valueFrom(const json& j, const std::string& what) {
    if constexpr (std::is_same_v<T, std::string>) return bytesFrom(j, what);
    else if constexpr (std::is_same_v<T, std::int16_t>) return integerFrom(j, what);
    else if constexpr (std::is_same_v<T, std::int32_t>) return longFrom(j, what);
    else if constexpr (std::is_same_v<T, bool>) return booleanFrom(j, what);
    else return sidNoFrom(j, what);
}

// Takes whole values in either JSON spelling: 3 and 3.0 both give 3, while 3.5 is a bad request.
// Callers then apply their own limits, usually through inRange.
std::int64_t wholeNumber(const json& j, std::string_view what, const char* kind) {
    if (j.is_number_integer()) {
        // The library holds large positive integers as unsigned. Without this test
        // 18446744073709551615 would wrap to -1 in the conversion below, and booleanFrom would
        // take it for true.
        if (j.is_number_unsigned() &&
            j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw RequestError::overflow(std::string(what) + " is beyond the range of " + kind);
        return j.get<std::int64_t>();
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::trunc(d) != d)  // also NaN
            throw RequestError::bad(std::string(what) + " must be a whole number (" + kind + ")");
        // Casting a double outside the 64-bit range is undefined, so the bound sits a little below
        // 2^63 (about 9.22e18). Infinity passes the whole-number test above and is stopped here.
        if (std::fabs(d) > 9.0e18)
            throw RequestError::overflow(std::string(what) + " is beyond the range of " + kind);
        return static_cast<std::int64_t>(d);
    }
    throw RequestError::bad(std::string(what) + " must be a number (" + kind + ")");
}

// Callers narrow the result with a plain cast, which loses nothing only because the bounds passed
// here are those of the target type. 40000 read as an Integer is an overflow error, not -25536.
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

json toJson(const sidNo& sid) { return recordJson(sid); }
json toJson(const groupParam& param) { return recordJson(param); }
json toJson(const Group& group) { return recordJson(group); }
json toJson(const Entity& entity) { return recordJson(entity); }
json toJson(const LocatedUser& user) { return recordJson(user); }

// An empty string stays "" and only nullopt becomes null, so a reader can tell the two apart.
json toJson(const std::optional<std::string>& maybe) {
    return maybe ? bytesJson(*maybe) : json(nullptr);
}

// Each alternative must have a branch here or a toJson overload of its own. Without one, the value
// could convert back to an EventValue and call this function again without end.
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
        // Rethrown with the same error type, adding only the name of the value to the message.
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

// Only -1 counts as true among numbers, so 1 and 0 are both false, and -1.0 is true. A fraction
// such as 0.5 is refused by wholeNumber.
bool booleanFrom(const json& j, std::string_view what) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number()) return wholeNumber(j, what, "a Boolean") == -1;
    throw RequestError::bad(std::string(what) + " must be true, false or a number (-1 is true)");
}

// Unlike booleanFrom, this keeps a number as it is: 1 stays 1 and does not turn into false.
std::int16_t tristateFrom(const json& j, std::string_view what) {
    if (j.is_boolean()) return j.get<bool>() ? -1 : 0;
    if (j.is_number()) return integerFrom(j, what);
    throw RequestError::bad(std::string(what) +
                            " must be true (-1), false (0) or a number (an Integer)");
}

// Strict in both directions: every field of the table must be present, and no other key may be.
sidNo sidNoFrom(const json& j, std::string_view what) {
    if (!j.is_object())
        throw RequestError::bad(std::string(what) +
                                " must be an object {\"SidNo1\":..,\"SidNo2\":..,\"SidNo3\":..,"
                                "\"SidNo4\":..}");
    sidNo sid;
    std::size_t parts = 0;
    forEachField<sidNo>([&](const auto& f) {
        const auto it = j.find(std::string(f.name));
        if (it == j.end()) throw RequestError::bad(std::string(what) + " lacks " + std::string(f.name));
        sid.*f.member = integerFrom(*it, fieldWhat(what, f.name));
        ++parts;
    });
    // Each table field has been found by now, so a larger object must hold an unknown key: five
    // keys against four parts is refused.
    if (j.size() != parts)
        throw RequestError::bad(std::string(what) + " holds a field that a sidNo has not");
    return sid;
}

// Fields may be left out here, unlike in sidNoFrom, but an unknown key is still refused, so a
// misspelt name is reported and not silently ignored.
Entity entityFrom(const json& j, std::string_view what) {
    if (!j.is_object()) throw RequestError::bad(std::string(what) + " must be an Entity object");
    Entity entity;
    std::size_t known = 0;
    forEachField<Entity>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        const auto it = j.find(std::string(f.name));
        if (it == j.end()) return;  // a field left out keeps its empty value
        entity.*f.member = valueFrom<T>(*it, fieldWhat(what, f.name));
        ++known;
    });
    // Only keys found in the table were counted, so any difference means a key that no field
    // claimed.
    if (known != j.size())
        throw RequestError::bad(std::string(what) + " holds a field that an Entity has not");
    return entity;
}

}  // namespace parleybot::cli
