#include "codec/file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "parleybot/errors.h"

namespace parleybot::codec {

std::string readFileBytes(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p{std::string(path)};
    // A directory is no file: like a missing one, it gives an empty picture.
    if (path.empty() || !std::filesystem::exists(p, ec) || std::filesystem::is_directory(p, ec)) {
        return {};
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw InvalidArgument("cannot read file: " + std::string(path));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw InvalidArgument("cannot read file: " + std::string(path));
    return bytes;
}

}  // namespace parleybot::codec
