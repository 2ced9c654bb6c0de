// The field table of parleybot::Settings: one row per setting,
//   X(type, name, default, help)
// in the struct's order. Everything else that lists the settings follows from
// these rows: the struct itself (settings.h), the command-line flags (the name
// in kebab case), the Python keywords and properties (the name in snake case),
// the JSON object (keys = the names), the Python stubs and the README's flag
// list. A new setting is one row here and the code that uses it; the README's
// list is rewritten with `cmake --build BUILD --target readme_settings`.
//
// Types: std::string (a byte string), std::uint16_t (a port, 1..65535) or
// bool. The help text says what the value is for, not its default (the flag
// help and the README show the default from the row).
//
// The rows' comments are /* */ because every line of the list continues the
// macro.
#pragma once

#define PARLEYBOT_SETTINGS_FIELDS(X)                                                            \
    /* The client identification the login sends (the identity command's last                   \
       text), whatever Connect's Vers argument says. */                                         \
    X(std::string, clientVersion, "Parley Chat Version 3.0,branding:Par",                       \
      "Client identification the chat login sends")                                             \
                                                                                                \
    /* Account web servers. Inbound data is routed to the web reply parser                      \
       whenever the socket's remote host equals one of these exactly. */                        \
    X(std::string, registrationHost, "registration.parleychat.example",                         \
      "Registration web server (passy retrieval, sign-up, first step of a password change)")    \
    X(std::string, membersHost, "members.parleychat.example",                                   \
      "Members web server (password change)")                                                  \
    /* Port of both web servers. */                                                             \
    X(std::uint16_t, webPort, 80, "Port of both account web servers")                           \
                                                                                                \
    /* targeturl of the login request, already percent-encoded. */                              \
    X(std::string, loginTargetUrl, "http%3A%2F%2Fchat.parleychat.example%2Flogin",              \
      "targeturl of the login form, already percent-encoded")                                   \
    /* targeturl of the sign-up request line (absolute, not encoded). */                        \
    X(std::string, signupTargetUrl, "http://chat.parleychat.example/welcome",                   \
      "targeturl of the sign-up request")                                                       \
    /* targeturl of the password-change request line and Referer. */                            \
    X(std::string, changeTargetUrl, "http://members.parleychat.example/profile",                \
      "targeturl and Referer of the password-change request")                                   \
    X(std::string, signupEmail, "bots@parleychat.example",                                      \
      "E-mail address the sign-up form sends")                                                  \
    /* The registration service's cookie domain, with its leading dot. */                       \
    X(std::string, cookieDomain, ".parleychat.example",                                         \
      "Cookie domain of the registration service, with its leading dot")                        \
                                                                                                \
    /* Fixed tokens of the web forms, already in form-encoded wire form.                        \
       The brand token: every brand= of the three requests (request lines,                      \
       referers, the sign-up body, the password-change cookie). */                              \
    X(std::string, brand, "parley",                                                             \
      "brand token of the web requests (request lines, referers, sign-up body, cookie)")        \
    /* pstr of the login request line and its Referer. */                                       \
    X(std::string, pstr, "Parley+Chat", "pstr token of the login request")                      \
    /* ml_id link tokens of the sign-up and the password-change requests. */                    \
    X(std::string, signupMlId, "link:prly:1008:a:", "ml_id link token of the sign-up request")   \
    X(std::string, changeMlId, "link:prly:1008:i:",                                             \
      "ml_id link token of the password-change request")                                        \
    /* The fixed cookies of the password-change request between MLUID and                       \
       brand: mesp_popup and the flag after it. */                                              \
    X(std::string, changeCookieFlags, "mesp_popup=y2k%3Dyes%26regpop%3Dno; pc=yes",             \
      "Fixed cookies of the password-change request (mesp_popup and the flag after it)")        \
    X(std::string, snonce, "k-3PqT7mZx2cRw", "Fixed snonce token of the web forms")              \
    X(std::string, uid, "A07C31E4B96D20F5", "Fixed uid token of the web forms")                  \
    X(std::string, mluid, "Rt4Vn8QbLe0Ks7JmPa2UdX", "Fixed MLUID cookie value of the web forms") \
    X(std::string, signupRecoveryAnswer, "gadget", "Recovery answer the sign-up form sends")     \
    X(std::string, changeRecoveryAnswer, "Lanternfy+Opal+Vortex",                               \
      "Recovery answer the password-change form sends")                                         \
                                                                                                \
    /* Whether a talk of the trigger text is answered with the advertisement                    \
       talk, the one reply the control sends on its own. */                                     \
    X(bool, advertise, true, "Answer the trigger text with the advertisement talk (true or false)") \
    /* A SOCKS5 proxy for the chat connection and the web requests,                             \
       "socks5://host:port"; empty: connect directly. The control itself does                   \
       not read these: the program hands them to its socket (AsioSocket's                      \
       Socks5Proxy). The password is a secret and is no setting. */                             \
    X(std::string, proxy, "",                                                                   \
      "SOCKS5 proxy for the chat and web connections, socks5://HOST:PORT (none: direct)")       \
    /* Empty: no authentication. */                                                             \
    X(std::string, proxyUser, "", "User name at the SOCKS5 proxy (none: no authentication)")     \
                                                                                                \
    /* The maker's web address that ends the advertisement talk. */                             \
    X(std::string, advertisementAddress, "http://parleybot.example/",                           \
      "Web address at the end of the advertisement talk")                                       \
                                                                                                \
    /* grpGame defaults for an empty gameURL / gameDescription (44 characters). */              \
    X(std::string, defaultGameUrl, "http://games.parleychat.example/lobby.html",                \
      "Game address grpGame uses for an empty gameURL")                                         \
    X(std::string, defaultGameDescription, "A ParleyBot game: join in and have some fun!",      \
      "Game description grpGame uses for an empty gameDescription")
