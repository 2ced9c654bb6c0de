// Every value fixed when a control is built: the account web servers, the
// form tokens, the advertisement and game defaults. One value of this struct
// is handed to ParleyBot at construction; the defaults below are the only
// place these facts are written down.
#pragma once

#include <cstdint>
#include <string>

namespace parleybot {

struct Settings {
    // The client identification the login sends (the identity command's last
    // text), whatever Connect's Vers argument says.
    std::string clientVersion = "Parley Chat Version 3.0,branding:Par";

    // Account web servers. Inbound data is routed to the web reply parser
    // whenever the socket's remote host equals one of these exactly.
    std::string registrationHost = "registration.parleychat.example";
    std::string membersHost = "members.parleychat.example";
    // Port of both web servers.
    std::uint16_t webPort = 80;

    // targeturl of the login request, already percent-encoded.
    std::string loginTargetUrl = "http%3A%2F%2Fchat.parleychat.example%2Flogin";
    // targeturl of the sign-up request line (absolute, not encoded).
    std::string signupTargetUrl = "http://chat.parleychat.example/welcome";
    // targeturl of the password-change request line and Referer.
    std::string changeTargetUrl = "http://members.parleychat.example/profile";
    std::string signupEmail = "bots@parleychat.example";
    // The registration service's cookie domain, with its leading dot.
    std::string cookieDomain = ".parleychat.example";

    // Fixed tokens of the web forms, already in form-encoded wire form.
    // The brand token: every brand= of the three requests (request lines,
    // referers, the sign-up body, the password-change cookie).
    std::string brand = "parley";
    // pstr of the login request line and its Referer.
    std::string pstr = "Parley+Chat";
    // ml_id link tokens of the sign-up and the password-change requests.
    std::string signupMlId = "link:prly:1008:a:";
    std::string changeMlId = "link:prly:1008:i:";
    // The fixed cookies of the password-change request between MLUID and
    // brand: mesp_popup and the flag after it.
    std::string changeCookieFlags = "mesp_popup=y2k%3Dyes%26regpop%3Dno; pc=yes";
    std::string snonce = "k-3PqT7mZx2cRw";
    std::string uid = "A07C31E4B96D20F5";
    std::string mluid = "Rt4Vn8QbLe0Ks7JmPa2UdX";
    std::string signupRecoveryAnswer = "gadget";
    std::string changeRecoveryAnswer = "Lanternfy+Opal+Vortex";

    // Whether a talk of the trigger text is answered with the advertisement
    // talk, the one reply the control sends on its own.
    bool advertise = true;
    // A SOCKS5 proxy for the chat connection and the web requests,
    // "socks5://host:port"; empty: connect directly. The control itself does
    // not read these: the program hands them to its socket (AsioSocket's
    // Socks5Proxy). The password is a secret and is no setting.
    std::string proxy;
    std::string proxyUser;  // empty: no authentication

    // The maker's web address that ends the advertisement talk.
    std::string advertisementAddress = "http://parleybot.example/";

    // grpGame defaults for an empty gameURL / gameDescription (44 characters).
    std::string defaultGameUrl = "http://games.parleychat.example/lobby.html";
    std::string defaultGameDescription = "A ParleyBot game: join in and have some fun!";
};

}  // namespace parleybot
