// HOST:PORT on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace parleybot::cli {

struct ServerAddress {
    std::string host;
    std::uint16_t port = 0;
};

// nullopt unless the text is HOST:PORT with a port of 1..65535.
std::optional<ServerAddress> parseServerAddress(const std::string& text);

// A CLI11 validator message: empty when the text is a valid HOST:PORT.
std::string checkServerAddress(const std::string& text);

}  // namespace parleybot::cli
