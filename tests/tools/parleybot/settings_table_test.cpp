// Each list of the settings that is generated from the table in
// parleybot/settings_fields.h holds exactly the table's rows, in its order:
// the command-line flags (as CLI11 registered them), the JSON keys and the
// README's flag list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "parleybot/request_error.h"
#include "parleybot/settings_flags.h"
#include "parleybot/settings_json.h"
#include "parleybot/settings_readme.h"

using parleybot::Settings;
using parleybot::cli::json;

namespace {

// The text columns are copied into plain strings, so rows whose members have different types fit
// in one vector.
struct Row {
    std::string name, flag, keyword, help;
};

// The callback is generic because a row's type can depend on its member's type. Rows are appended
// as they are visited, and the tests below rely on that order.
std::vector<Row> tableRows() {
    std::vector<Row> rows;
    parleybot::forEachSetting([&](const auto& f) {
        rows.push_back({std::string(f.name), std::string(f.flag), std::string(f.keyword),
                        std::string(f.help)});
    });
    return rows;
}

// Every field moved off its default.
Settings changedSettings() {
    Settings s;
    parleybot::forEachSetting([&](const auto& f) {
        // f.member is a pointer to member, so this reference writes straight into s. decay_t then
        // strips the reference, letting the comparisons below see the plain type.
        auto& value = s.*f.member;
        using T = std::decay_t<decltype(value)>;
        // The row's name inside the text makes each string different, so two swapped fields would
        // show. The byte E9 is not valid UTF-8 alone, which makes the JSON round trip carry a
        // non-ASCII character. Numbers go up by 1000, webPort from 80 to 1080, and a bool is
        // flipped.
        if constexpr (std::is_same_v<T, std::string>) value = "changed " + std::string(f.name) + " \xE9";
        else if constexpr (std::is_same_v<T, bool>) value = !value;
        else value = static_cast<T>(value + 1000);
    });
    return s;
}

// The build has to define PARLEYBOT_SOURCE_DIR. Binary mode keeps line endings as they are in the
// file. A file that cannot be opened gives an empty string, not an exception, so the caller has to
// check for that.
std::string readSourceFile(const std::string& relative) {
    std::ifstream in(std::string(PARLEYBOT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SettingsTable, HasOneRowPerSettingUnderDistinctNames) {
    const auto rows = tableRows();
    ASSERT_EQ(rows.size(), parleybot::kSettingCount);
    // Starting j after i compares each pair once and never a row with itself.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            EXPECT_NE(rows[i].flag, rows[j].flag);
            EXPECT_NE(rows[i].keyword, rows[j].keyword);
        }
    EXPECT_EQ(rows.front().flag, "--client-version");
    EXPECT_EQ(rows.front().keyword, "client_version");
}

TEST(SettingsTable, TheCommandLineHasOneFlagPerRowInOrder) {
    CLI::App app;
    Settings settings;
    parleybot::cli::addSettingsFlags(app, settings);
    std::vector<std::string> flags, helps;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 adds its own help option to the app; it sits in another group and has no row in
        // the table.
        if (option->get_group() != "Settings") continue;
        flags.push_back(option->get_name());
        helps.push_back(option->get_description());
    }
    std::vector<std::string> wantFlags, wantHelps;
    for (const auto& row : tableRows()) {
        wantFlags.push_back(row.flag);
        wantHelps.push_back(row.help);
    }
    // Whole vectors are compared, so a missing, extra or misplaced flag fails alike.
    EXPECT_EQ(flags, wantFlags);
    EXPECT_EQ(helps, wantHelps);
}

TEST(SettingsTable, TheJsonHasOneKeyPerRowAndComesBackWhole) {
    const Settings changed = changedSettings();
    const json j = parleybot::cli::toJson(changed);
    std::vector<std::string> keys, want;
    // The keys must come out in table order, which a JSON type that sorts its keys would not give:
    // the table starts with client_version although advertise is also a setting.
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    for (const auto& row : tableRows()) want.push_back(row.name);
    EXPECT_EQ(keys, want);
    // Comparing the JSON of both sides checks every row at once, without comparing Settings
    // objects directly.
    EXPECT_EQ(parleybot::cli::toJson(parleybot::cli::settingsFrom(j, "settings")), j);
    // The default port 80 plus the 1000 added by changedSettings.
    EXPECT_EQ(j["webPort"], 1080);
    EXPECT_EQ(j["advertise"], false);
}

// A key that is absent is no error: its field keeps the default, while the one given is set.
TEST(SettingsTable, JsonLeavesOutFieldsAtTheirDefaults) {
    const Settings s = parleybot::cli::settingsFrom(json::parse(R"({"webPort": 8080})"), "settings");
    EXPECT_EQ(s.webPort, 8080);
    EXPECT_EQ(parleybot::cli::toJson(s)["brand"], parleybot::cli::toJson(Settings{})["brand"]);
}

// The type of error tells the kinds of refusal apart. A wrong shape, an unknown key or a wrong
// JSON type is bad-request. Text with a character past one byte, such as U+0100, is
// invalid-argument. A port outside 1 to 65535 is overflow, and that includes 0.
TEST(SettingsTable, JsonRefusesWhatNoSettingTakes) {
    struct Case {
        const char* json;
        const char* errorType;
    } cases[] = {
        {R"([])", "bad-request"},
        {R"({"nosuch": 1})", "bad-request"},
        {R"({"brand": 5})", "bad-request"},
        {R"({"brand": "\u0100"})", "invalid-argument"},
        {R"({"webPort": "80"})", "bad-request"},
        {R"({"webPort": 0})", "overflow"},
        {R"({"webPort": 65536})", "overflow"},
        {R"({"advertise": "yes"})", "bad-request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            parleybot::cli::settingsFrom(json::parse(c.json), "settings");
            ADD_FAILURE() << "accepted";
        } catch (const parleybot::cli::RequestError& e) {
            EXPECT_EQ(e.type(), c.errorType) << e.what();
        }
    }
}

TEST(SettingsTable, TheReadmeListsEveryFlagAsTheTableHasIt) {
    const std::string readme = readSourceFile("README.md");
    // Stops here if the file could not be read, since the comparison below would mean nothing.
    ASSERT_FALSE(readme.empty());
    // On a difference: cmake --build BUILD --target readme_settings
    EXPECT_EQ(readme, parleybot::cli::withSettingsFlagList(readme));
    const std::string list = parleybot::cli::settingsFlagList();
    for (const auto& row : tableRows()) {
        SCOPED_TRACE(row.flag);
        // The comparison above ties the README to the generated list; this one ties the generated
        // list to the table by its flag and keyword columns.
        EXPECT_NE(list.find("| `" + row.flag + "` | `" + row.keyword + "` |"), std::string::npos);
    }
}

TEST(SettingsTable, TheReadmeWriterNeedsBothMarkers) {
    EXPECT_THROW(parleybot::cli::withSettingsFlagList("no markers"), std::runtime_error);
    // Both markers are present but the end comes first, so there is no stretch between them to
    // replace.
    const std::string reversed = std::string(parleybot::cli::kSettingsListEnd) + "\n" +
                                 std::string(parleybot::cli::kSettingsListBegin);
    EXPECT_THROW(parleybot::cli::withSettingsFlagList(reversed), std::runtime_error);
}
