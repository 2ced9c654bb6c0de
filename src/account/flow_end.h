// The end of a web flow: the one place that raises webFlowDone. A flow opens
// when Connect (without a passy) or an account method starts it
// (WebExchange::flow) and ends once, with what its last reply brought.
#pragma once

#include <optional>
#include <string_view>

#include "control/session.h"

namespace parleybot::account {

// What an HTTP reply says about itself, read from the bytes received so far.
struct HttpReply {
    int status = 0;           // 0 until a whole "HTTP/x.y NNN ..." status line has arrived
    std::string_view reason;  // the rest of the status line
    std::string_view body;    // after the blank line that ends the headers; all of it without one
};
HttpReply readHttpReply(std::string_view bytes);

// Raises webFlowDone for the open flow, if any, from the web reply received
// on this connection and the passy its login reply gave, and closes the flow.
// wrongPassword: the login reply was the wrong-password page.
// False when the unit being handled lost its session to the host's code
// (here or in the notice's handler): nothing more of it may run.
[[nodiscard]] bool endWebFlow(Session& s, const Io& io, bool wrongPassword = false);

}  // namespace parleybot::account
