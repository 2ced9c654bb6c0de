// Outcome notices: what the control tells its sink beside the published
// events, so a program need not match status texts. They change no behaviour
// of the control: after a refused login the session stays open as before.
// Their views are valid for the call only.
#pragma once

#include <optional>
#include <string_view>

namespace parleybot {

/// How a login ended: the server's reply to the login command (kind 131) with
/// a zero SID (refused), or the session marked logged in (after kind 132). A
/// server that completes a login it refused raises a second notice, logged in.
struct LoginOutcome {
    bool loggedIn = false;      ///< false: the server refused the login (a zero SID)
    std::string_view sid = {};       ///< the SID text the server gave ("0 0 0 0" when refused)
    std::string_view userName = {};  ///< the login name as the server spells it
};

/// The three exchanges with the account web servers. RetrievePassy is also
/// the first step of a Connect that was given no passy.
enum class WebFlow { RetrievePassy, Signup, ChangePassword };

/// How a web flow ended: its reply was read to the end of the page, a login
/// reply decided it (a passy, or the wrong-password page), or the connection
/// closed or failed. The control does not interpret the HTTP status or the
/// page: it passes on what it received. A flow that the host replaces (Connect,
/// Disconnect, another account method) ends without a notice.
struct WebFlowOutcome {
    WebFlow flow = WebFlow::RetrievePassy;
    bool received = false;  ///< false: the connection closed or failed before a reply
    /// The passy the flow's login reply gave (for a password change, the one
    /// its first step fetched and sent on to the members server), or none.
    std::optional<std::string_view> passy = {};
    int httpStatus = 0;  ///< the reply's HTTP status code, 0 when none was read
    /// The reply's body as received when the flow ended (the server's
    /// answer); a passy ends the flow as soon as it is read, page or not.
    std::string_view text = {};
    bool wrongPassword = false;   ///< a login reply was the wrong-password page
    std::string_view reason = {};  ///< the status line's reason phrase ("OK", "Conflict")
};

}  // namespace parleybot
