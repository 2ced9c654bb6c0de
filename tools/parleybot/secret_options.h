// The secrets a subcommand takes (passwords, the passy), each in three forms:
// its flag (--password W, kept because people rely on it, but every user of
// the machine reads it in ps and /proc), a file flag (--password-file FILE,
// the file's first line) and an environment variable (PARLEYBOT_PASSWORD,
// which /proc shows to the owner only). One table defines them; `run`,
// `passy`, `signup` and `change-password` each add the rows they take.
//
// Forms are consulted in the order flag, file flag, environment; a secret
// given in two forms at once is refused rather than one silently winning
// (a stale exported variable must not override what the user typed, nor
// the other way round).
#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <vector>
#include <optional>
#include <ostream>
#include <string>

namespace parleybot::cli {

enum class Secret { password, passy, newPassword, proxyPassword };

class SecretOptions {
public:
    // Adds the flag and the file flag of each secret to `command` under the
    // help heading `group`, and names their environment variables in the
    // command's footer. The object must outlive the parse.
    SecretOptions(CLI::App& command, const std::string& group,
                  const std::vector<Secret>& secrets);
    SecretOptions(const SecretOptions&) = delete;
    SecretOptions& operator=(const SecretOptions&) = delete;

    // Once the command line is parsed: takes each secret from the one form it
    // was given in. Returns the complaint (the program exits with 2) when a
    // secret is given twice or its file cannot be read. Secrets given as
    // command-line flags earn one warning line on `warnings`.
    std::optional<std::string> resolve(std::ostream& warnings);

    // Whether this subcommand takes the secret at all.
    bool takes(Secret secret) const { return slot(secret).taken; }
    // After resolve(): whether the secret was given, and its value (empty when not).
    bool has(Secret secret) const;
    const std::string& value(Secret secret) const;
    // After resolve(): the form the secret came from ("--passy-file FILE",
    // "--passy", "PARLEYBOT_PASSY"), for complaints; empty when not given.
    const std::string& sourceOf(Secret secret) const { return slot(secret).source; }

    // "--password, --password-file or PARLEYBOT_PASSWORD", for complaints.
    static std::string formsOf(Secret secret);

private:
    struct Slot {
        bool taken = false;  // this subcommand takes the secret
        std::string flagValue;
        std::string filePath;
        CLI::Option* flag = nullptr;
        CLI::Option* file = nullptr;
        std::optional<std::string> value;
        std::string source;
    };
    // Takes one secret from the form it was given in; the complaint otherwise.
    std::optional<std::string> take(Secret secret);
    Slot& slot(Secret secret);
    const Slot& slot(Secret secret) const;

    std::array<Slot, 4> slots_;
};

}  // namespace parleybot::cli
