// Reading a whole picture file (avatar, group picture) as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parleybot::codec {

// The largest picture a 16-bit length field carries (the identity's avatar,
// a group or game picture), and one a 24-bit field carries (idLoadAV).
inline constexpr std::size_t kLp16Picture = 0xFFFF;
inline constexpr std::size_t kU24Picture = 0xFFFFFF;

// Whether a file exists at path; a directory is no file.
bool fileExists(std::string_view path);
// The bytes of the file at path. Empty when no file exists there (nothing
// at the path, or a directory). InvalidArgument when the path names what is
// not a regular file (a device, a pipe, a socket), a file that cannot be
// read, or one larger than maxBytes. The file is opened without waiting for
// a writer, no more than maxBytes + 1 bytes are read, and no file stays open
// after the call.
std::string readFileBytes(std::string_view path, std::size_t maxBytes);

}  // namespace parleybot::codec
