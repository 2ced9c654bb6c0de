// Every value fixed when a control is built: the account web servers, the
// form tokens, the advertisement and game defaults. One value of this struct
// is handed to ParleyBot at construction. The fields, their defaults and
// their documentation are the rows of settings_fields.h, the only place
// these facts are written down; forEachSetting() walks them for whatever
// lists the settings (flags, Python keywords, JSON, README).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parleybot/field_table.h"
#include "parleybot/settings_fields.h"

namespace parleybot {

struct Settings {
#define PARLEYBOT_SETTING_MEMBER(type, name, init, help) type name = init;
    PARLEYBOT_SETTINGS_FIELDS(PARLEYBOT_SETTING_MEMBER)
#undef PARLEYBOT_SETTING_MEMBER
};

// One setting as its row gives it, with the names it goes by outside C++.
template <class T>
struct SettingField : fields::Field<Settings, T> {
    std::string_view flag;     // the command-line flag: "--" and the name in kebab case
    std::string_view keyword;  // the Python keyword and property: the name in snake case
    std::string_view help;     // what the value is for (the flag's help text)
};

namespace settings_detail {
#define PARLEYBOT_SETTING_SPELLINGS(type, name, init, help)                            \
    inline constexpr auto name##Flag = fields::joinWords("--", #name, '-');         \
    inline constexpr auto name##Keyword = fields::joinWords("", #name, '_');
PARLEYBOT_SETTINGS_FIELDS(PARLEYBOT_SETTING_SPELLINGS)
#undef PARLEYBOT_SETTING_SPELLINGS
}  // namespace settings_detail

#define PARLEYBOT_SETTING_COUNT(type, name, init, help) +1
inline constexpr std::size_t kSettingCount = 0 PARLEYBOT_SETTINGS_FIELDS(PARLEYBOT_SETTING_COUNT);
#undef PARLEYBOT_SETTING_COUNT

// Calls visit(SettingField<T>) once per setting, in the struct's order.
template <class Visit>
constexpr void forEachSetting(Visit&& visit) {
#define PARLEYBOT_SETTING_VISIT(type, name, init, help)                              \
    visit(SettingField<type>{{#name, &Settings::name},                             \
                             settings_detail::name##Flag.view(),                  \
                             settings_detail::name##Keyword.view(),               \
                             help});
    PARLEYBOT_SETTINGS_FIELDS(PARLEYBOT_SETTING_VISIT)
#undef PARLEYBOT_SETTING_VISIT
}

}  // namespace parleybot
