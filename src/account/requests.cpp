// The web account methods and the request written when the socket connects.
// Each method stores the credentials, sets the mode and its status, and
// connects to the registration server; the socket's connect event then
// writes the mode's request piece by piece: every header line, the empty
// line, the body, and the "!" CR LF line that Content-Length does not count.
#include "account/requests.h"

#include "account/connection.h"
#include "account/flow_end.h"
#include "account/request_texts.h"
#include "control/fixed_texts.h"

namespace parleybot::account {

namespace {

// The status is reported once the socket is on its way, as Connect does, so a
// Changestatus handler that calls Connect or another account method wins.
void startFlow(Session& s, const Io& io, std::int16_t mode, WebFlow flow,
               std::string_view status) {
    s.connectMode = mode;
    openWebFlow(s, flow);
    startConnection(s, io, io.settings.registrationHost, io.settings.webPort);
    (void)io.setStatus(s, status);
}

void send(const Io& io, const WebRequest& request) {
    for (const auto& line : request.headers) io.socket.SendData(line + "\r\n");
    io.socket.SendData("\r\n");
    io.socket.SendData(request.body);
    io.socket.SendData("!\r\n");
}

}  // namespace

void accountRetrievePassy(Session& s, const Io& io, Text userName, Text Password) {
    s.loginName = userName;
    s.loginPassword = Password;
    startFlow(s, io, detail::kRetrievePassy, WebFlow::RetrievePassy, texts::kRetrievingPassy);
}

void accountSignup(Session& s, const Io& io, Text userName, Text Password) {
    s.loginName = userName;
    s.loginPassword = Password;
    startFlow(s, io, detail::kSignup, WebFlow::Signup, texts::kSigningUp);
}

void accountchangePassword(Session& s, const Io& io, Text userName, Text Password,
                           Text NewPassword) {
    s.loginName = userName;
    s.loginPassword = Password;
    s.newPassword = NewPassword;
    startFlow(s, io, detail::kChangeLogin, WebFlow::ChangePassword, texts::kReceivingAccount);
}

void onConnect(Session& s, const Io& io) {
    // A connection that someone else started (Connect's mode 1) still begins
    // its reply afresh.
    forgetWebReply(s);
    switch (s.connectMode) {
        case detail::kFetchThenChat:
        case detail::kRetrievePassy:
        case detail::kChangeLogin:
            send(io, loginRequest(s, io.settings));
            break;
        case detail::kSignup:
            send(io, signupRequest(s, io.settings));
            break;
        case detail::kChangePassword:
            send(io, changePasswordRequest(s, io.settings));
            break;
        default:
            break;  // the chat server speaks first
    }
}

}  // namespace parleybot::account
