/*
 * Builds the JSON objects for login and web-flow notices, passing server text through bytesJson so
 * that it can be written as JSON.
 */
#include "notice_lines.h"

namespace parleybot::cli {

std::string_view webFlowName(WebFlow flow) {
    switch (flow) {
    case WebFlow::RetrievePassy: return "retrieve-passy";
    case WebFlow::Signup: return "signup";
    case WebFlow::ChangePassword: return "change-password";
    }
    // Reached only by a value outside the enumerators above; with no default case, compilers can
    // warn when a new one lacks its name.
    return "unknown";
}

json loginNoticeLine(const LoginOutcome& outcome) {
    return json{{"event", "notice"},
                {"kind", "login"},
                {"loggedIn", outcome.loggedIn},
                {"sid", bytesJson(outcome.sid)},
                {"userName", bytesJson(outcome.userName)},
                {"text", outcome.loggedIn ? "logged in" : "login refused"}};
}

// A null passy means none came, while an empty one stays an empty string.
json webFlowNoticeLine(const WebFlowOutcome& outcome) {
    return json{{"event", "notice"},
                {"kind", "web-flow"},
                {"flow", webFlowName(outcome.flow)},
                {"received", outcome.received},
                {"passy", outcome.passy ? bytesJson(*outcome.passy) : json(nullptr)},
                {"wrongPassword", outcome.wrongPassword},
                {"httpStatus", outcome.httpStatus},
                {"reason", bytesJson(outcome.reason)},
                {"text", bytesJson(outcome.text)}};
}

}  // namespace parleybot::cli
