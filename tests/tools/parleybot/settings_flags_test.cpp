// Every setting is a kebab-case flag that writes its own field, and --help
// names it with its default.
#include <gtest/gtest.h>

#include <functional>

#include "parleybot/settings_flags.h"

using parleybot::Settings;

namespace {

// field returns text whatever the member's own type is, so a single string comparison covers
// strings, the port number and the bool.
struct Row {
    const char* flag;
    const char* value;
    std::function<std::string(const Settings&)> field;
};

// A lambda cannot take a member's name as an argument, so a macro pastes it in. It suits only
// members a std::string can be built from; webPort and advertise spell out their own conversion.
#define FIELD(name) [](const Settings& s) { return std::string(s.name); }

// A value has to differ from its setting's default, or the row would pass even if the flag did
// nothing. advertise starts out true, so its row passes "false".
const std::vector<Row> kRows = {
    {"--client-version", "C 1", FIELD(clientVersion)},
    {"--registration-host", "reg.test", FIELD(registrationHost)},
    {"--members-host", "mem.test", FIELD(membersHost)},
    {"--web-port", "8080", [](const Settings& s) { return std::to_string(s.webPort); }},
    {"--login-target-url", "lt", FIELD(loginTargetUrl)},
    {"--signup-target-url", "st", FIELD(signupTargetUrl)},
    {"--change-target-url", "ct", FIELD(changeTargetUrl)},
    {"--signup-email", "e@x", FIELD(signupEmail)},
    {"--cookie-domain", ".x", FIELD(cookieDomain)},
    {"--brand", "b", FIELD(brand)},
    {"--pstr", "p", FIELD(pstr)},
    {"--signup-ml-id", "sm", FIELD(signupMlId)},
    {"--change-ml-id", "cm", FIELD(changeMlId)},
    {"--change-cookie-flags", "a=1; b=2", FIELD(changeCookieFlags)},
    {"--snonce", "n", FIELD(snonce)},
    {"--uid", "u", FIELD(uid)},
    {"--mluid", "m", FIELD(mluid)},
    {"--signup-recovery-answer", "sa", FIELD(signupRecoveryAnswer)},
    {"--change-recovery-answer", "ca", FIELD(changeRecoveryAnswer)},
    {"--advertise", "false", [](const Settings& s) { return std::string(s.advertise ? "true" : "false"); }},
    {"--proxy", "socks5://127.0.0.1:1080", FIELD(proxy)},
    {"--proxy-user", "pu", FIELD(proxyUser)},
    {"--advertisement-address", "ad", FIELD(advertisementAddress)},
    {"--default-game-url", "gu", FIELD(defaultGameUrl)},
    {"--default-game-description", "gd", FIELD(defaultGameDescription)},
};

#undef FIELD

}  // namespace

// Each flag is parsed alone into fresh settings, then every row's field is read back. A flag bound
// to the wrong member fails twice: its own field still has the default, and the other one has
// changed.
TEST(SettingsFlags, EachFlagWritesItsOwnFieldOnly) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.flag);
        CLI::App app;
        Settings settings;
        parleybot::cli::addSettingsFlags(app, settings);
        // The first entry stands for the program's name, which CLI11 does not parse as an
        // argument, hence the count of 3.
        const char* argv[] = {"parleybot", row.flag, row.value};
        ASSERT_NO_THROW(app.parse(3, argv));
        const Settings defaults;
        for (const auto& other : kRows) {
            // This compares pointers, not text. It holds because both loops walk the same kRows,
            // so a row meets its own flag pointer again.
            const std::string expected = other.flag == row.flag ? row.value : other.field(defaults);
            EXPECT_EQ(other.field(settings), expected) << other.flag;
        }
    }
}

TEST(SettingsFlags, HelpNamesEveryFlagWithItsDefault) {
    CLI::App app;
    Settings settings;
    parleybot::cli::addSettingsFlags(app, settings);
    const std::string help = app.help();
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.flag);
        // The space after the flag keeps "--proxy" from being found inside "--proxy-user".
        const auto at = help.find(std::string(row.flag) + " ");
        ASSERT_NE(at, std::string::npos);
        // On a last line without a newline, find gives npos and the length becomes huge; substr
        // then stops at the end of the text.
        const std::string line = help.substr(at, help.find('\n', at) - at);
        // Nothing was parsed, so settings still holds the defaults. An empty default is found in
        // any line, so such a row checks only that the flag is listed.
        EXPECT_NE(line.find(row.field(settings)), std::string::npos) << line;
    }
}

TEST(SettingsFlags, ProxyTakesOnlyASocks5Address) {
    struct Case {
        const char* value;
        bool accepted;
    } cases[] = {
        {"socks5://127.0.0.1:1080", true},  {"socks5h://proxy.test:9050", true},
        {"socks5://[::1]:1080", true},      {"socks5://proxy.test", true},
        {"", true},                         {"http://proxy.test:8080", false},
        {"socks5://:1080", false},          {"socks5://h:0", false},
        {"socks5://h:65536", false},        {"socks5://h:12x", false},
        {"socks5://u:hunter2@h:1080", false},     {"socks5://::1:1080", false},
    };
    // The port may be left out, but if given must be a whole number from 1 to 65535: 0, 65536 and
    // "12x" fail. An IPv6 host needs its brackets, and the empty value is accepted as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CLI::App app;
        Settings settings;
        parleybot::cli::addSettingsFlags(app, settings);
        const char* argv[] = {"parleybot", "--proxy", c.value};
        if (c.accepted) {
            EXPECT_NO_THROW(app.parse(3, argv));
        } else {
            try {
                // A refusal must be a ValidationError; an exception of another type leaves the
                // test body and fails the test.
                app.parse(3, argv);
                ADD_FAILURE() << "accepted";
            } catch (const CLI::ValidationError& e) {
                // A password put in the address is not repeated.
                EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
            }
        }
    }
}
