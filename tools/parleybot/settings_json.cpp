/*
 * Converts Settings to a JSON object and back by walking the settings table, so both directions
 * use the same keys. On the way in, valueFrom() picks the reader by the field's C++ type, and a
 * count of the keys found reveals those that belong to no setting.
 */
#include "settings_json.h"

#include <string>
#include <type_traits>

#include "request_error.h"

namespace parleybot::cli {

namespace {

template <class T>
T valueFrom(const json& j, const std::string& what) {
    if constexpr (std::is_same_v<T, std::string>) {
        return bytesFrom(j, what);
    } else if constexpr (std::is_same_v<T, bool>) {
        return booleanFrom(j, what);
    } else {
        // A setting of a new type stops the build here until it gets a branch of its own.
        static_assert(std::is_same_v<T, std::uint16_t>, "a setting type with no JSON form");
        const std::uint16_t port = portFrom(j, what);
        // Zero fits a uint16_t, so it needs its own refusal.
        if (port == 0) throw RequestError::overflow(what + " = 0 is not a port (1..65535)");
        return port;
    }
}

}  // namespace

json toJson(const Settings& settings) {
    json out = json::object();
    forEachSetting([&](const auto& field) {
        const auto& value = settings.*field.member;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            out[std::string(field.name)] = bytesJson(value);
        else
            out[std::string(field.name)] = value;
    });
    return out;
}

Settings settingsFrom(const json& j, std::string_view what) {
    if (!j.is_object()) throw RequestError::bad(std::string(what) + " must be a Settings object");
    Settings settings;
    std::size_t known = 0;
    forEachSetting([&](const auto& field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        const auto it = j.find(std::string(field.name));
        // This leaves the lambda only; the walk goes on with the next setting.
        if (it == j.end()) return;  // a setting left out keeps its default
        settings.*field.member = valueFrom<T>(*it, std::string(what) + "." + std::string(field.name));
        ++known;
    });
    // Each setting found counts once, so a surplus means a foreign key: {"webPort": 80, "x": 1}
    // has 2 keys but 1 known.
    if (known != j.size())
        throw RequestError::bad(std::string(what) + " holds a key that is no setting");
    return settings;
}

}  // namespace parleybot::cli
