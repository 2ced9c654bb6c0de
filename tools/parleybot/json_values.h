// Values of the published interface as JSON, both ways: byte strings, range
// checked integers, the -1 boolean rule, sidNo and the records with their
// published field names. The dispatch table and the event printer use these
// and nothing else, so every value has one JSON form.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "parleybot/event_values.h"
#include "parleybot/records.h"

namespace parleybot::cli {

// Insertion-ordered, so records keep their published field order on output.
using json = nlohmann::ordered_json;

// --- to JSON ---
json bytesJson(std::string_view bytes);
json toJson(const sidNo& sid);
json toJson(const groupParam& param);
json toJson(const Group& group);
json toJson(const Entity& entity);
json toJson(const LocatedUser& user);
json toJson(const std::optional<std::string>& maybe);  // nullopt -> null
json toJson(const EventValue& value);

// --- from JSON; `what` names the value in error messages ---
// Throws RequestError: bad-request for a wrong JSON type, invalid-argument
// for a character above U+00FF, overflow for a number out of range.
std::string bytesFrom(const json& j, std::string_view what);
std::int16_t integerFrom(const json& j, std::string_view what);  // Integer
std::int32_t longFrom(const json& j, std::string_view what);     // Long
std::uint16_t portFrom(const json& j, std::string_view what);    // 0..65535
bool booleanFrom(const json& j, std::string_view what);  // true/false, or a number: -1 is true
// An Integer with a Boolean meaning at -1 and 0 (actBubble's status): true
// is -1, false is 0, and a number is taken as the Integer it is.
std::int16_t tristateFrom(const json& j, std::string_view what);
sidNo sidNoFrom(const json& j, std::string_view what);
Entity entityFrom(const json& j, std::string_view what);

}  // namespace parleybot::cli
