/*
 * Builds a Markdown table from the settings table and the values of a default-constructed
 * Settings, and splices it into a README between two markers. Both functions only return text;
 * reading and writing the file is left to the caller.
 */
#include "settings_readme.h"

#include <stdexcept>
#include <type_traits>

#include "parleybot/settings.h"

namespace parleybot::cli {

namespace {

// A table cell: a '|' would end it.
std::string cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The backslash makes Markdown show the bar: "a|b" becomes "a\|b".
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

template <class T>
std::string defaultText(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        // An empty default would leave a pair of bare backquotes, so it is written as (none).
        return value.empty() ? "(none)" : "`" + cell(value) + "`";
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "`true`" : "`false`";
    } else {
        return "`" + std::to_string(value) + "`";
    }
}

}  // namespace

std::string settingsFlagList() {
    const Settings defaults;
    std::string out = "| Flag | Python keyword | Default | What it is |\n|---|---|---|---|\n";
    forEachSetting([&](const auto& field) {
        out += "| `" + std::string(field.flag) + "` | `" + std::string(field.keyword) + "` | " +
               defaultText(defaults.*field.member) + " | " + cell(field.help) + " |\n";
    });
    return out;
}

std::string withSettingsFlagList(std::string_view readme) {
    const auto begin = readme.find(kSettingsListBegin);
    const auto end = readme.find(kSettingsListEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
        throw std::runtime_error("the README lacks the settings flags markers");
    // Both markers stay in the result and only the text between them changes, so running it on its
    // own output gives the same text again.
    const auto bodyStart = begin + kSettingsListBegin.size();
    return std::string(readme.substr(0, bodyStart)) + "\n" + settingsFlagList() +
           std::string(readme.substr(end));
}

}  // namespace parleybot::cli
