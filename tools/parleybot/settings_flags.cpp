// One flag per row of the settings table (parleybot/settings_fields.h): the
// flag, its help and its type's checks follow from the row.
#include "settings_flags.h"

#include <string>
#include <type_traits>

#include "parleybot/asio.h"
#include "parleybot/errors.h"

namespace parleybot::cli {

namespace {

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
    forEachSetting([&](const auto& field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        auto* option = command
                           .add_option(std::string(field.flag), settings.*field.member,
                                       std::string(field.help))
                           ->capture_default_str()
                           ->group("Settings");
        if constexpr (std::is_same_v<T, std::uint16_t>) option->check(CLI::Range(1, 65535));
        if constexpr (std::is_same_v<T, bool>)
            option->default_str(settings.*field.member ? "true" : "false");
        if constexpr (std::is_same_v<T, std::string>) {
            if (field.member == &Settings::proxy) option->check(proxyAddress());
        }
    });
}

}  // namespace parleybot::cli
