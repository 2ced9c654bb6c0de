// Writing a secret (a fetched passy) to a file only its owner can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parleybot::cli {

// Writes `contents` to a new file beside `path` with mode 0600 and renames it
// into place, so the file at `path` is always the new one, mode 0600, whatever
// was there before: an existing file of another mode is replaced, and a
// symbolic link is replaced, not followed. Returns why it failed, or nothing.
std::optional<std::string> writeSecretFile(const std::string& path, std::string_view contents);

}  // namespace parleybot::cli
