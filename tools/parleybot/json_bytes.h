// Byte strings in JSON. The host protocol carries every byte string as a JSON
// string whose characters are U+0000..U+00FF, one character per byte. In
// memory nlohmann::json holds strings as UTF-8, so these two functions are
// the only crossing between the two forms.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::cli {

// Each byte b becomes the character U+00bb, encoded as UTF-8.
std::string utf8FromBytes(std::string_view bytes);

// The inverse. Throws RequestError "invalid-argument" for a character above
// U+00FF and "bad-request" for input that is not UTF-8.
std::string bytesFromUtf8(std::string_view utf8);

}  // namespace parleybot::cli
