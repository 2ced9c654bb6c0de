// Checking login details against what the login frames can carry, before a
// connection is opened: a value that does not fit would otherwise fail the
// handshake halfway, on every attempt.
#include <filesystem>
#include <fstream>

#include "control/login_limits.h"
#include "parleybot/runner.h"

namespace parleybot {

namespace {

using namespace control;

std::optional<std::string> tooLong(std::string_view what, std::size_t size, std::size_t limit) {
    if (size <= limit) return std::nullopt;
    return std::string(what) + " is " + std::to_string(size) + " bytes; the login carries at most " +
           std::to_string(limit);
}

// Checks the file in steps, each relying on the one before. The error_code overloads make a failed
// lookup come back as text instead of an exception. Links are followed, so a link to a regular
// file passes and a directory does not.
std::optional<std::string> avatarProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return "the avatar file " + path + " does not exist";
    if (!fs::is_regular_file(status)) return "the avatar " + path + " is not a regular file";
    const auto size = fs::file_size(path, ec);
    if (ec) return "cannot read the avatar file " + path + ": " + ec.message();
    if (auto p = tooLong("the avatar file " + path, size, kMaxIdentityText)) return p;
    // Status and size can succeed on a file this process may not read, so it is opened once to
    // find out.
    if (!std::ifstream(path, std::ios::binary)) return "cannot read the avatar file " + path;
    return std::nullopt;
}

}  // namespace

// Returns the first problem found, or nullopt when everything fits. A length equal to its limit
// passes, and lengths count bytes, not characters.
std::optional<std::string> loginProblem(const LoginDetails& login, const Settings& settings) {
    // A guest's name must leave kGuestSuffixSize bytes of kMaxLoginName free.
    const std::size_t nameLimit = login.guest ? kMaxLoginName - kGuestSuffixSize : kMaxLoginName;
    if (auto p = tooLong("the user name", login.user.size(), nameLimit)) return p;
    if (auto p = tooLong("the passy", login.passy.size(), kMaxPassy)) return p;
    const std::pair<const char*, const std::string*> texts[] = {
        {"the identity name", &login.idName},
        {"the identity location", &login.idLocation},
        {"the identity e-mail", &login.idEmail},
        {"the client version", &settings.clientVersion},
    };
    for (const auto& [what, text] : texts)
        if (auto p = tooLong(what, text->size(), kMaxIdentityText)) return p;
    // The disk is touched last, once all texts fit; an empty path means there is no avatar to
    // check.
    if (!login.avatarFile.empty()) return avatarProblem(login.avatarFile);
    return std::nullopt;
}

}  // namespace parleybot
