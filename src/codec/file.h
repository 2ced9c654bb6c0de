// Reading a whole picture file (avatar, group picture) as bytes.
#pragma once

#include <string>
#include <string_view>

namespace parleybot::codec {

// Empty when no file exists at path (a directory included); InvalidArgument when one exists but
// cannot be read. No file stays open after the call.
std::string readFileBytes(std::string_view path);

}  // namespace parleybot::codec
