// The reference servers' account store, shared by the chat server (which
// checks the passy at login) and the account web server (which issues the
// passy, signs accounts up and changes passwords). Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parley::server {

struct Account {
    std::string name;      // as the server spells it
    std::string password;  // plain, as the web forms send it
    std::string passy;     // the encrypted password the chat login sends
};

class AccountStore {
public:
    // Adds an account; the passy is derived from name and password when empty.
    // False when the name (case-insensitively) is taken.
    bool add(Account account);
    std::optional<Account> find(std::string_view name) const;
    // The account when name and password match.
    std::optional<Account> login(std::string_view name, std::string_view password) const;
    // The account (server spelling) when the passy is that account's.
    std::optional<Account> checkPassy(std::string_view name, std::string_view passy) const;
    // Changes the password (and so the passy); false on a wrong old password.
    bool changePassword(std::string_view name, std::string_view oldPassword,
                        std::string_view newPassword);
    std::vector<Account> all() const;

    // One account from its "name:password" text (the --account flag, a line
    // of an accounts file). The name is what stands before the first colon,
    // exactly; the password is everything after it. nullopt when there is
    // no colon, no name, or a name with a space or tab at either end (no
    // login can name it); `whyNot` then says which.
    static std::optional<Account> fromText(std::string_view text, std::string* whyNot = nullptr);
    // Lines of "name:password" (blank lines and "#" comments skipped).
    // Throws std::runtime_error naming the file, the line number and what is
    // wrong on a malformed line.
    void loadFile(const std::string& path);

    // The passy the servers issue for an account: a digest of the name and
    // the password, so it changes with the password. A token for a test
    // server, not a cipher: it does not keep a weak password from a guesser.
    static std::string passyOf(std::string_view name, std::string_view password);

private:
    static std::string key(std::string_view name);
    mutable std::mutex mutex_;
    std::map<std::string, Account> byKey_;
};

}  // namespace parley::server
