/*
 * Answers sign-in, sign-up and password-change forms from plain field maps and an AccountStore. A
 * login hands out two cookies, the account name in hex as UID and the account's passy as TKT; a
 * password change later turns UID back into the name and has the store check TKT against it, so
 * uidOf and accountOfUid must stay inverses. Each handler checks its input in a fixed order and
 * returns at the first failure.
 */
#include "web/account_pages.h"

#include <cctype>

namespace parley::server::web {

namespace {

constexpr int kMinimumPasswordLength = 6;
// A refused sign-up or password change answers with a client-error status, so
// a program can tell it from success without reading the page.
constexpr int kOk = 200;
constexpr int kForbidden = 403;
constexpr int kConflict = 409;
constexpr int kUnprocessable = 422;
const std::string kExpires = "Fri, 31-Dec-2038 23:59:59 GMT";

// A missing field reads as an empty string, so absent and blank input are treated alike: no name
// fails allowedName, no password fails the length check.
std::string field(const Fields& fields, const std::string& name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

Page page(int status, const std::string& title, const std::string& body) {
    return {status, {}, "<html><head><title>" + title + "</title></head><body>\n" + body +
                            "\n</body></html>"};
}

std::string cookie(const std::string& name, const std::string& value, const std::string& domain) {
    return name + "=" + value + "; path=/;  domain=" + domain + ";  expires=" + kExpires;
}

// Names like "bob.com" or "me.uk" are kept for the service itself.
bool reserved(const std::string& name) {
    // For "me.uk" n is 5 and name[2] is the period; for "bob.com" n is 7 and name[3] is. The size
    // tests come first because n is unsigned and n - 3 would wrap on a shorter name.
    const auto n = name.size();
    return (n >= 3 && name[n - 3] == '.') || (n >= 4 && name[n - 4] == '.');
}

bool allowedName(const std::string& name) {
    if (name.empty()) return false;
    // std::isalnum is undefined for negative values other than EOF, which a signed char holds for
    // bytes above 127.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-') return false;
    }
    return true;
}

bool goodPassword(const std::string& password, const std::string& again) {
    return password.size() >= kMinimumPasswordLength && password == again;
}

}  // namespace

// "bob" becomes "U626F62": a U, then two uppercase hex digits for each byte, so the length is
// always odd and no byte of a name can clash with the ";" that ends a cookie value.
std::string uidOf(const std::string& accountName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "U";
    for (unsigned char c : accountName) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}

std::string accountOfUid(const std::string& uid) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The U and at least one full pair give an odd length of 3 or more. "U" alone, which uidOf
    // makes of an empty name, is refused, so an empty result always means an invalid UID.
    if (uid.size() < 3 || uid[0] != 'U' || uid.size() % 2 == 0) return {};
    std::string name;
    for (std::size_t i = 1; i + 1 < uid.size(); i += 2) {
        const int hi = nibble(uid[i]), lo = nibble(uid[i + 1]);
        if (hi < 0 || lo < 0) return {};
        name.push_back(static_cast<char>(hi * 16 + lo));
    }
    return name;
}

Fields parseCookieHeader(const std::string& header) {
    Fields out;
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string item = header.substr(at, end - at);
        // Drops the space after a ";", so "a=1; b=2" yields "b" and not " b".
        const auto first = item.find_first_not_of(' ');
        item = first == std::string::npos ? std::string() : item.substr(first);
        const auto eq = item.find('=');
        // Splits at the first "=", so a value may itself contain one; an item without "=" is
        // skipped.
        if (eq != std::string::npos) out.emplace(item.substr(0, eq), item.substr(eq + 1));
        at = end + 1;
    }
    return out;
}

Page loginPage(const AccountStore& accounts, const Fields& form, const std::string& cookieDomain) {
    const auto account = accounts.login(field(form, "acctname"), field(form, "passwd"));
    if (!account) {
        // A failed login also answers 200; the Set-Cookie headers are what set a success apart.
        return page(kOk, "Sign in",
                    "<p>The member name or password you entered is not correct.</p>\n"
                    "<p>If you cannot recall your password, ask for a new one.</p>");
    }
    Page p = page(kOk, "Signed in", "<p>Welcome back, " + escaped(account->name) + ".</p>");
    p.headers.emplace_back("Set-Cookie", cookie("UID", uidOf(account->name), cookieDomain));
    p.headers.emplace_back("Set-Cookie", cookie("TKT", account->passy, cookieDomain));
    return p;
}

Page signupPage(AccountStore& accounts, const Fields& form) {
    const std::string name = field(form, "acctname");
    const std::string password = field(form, "passwd");
    // Must come before allowedName, which rejects periods too: the other way round, "bob.com"
    // would get the message about letters and dashes.
    if (reserved(name)) {
        return page(kUnprocessable, "Sign up",
                    "<p>All names ending with a period followed by 2 or 3 characters are "
                    "reserved.</p>");
    }
    if (!allowedName(name)) {
        return page(kUnprocessable, "Sign up",
                    "<p>The Member Name can only contain letters, numbers and dashes.</p>");
    }
    if (!goodPassword(password, field(form, "passwd2"))) {
        return page(kUnprocessable, "Sign up",
                    "<p>Please correct the following:</p><ul><li>Password<br>at least 6 "
                    "characters, typed the same twice</li></ul>");
    }
    if (!accounts.add({name, password, {}})) {
        return page(kConflict, "Sign up",
                    "<p>The Member Name " + escaped(name) + " has <br> already been taken.</p>");
    }
    return page(kOk, "Welcome", "<h1>You Made It!</h1><p>Your member name is " + escaped(name) +
                                    ".</p>");
}

Page changePasswordPage(AccountStore& accounts, const Fields& form, const Fields& cookies) {
    const std::string name = accountOfUid(field(cookies, "UID"));
    // The account is taken from the cookies alone, not from the form. The empty test stops a
    // missing or malformed UID before the store is asked.
    if (name.empty() || !accounts.checkPassy(name, field(cookies, "TKT"))) {
        return page(kForbidden, "Change password", "<p>Please sign in first.</p>");
    }
    const std::string fresh = field(form, "newpasswd");
    if (!goodPassword(fresh, field(form, "newpasswd2"))) {
        return page(kUnprocessable, "Change password",
                    "<p>The new password needs at least 6 characters, typed the same twice.</p>");
    }
    if (!accounts.changePassword(name, field(form, "passwd"), fresh)) {
        return page(kForbidden, "Change password", "<p>The current password is not correct.</p>");
    }
    return page(kOk, "Change password", "<p>Your password has been changed.</p>");
}

}  // namespace parley::server::web
