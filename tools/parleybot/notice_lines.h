// The outcome notices (notices.h) as host-protocol lines:
//   {"event":"notice","kind":"login","loggedIn":false,"sid":"0 0 0 0","userName":"Bob",
//    "text":"login refused"}
//   {"event":"notice","kind":"web-flow","flow":"signup","received":true,"passy":null,
//    "wrongPassword":false,"httpStatus":409,"reason":"Conflict","text":"<html>..."}
// flow is "retrieve-passy", "signup" or "change-password"; passy is null when
// the reply held none; httpStatus is 0 when no status line arrived.
#pragma once

#include <string_view>

#include "json_values.h"
#include "parleybot/notices.h"

namespace parleybot::cli {

std::string_view webFlowName(WebFlow flow);
json loginNoticeLine(const LoginOutcome& outcome);
json webFlowNoticeLine(const WebFlowOutcome& outcome);

}  // namespace parleybot::cli
