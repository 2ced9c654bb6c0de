// The README's list of the settings flags, written from the settings table:
// a Markdown table between two marker lines. The program settings-readme
// (target readme_settings) rewrites README.md with it, and a test compares
// README.md with what it would write.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::cli {

inline constexpr std::string_view kSettingsListBegin =
    "<!-- settings flags: written by `cmake --build BUILD --target readme_settings` from "
    "include/parleybot/settings_fields.h -->";
inline constexpr std::string_view kSettingsListEnd = "<!-- end of the settings flags -->";

// The table's lines (flag, Python keyword, default, help), markers excluded.
std::string settingsFlagList();

// `readme` with the text between the markers replaced by settingsFlagList().
// Throws std::runtime_error when the markers are missing or out of order.
std::string withSettingsFlagList(std::string_view readme);

}  // namespace parleybot::cli
