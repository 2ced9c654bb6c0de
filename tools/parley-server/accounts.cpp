/*
 * Keeps accounts in memory in a map keyed by lower-case name, filled from "name:password" text or
 * by direct adds. Lookups hand out copies made under the mutex, and both credential checks go
 * through find() and then compare on their own copy. A password change rewrites the password and
 * its derived passy under one lock, so a reader sees either the old pair or the new one.
 */
#include "accounts.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "names.h"

namespace parley::server {

std::string AccountStore::key(std::string_view name) { return lowerCase(name); }

// The name goes through key() first, so "Ann" and "ann" with the same password give the same
// passy.
std::string AccountStore::passyOf(std::string_view name, std::string_view password) {
    // FNV-1a over the lower-case name and the password, twice with different
    // seeds: 16 hex digits. Enough for a reference server; not a real cipher.
    auto fnv = [](std::uint64_t h, std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        return h;
    };
    std::string k = key(name);
    // The zero byte marks where the name ends: without it "ab" with "c" and "a" with "bc" would
    // feed the hash the same bytes.
    std::uint64_t h = fnv(fnv(14695981039346656037ULL, k), std::string_view("\0", 1));
    h = fnv(h, password);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Takes the top four bits first (a shift of 60) and the lowest last, so leading zeros are kept
    // and the length is 16 digits whatever the value.
    for (int i = 15; i >= 0; --i) out.push_back(digits[(h >> (i * 4)) & 0xF]);
    return out;
}

bool AccountStore::add(Account account) {
    if (account.passy.empty()) account.passy = passyOf(account.name, account.password);
    std::lock_guard lock(mutex_);
    // std::move is just a cast here, so key() reads the name before emplace moves the account
    // away. A taken key leaves the stored account as it was.
    return byKey_.emplace(key(account.name), std::move(account)).second;
}

std::optional<Account> AccountStore::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key(name));
    if (it == byKey_.end()) return std::nullopt;
    return it->second;
}

std::optional<Account> AccountStore::login(std::string_view name,
                                           std::string_view password) const {
    auto account = find(name);
    if (!account || account->password != password) return std::nullopt;
    return account;
}

std::optional<Account> AccountStore::checkPassy(std::string_view name,
                                                std::string_view passy) const {
    auto account = find(name);
    // An empty passy is turned away before the comparison, so it cannot match an account whose own
    // passy is empty.
    if (!account || passy.empty() || account->passy != passy) return std::nullopt;
    return account;
}

bool AccountStore::changePassword(std::string_view name, std::string_view oldPassword,
                                  std::string_view newPassword) {
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key(name));
    if (it == byKey_.end() || it->second.password != oldPassword) return false;
    it->second.password = std::string(newPassword);
    // Must follow the password change, or checkPassy() would go on accepting the old passy. mutex_
    // is held and not recursive, so calling find() or login() from here would deadlock.
    it->second.passy = passyOf(it->second.name, newPassword);
    return true;
}

std::vector<Account> AccountStore::all() const {
    std::lock_guard lock(mutex_);
    std::vector<Account> out;
    for (const auto& [k, a] : byKey_) out.push_back(a);
    return out;
}

std::optional<Account> AccountStore::fromText(std::string_view text, std::string* whyNot) {
    auto refuse = [whyNot](std::string why) -> std::optional<Account> {
        if (whyNot) *whyNot = std::move(why);
        return std::nullopt;
    };
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return refuse("no colon: expected name:password");
    }
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) return refuse("no name before the colon: expected name:password");
    // A login names an account exactly (case aside); a blank at either end
    // would make one that no login reaches, so it is refused, not trimmed.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(name.front()) || blank(name.back())) {
        return refuse("the name \"" + std::string(name) +
                      "\" has a space at its start or end; write it without");
    }
    // "ann:a:b" splits into the name "ann" and the password "a:b"; "ann:" is accepted with an
    // empty password. The passy stays empty so that add() derives it.
    return Account{std::string(name), std::string(text.substr(colon + 1)), {}};
}

void AccountStore::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open accounts file: " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline leaves the carriage return of a CRLF line in place, where it would become part
        // of the password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string whyNot;
        auto account = fromText(line, &whyNot);
        if (!account) {
            // Accounts from the lines above the malformed one are already in the store when this
            // throws.
            throw std::runtime_error("accounts file " + path + ", line " +
                                     std::to_string(number) + ": " + whyNot);
        }
        add(std::move(*account));
    }
}

}  // namespace parley::server
