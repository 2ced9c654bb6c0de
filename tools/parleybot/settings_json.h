// parleybot::Settings as a JSON object, both ways: one key per row of the
// settings table, named as the field (webPort), in the struct's order. Texts
// are byte strings as the host protocol carries them, the port a number
// 1..65535, the flag true/false (or a number: -1 is true).
#pragma once

#include <string_view>

#include "json_values.h"
#include "parleybot/settings.h"

namespace parleybot::cli {

json toJson(const Settings& settings);

// The defaults with the fields the object names. Throws RequestError:
// bad-request for a non-object, an unknown key or a wrong JSON type,
// overflow for a port outside 1..65535.
Settings settingsFrom(const json& j, std::string_view what);

}  // namespace parleybot::cli
