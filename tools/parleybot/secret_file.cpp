#include "secret_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace parleybot::cli {

namespace {

std::string lastError() { return std::strerror(errno); }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> writeSecretFile(const std::string& path, std::string_view contents) {
    if (path.empty()) return std::string("no file name");
    // rename onto a directory fails with a misleading "busy" (or replaces an
    // empty one); say what is in the way instead.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return std::string("it is a directory");
    // mkstemp creates the file with O_EXCL and mode 0600 in the target's directory.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return lastError();
    const std::string temp(name.data());
    std::optional<std::string> problem;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !writeAll(fd, contents) || ::fsync(fd) != 0)
        problem = lastError();
    if (::close(fd) != 0 && !problem) problem = lastError();
    // rename replaces a link at `path` itself, never the file it points to.
    if (!problem && ::rename(temp.c_str(), path.c_str()) != 0) problem = lastError();
    if (problem) ::unlink(temp.c_str());
    return problem;
}

}  // namespace parleybot::cli
