// The web account methods and the request written when the socket connects.
// Each method stores the credentials and takes its transition of the web
// exchange (account/web_exchange.h), which connects to the registration
// server and reports the status; the socket's connect event then
// writes the mode's request piece by piece: every header line, the empty
// line, the body, and the "!" CR LF line that Content-Length does not count.
#include "account/requests.h"

#include "account/connection.h"
#include "account/request_texts.h"

namespace parleybot::account {

namespace {

void send(const Io& io, const WebRequest& request) {
    for (const auto& line : request.headers) io.socket.SendData(line + "\r\n");
    io.socket.SendData("\r\n");
    io.socket.SendData(request.body);
    io.socket.SendData("!\r\n");
}

}  // namespace

void accountRetrievePassy(Session& s, const Io& io, Text userName, Text Password) {
    s.credentials.loginName = userName;
    s.credentials.loginPassword = Password;
    (void)moveOn(s, io, WebInput::retrievePassy);
}

void accountSignup(Session& s, const Io& io, Text userName, Text Password) {
    s.credentials.loginName = userName;
    s.credentials.loginPassword = Password;
    (void)moveOn(s, io, WebInput::signup);
}

void accountchangePassword(Session& s, const Io& io, Text userName, Text Password,
                           Text NewPassword) {
    s.credentials.loginName = userName;
    s.credentials.loginPassword = Password;
    s.credentials.newPassword = NewPassword;
    (void)moveOn(s, io, WebInput::changePassword);
}

void onConnect(Session& s, const Io& io) {
    // A connection that someone else started (Connect's mode 1) still begins
    // its reply afresh.
    s.web.forgetReply();
    switch (s.web.row().request) {
        case RequestOnConnect::login:
            send(io, loginRequest(s.credentials, io.settings));
            break;
        case RequestOnConnect::signup:
            send(io, signupRequest(s.credentials, io.settings));
            break;
        case RequestOnConnect::changePassword:
            send(io, changePasswordRequest(s.credentials, io.settings));
            break;
        case RequestOnConnect::none:
            break;  // the chat server speaks first
    }
}

}  // namespace parleybot::account
