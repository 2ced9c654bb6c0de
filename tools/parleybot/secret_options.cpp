// Rules: one row per secret; a subcommand picks its rows by Secret. A file
// form is the file's first line without its trailing CR and LF; an empty
// environment variable counts as unset (an `export X=` left in a shell).
#include "secret_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace parleybot::cli {

namespace {

// Each member points at a string literal, so the table can be constexpr and the pointers hold for
// the whole run.
struct SecretRow {
    Secret secret;
    const char* what;  // in complaints: "the password"
    const char* flag;
    const char* fileFlag;
    const char* envName;
    const char* help;
};

// rowOf() and slot() both index by the enum's numeric value. A new secret therefore needs its row
// at its enum position, a larger size here and in slots_, and its own line in the static_assert
// below.
constexpr std::array<SecretRow, 4> kSecretRows{{
    {Secret::password, "the password", "--password", "--password-file", "PARLEYBOT_PASSWORD",
     "The account's password"},
    {Secret::passy, "the passy", "--passy", "--passy-file", "PARLEYBOT_PASSY",
     "The account's passy (encrypted password)"},
    {Secret::newPassword, "the new password", "--new-password", "--new-password-file",
     "PARLEYBOT_NEW_PASSWORD", "The new password"},
    {Secret::proxyPassword, "the proxy password", "--proxy-password", "--proxy-password-file",
     "PARLEYBOT_PROXY_PASSWORD", "The password at the SOCKS5 proxy (with --proxy-user)"},
}};
// Rows stand in the order of Secret, which indexes them.
static_assert(kSecretRows[0].secret == Secret::password && kSecretRows[1].secret == Secret::passy &&
              kSecretRows[2].secret == Secret::newPassword &&
              kSecretRows[3].secret == Secret::proxyPassword);

// at() throws std::out_of_range for an enum value that has no row, where plain indexing would read
// past the table.
const SecretRow& rowOf(Secret secret) { return kSecretRows.at(static_cast<std::size_t>(secret)); }

// No secret line is this long; a file without a newline (a device, a
// binary) is not read without end.
constexpr std::size_t kMaxLine = 64 * 1024;

// The first line of the file, or the reason it cannot be read.
struct FileLine {
    std::string line;
    std::string error;
};

// Reads 4096 bytes at a time until a newline turns up, the file ends or the limit is passed, then
// cuts the text back to its first line. A file holding "abc\r\nxyz" gives "abc". An empty file
// gives an empty line and no error, so take() treats the secret as given with an empty value.
FileLine firstLineOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, std::strerror(errno)};
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before it delivered anything; the same read is simply
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may overwrite errno, so the read's error is kept first for the message.
            const int e = errno;
            ::close(fd);
            return {{}, std::strerror(e)};
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // The end of the file also ends the line, so a last line without a newline is accepted.
        // This test comes before the size test: a newline in the very chunk that crosses 64 KiB
        // still lets the line through.
        if (n == 0 || text.find('\n') != std::string::npos) break;
        if (text.size() > kMaxLine) {
            ::close(fd);
            return {{}, "its first line is longer than 64 KiB"};
        }
    }
    ::close(fd);
    // Without a newline find() gives npos, and erase(npos) would throw; std::min turns it into
    // text.size(), where erase removes nothing.
    text.erase(std::min(text.find('\n'), text.size()));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return {text, {}};
}

// The pointer leads into the process environment and holds only until that variable is changed;
// take() copies the text into a string.
const char* environmentValue(const SecretRow& row) {
    const char* v = std::getenv(row.envName);
    return v && *v ? v : nullptr;
}

// `last` stands before the final part only: with " and ", three parts a, b, c become "a, b and c"
// and two become "a and b".
std::string joined(const std::vector<std::string>& parts, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
    return out;
}

// An environment variable's name in the footer's first column.
std::string padded(const char* name) {
    std::string out(name);
    // Names of up to 24 characters fill 26 columns, so the help texts line up; PARLEYBOT_PASSWORD
    // (18) gets 8 blanks. A longer name would still get two.
    out.resize(std::max<std::size_t>(out.size() + 2, 26), ' ');
    return out;
}

}  // namespace

std::string SecretOptions::formsOf(Secret secret) {
    const SecretRow& row = rowOf(secret);
    return std::string(row.flag) + ", " + row.fileFlag + " or " + row.envName;
}

// CLI11 keeps references to each slot's flagValue and filePath and writes through them during the
// parse. That is why the object cannot be copied and why the slots must stay where they are.
SecretOptions::SecretOptions(CLI::App& command, const std::string& group,
                             const std::vector<Secret>& secrets) {
    std::string footer = "Environment (safer than the command line, which every user of the "
                         "machine can read; give each secret in one form only):";
    for (Secret secret : secrets) {
        const SecretRow& row = rowOf(secret);
        Slot& s = slot(secret);
        // Marks the slot as having its two option pointers set; resolve() relies on it.
        s.taken = true;
        s.flag = command.add_option(row.flag, s.flagValue,
                                    std::string(row.help) + "; visible to other users, prefer " +
                                        row.fileFlag + " or " + row.envName)
                     ->type_name("TEXT")
                     ->group(group);
        s.file = command.add_option(row.fileFlag, s.filePath,
                                    std::string("Read ") + row.what +
                                        " from the first line of FILE")
                     ->type_name("FILE")
                     ->group(group);
        footer += "\n  " + padded(row.envName) + row.help;
    }
    // After any footer the command has of its own.
    const std::string own = command.get_footer();
    // footer() replaces the whole text, so the command's own footer is read first and put back in
    // front, with a blank line between.
    command.footer(own.empty() ? footer : own + "\n\n" + footer);
}

// Goes through the table, so complaints and warnings follow the order of the rows, not the order
// the caller listed. The first complaint ends the walk before the warning is written, and leaves
// later secrets unresolved.
std::optional<std::string> SecretOptions::resolve(std::ostream& warnings) {
    std::vector<std::string> saferForms;  // one per secret given as its flag
    for (const SecretRow& row : kSecretRows) {
        // A slot that was not taken has null option pointers, which take() would dereference.
        if (!slot(row.secret).taken) continue;
        if (auto problem = take(row.secret)) return problem;
        if (slot(row.secret).flag->count() > 0)
            saferForms.push_back(std::string("instead of ") + row.flag + " use " + row.fileFlag +
                                 " FILE or " + row.envName);
    }
    if (!saferForms.empty())
        warnings << "warning: command-line secrets are visible to other users of this machine "
                    "(ps, /proc): "
                 << joined(saferForms, ", ") << "\n"
                 << std::flush;
    return std::nullopt;
}

// Collects the forms present before reading any of them. Once two or more are refused, at most one
// branch below can apply; with none given, value stays unset and source empty, which is no
// complaint here.
std::optional<std::string> SecretOptions::take(Secret secret) {
    const SecretRow& row = rowOf(secret);
    Slot& s = slot(secret);
    // Counts the flag's occurrences instead of looking at its text, so --password "" is a secret
    // given as empty, while an empty environment variable is not given at all.
    const bool byFlag = s.flag->count() > 0;
    const bool byFile = s.file->count() > 0;
    const char* env = environmentValue(row);
    std::vector<std::string> given;
    if (byFlag) given.push_back(row.flag);
    if (byFile) given.push_back(row.fileFlag);
    if (env) given.push_back(row.envName);
    // With --password typed while PARLEYBOT_PASSWORD is set, this returns "give the password in
    // one form only, not as --password and PARLEYBOT_PASSWORD".
    if (given.size() > 1)
        return "give " + std::string(row.what) + " in one form only, not as " +
               joined(given, " and ");
    if (byFlag) {
        s.value = s.flagValue;
        s.source = row.flag;
    } else if (byFile) {
        FileLine read = firstLineOf(s.filePath);
        if (!read.error.empty())
            return "cannot read " + std::string(row.what) + " file " + s.filePath + ": " +
                   read.error;
        s.value = std::move(read.line);
        // The path goes into the source, so a later complaint can name the file.
        s.source = std::string(row.fileFlag) + " " + s.filePath;
    } else if (env) {
        s.value = env;
        s.source = row.envName;
    }
    return std::nullopt;
}

bool SecretOptions::has(Secret secret) const { return slot(secret).value.has_value(); }

// The static empty string gives the returned reference something that outlives the call. A secret
// given as empty looks the same here as one not given; has() tells them apart.
const std::string& SecretOptions::value(Secret secret) const {
    static const std::string kNone;
    const Slot& s = slot(secret);
    return s.value ? *s.value : kNone;
}

SecretOptions::Slot& SecretOptions::slot(Secret secret) {
    return slots_.at(static_cast<std::size_t>(secret));
}
const SecretOptions::Slot& SecretOptions::slot(Secret secret) const {
    return slots_.at(static_cast<std::size_t>(secret));
}

}  // namespace parleybot::cli
