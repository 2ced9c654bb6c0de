// What the control's outcome notices (parleybot/notices.h) mean for the
// programs: whether retrying with the same credentials can help, whether a
// web server accepted what it was sent, and its answer as a line of text.
#pragma once

#include <string>
#include <string_view>

#include "parleybot/notices.h"

namespace parleybot::cli {

// Refusals that retrying with the same credentials cannot mend.
inline bool refusedForGood(const LoginOutcome& o) { return !o.loggedIn; }
inline bool refusedForGood(const WebFlowOutcome& o) { return o.wrongPassword; }

// A 2xx status: the web server accepted the request.
inline bool accepted(const WebFlowOutcome& o) { return o.httpStatus >= 200 && o.httpStatus < 300; }

// "409 Conflict", or "no status line" when none arrived.
std::string statusLine(const WebFlowOutcome& o);

// A web page's readable text on one line: the body's text without its tags,
// the common entities decoded, white space collapsed, cut at 300 characters.
std::string answerText(std::string_view page);

}  // namespace parleybot::cli
