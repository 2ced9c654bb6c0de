// Rules: one row per field of Settings, flag = the field name in kebab case;
// a field added to Settings gets its row here. The row's help text says what
// the value is for, not its default (CLI11 prints the default).
#include "settings_flags.h"

#include <array>
#include <variant>

#include "parleybot/asio.h"
#include "parleybot/errors.h"

namespace parleybot::cli {

namespace {

using Field = std::variant<std::string Settings::*, std::uint16_t Settings::*, bool Settings::*>;

struct SettingFlag {
    const char* flag;
    Field field;
    const char* help;
};

const std::array<SettingFlag, 25> kSettingFlags{{
    {"--client-version", &Settings::clientVersion, "Client identification the chat login sends"},
    {"--registration-host", &Settings::registrationHost,
     "Registration web server (passy retrieval, sign-up, first step of a password change)"},
    {"--members-host", &Settings::membersHost, "Members web server (password change)"},
    {"--web-port", &Settings::webPort, "Port of both account web servers"},
    {"--login-target-url", &Settings::loginTargetUrl,
     "targeturl of the login form, already percent-encoded"},
    {"--signup-target-url", &Settings::signupTargetUrl, "targeturl of the sign-up request"},
    {"--change-target-url", &Settings::changeTargetUrl,
     "targeturl and Referer of the password-change request"},
    {"--signup-email", &Settings::signupEmail, "E-mail address the sign-up form sends"},
    {"--cookie-domain", &Settings::cookieDomain,
     "Cookie domain of the registration service, with its leading dot"},
    {"--brand", &Settings::brand,
     "brand token of the web requests (request lines, referers, sign-up body, cookie)"},
    {"--pstr", &Settings::pstr, "pstr token of the login request"},
    {"--signup-ml-id", &Settings::signupMlId, "ml_id link token of the sign-up request"},
    {"--change-ml-id", &Settings::changeMlId, "ml_id link token of the password-change request"},
    {"--change-cookie-flags", &Settings::changeCookieFlags,
     "Fixed cookies of the password-change request (mesp_popup and the flag after it)"},
    {"--snonce", &Settings::snonce, "Fixed snonce token of the web forms"},
    {"--uid", &Settings::uid, "Fixed uid token of the web forms"},
    {"--mluid", &Settings::mluid, "Fixed MLUID cookie value of the web forms"},
    {"--signup-recovery-answer", &Settings::signupRecoveryAnswer,
     "Recovery answer the sign-up form sends"},
    {"--change-recovery-answer", &Settings::changeRecoveryAnswer,
     "Recovery answer the password-change form sends"},
    {"--advertise", &Settings::advertise,
     "Answer the trigger text with the advertisement talk (true or false)"},
    {"--proxy", &Settings::proxy,
     "SOCKS5 proxy for the chat and web connections, socks5://HOST:PORT (none: direct)"},
    {"--proxy-user", &Settings::proxyUser,
     "User name at the SOCKS5 proxy (none: no authentication)"},
    {"--advertisement-address", &Settings::advertisementAddress,
     "Web address at the end of the advertisement talk"},
    {"--default-game-url", &Settings::defaultGameUrl, "Game address grpGame uses for an empty gameURL"},
    {"--default-game-description", &Settings::defaultGameDescription,
     "Game description grpGame uses for an empty gameDescription"},
}};

// A --proxy value that names no SOCKS5 proxy is a bad argument.
CLI::Validator proxyAddress() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty()) return {};
            try {
                Socks5Proxy::fromUrl(value);
            } catch (const InvalidArgument& e) {
                return e.what();
            }
            return {};
        },
        "socks5://HOST:PORT");
}

}  // namespace

void addSettingsFlags(CLI::App& command, Settings& settings) {
    for (const auto& row : kSettingFlags) {
        std::visit(
            [&](auto member) {
                auto* option = command.add_option(row.flag, settings.*member, row.help)
                                   ->capture_default_str()
                                   ->group("Settings");
                if constexpr (std::is_same_v<decltype(member), std::uint16_t Settings::*>)
                    option->check(CLI::Range(1, 65535));
                if constexpr (std::is_same_v<decltype(member), bool Settings::*>)
                    option->default_str(settings.*member ? "true" : "false");
                if constexpr (std::is_same_v<decltype(member), std::string Settings::*>) {
                    if (member == &Settings::proxy) option->check(proxyAddress());
                }
            },
            row.field);
    }
}

}  // namespace parleybot::cli
