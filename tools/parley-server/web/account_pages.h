// What the account web server answers, as plain functions of the form
// fields and cookies, so the rules are testable without HTTP.
//
// - Login: the UID and TKT cookies (TKT = the account's passy, the one the
//   chat server accepts), each with the attributes "; path=/;  domain=D;
//   expires=...", UID first; or the wrong-password page ("If you cannot
//   recall ...").
// - Sign-up: reserved name, name not allowed, bad password (422), taken
//   (409), or "You Made It!" (200), in that order of checking; one outcome
//   per page.
// - Password change: needs the UID and TKT cookies of a login (else 403); the
//   old password (else 403), and a new one of at least 6 characters given
//   twice (else 422).
// Every page ends with "</html>": the control closes its socket on it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "accounts.h"

namespace parley::server::web {

using Fields = std::multimap<std::string, std::string>;

struct Page {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string html;  // the body, of any type
    std::string contentType = "text/html";
};

Page loginPage(const AccountStore& accounts, const Fields& form, const std::string& cookieDomain);
Page signupPage(AccountStore& accounts, const Fields& form);
Page changePasswordPage(AccountStore& accounts, const Fields& form, const Fields& cookies);

// "a=1; b=2" into its name/value pairs.
Fields parseCookieHeader(const std::string& header);
// The UID cookie value of an account, and back (empty when not one of ours).
std::string uidOf(const std::string& accountName);
std::string accountOfUid(const std::string& uid);

}  // namespace parley::server::web
