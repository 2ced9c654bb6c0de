/*
 * Splits a HOST:PORT text into its parts, and offers the same check as a message for the
 * command-line parser.
 */
#include "server_address.h"

#include <charconv>

namespace parleybot::cli {

std::optional<ServerAddress> parseServerAddress(const std::string& text) {
    // The last colon separates the port, so a host with colons stays whole: "::1:80" gives host
    // "::1" and port 80.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, port);
    // Reading into an unsigned lets 70000 parse and then fail the range test instead of wrapping;
    // end != last refuses "80x".
    if (ec != std::errc{} || end != last || port == 0 || port > 65535) return std::nullopt;
    return ServerAddress{text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

std::string checkServerAddress(const std::string& text) {
    return parseServerAddress(text) ? std::string()
                                    : "expected HOST:PORT with a port of 1..65535, got " + text;
}

}  // namespace parleybot::cli
