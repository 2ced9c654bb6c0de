// Reading picture files whole.
#include "codec/file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "parleybot/errors.h"

namespace parleybot::codec {

bool fileExists(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(std::string(path)), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string readFileBytes(std::string_view path) {
    // A directory, like a missing file, gives an empty picture.
    if (!fileExists(path)) return {};
    std::ifstream in(std::filesystem::path(std::string(path)), std::ios::binary);
    if (!in) {
        throw InvalidArgument("cannot read file: " + std::string(path));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw InvalidArgument("cannot read file: " + std::string(path));
    return bytes;
}

}  // namespace parleybot::codec
