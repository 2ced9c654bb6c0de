// Reading picture files whole, from regular files only and never past the
// largest picture the command can carry: a device such as /dev/zero, a pipe
// or a huge file cannot hang the control or exhaust its memory.
#include "codec/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "parleybot/errors.h"

namespace parleybot::codec {

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw InvalidArgument("cannot read file " + path + ": " + why);
}

std::string tooLarge(std::size_t maxBytes) {
    return "larger than " + std::to_string(maxBytes) + " bytes, the largest picture it can be";
}

}  // namespace

bool fileExists(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(std::string(path)), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string readFileBytes(std::string_view path, std::size_t maxBytes) {
    if (path.empty()) return {};
    const std::string name(path);
    // O_NONBLOCK: opening a pipe without a writer returns at once; what the
    // path names is then checked on the open file, not on the name.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};  // no file there
        refuse(name, std::system_category().message(errno));
    }
    const OpenFile file(fd);
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) refuse(name, std::system_category().message(errno));
    if (S_ISDIR(info.st_mode)) return {};  // a directory is no file
    if (!S_ISREG(info.st_mode)) refuse(name, "not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) refuse(name, tooLarge(maxBytes));

    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    // One byte more than the limit shows a file that grew meanwhile.
    while (got <= maxBytes) {
        if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        const ssize_t n = ::read(file.fd(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(name, std::system_category().message(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) refuse(name, tooLarge(maxBytes));
    bytes.resize(got);
    return bytes;
}

}  // namespace parleybot::codec
