// Reading a whole picture file (avatar, group picture) as bytes.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::codec {

// Whether a file exists at path; a directory is no file.
bool fileExists(std::string_view path);
// Empty when no file exists at path (fileExists); InvalidArgument when one
// exists but cannot be read. No file stays open after the call.
std::string readFileBytes(std::string_view path);

}  // namespace parleybot::codec
