// A recording holds bytes as JSON strings of U+0000..U+00FF, one character
// per byte, as the host protocol does; nlohmann::json holds strings as
// UTF-8, so these are the two crossings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parleybot::record {

std::string utf8FromBytes(std::string_view bytes);
/// nullopt for a character above U+00FF or text that is not such UTF-8.
std::optional<std::string> bytesFromUtf8(std::string_view utf8);

}  // namespace parleybot::record
