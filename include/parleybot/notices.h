// Outcome notices: what the control tells its sink beside the published
// events, so a program need not match status texts. They change no behaviour
// of the control: after a refused login the session stays open as before.
#pragma once

#include <optional>
#include <string_view>

namespace parleybot {

/// How a login ended: the server's reply to the login command (kind 131).
struct LoginOutcome {
    bool loggedIn = false;   ///< false: the server refused the login (a zero SID)
    std::string_view sid;    ///< the SID text the server gave ("0 0 0 0" when refused)
};

/// The three exchanges with the account web servers.
enum class WebFlow { RetrievePassy, Signup, ChangePassword };

/// How a web flow ended. The control does not interpret the reply: it passes
/// on what it received.
struct WebFlowOutcome {
    WebFlow flow = WebFlow::RetrievePassy;
    bool received = false;                  ///< false: the connection closed or failed before a reply
    std::optional<std::string_view> passy;  ///< RetrievePassy: the passy found, or none
    int httpStatus = 0;                     ///< the reply's HTTP status code, 0 when none was read
    std::string_view text;                  ///< the reply's text as received (the server's answer)
};

}  // namespace parleybot
