// A look at a request line before it is parsed: how deeply it nests, and
// the raw text of its top-level "id".
//
// The JSON library builds and destroys its values recursively, so a line
// nested 100,000 deep would exhaust the stack; the scan, a loop over the
// bytes that knows strings and their escapes, finds such a line first. The
// id is echoed in the reply byte for byte, as it came: the library would
// round a number wider than 64 bits.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace parleybot::cli {

// Arrays and objects nested deeper than this are refused (the request
// object itself is level 1).
inline constexpr std::size_t kMaxJsonDepth = 64;

struct LineScan {
    bool tooDeep = false;
    // The raw text of the top-level object's "id" value (the last one, if
    // the key repeats), surrounding blanks left out; nullopt when the line
    // has none, or when it nests too deeply before the id ends.
    std::optional<std::string_view> rawId;
};

// Never throws; a line that is not JSON gives some result, and the parser
// then says what is wrong with it.
LineScan scanLine(std::string_view line, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace parleybot::cli
