#include "account/connection.h"

#include "control/lifecycle.h"

namespace parleybot::account {

namespace {

void changeFlow(WebExchange& web, FlowChange change) {
    switch (change) {
        case FlowChange::keep: break;
        case FlowChange::drop: web.dropFlow(); break;
        case FlowChange::openRetrievePassy: web.openFlow(WebFlow::RetrievePassy); break;
        case FlowChange::openSignup: web.openFlow(WebFlow::Signup); break;
        case FlowChange::openChangePassword: web.openFlow(WebFlow::ChangePassword); break;
    }
}

}  // namespace

void startConnection(Session& s, const Io& io, const std::string& host, std::uint16_t port) {
    // The chat bytes not yet handed on belong to the stream that ends here.
    control::clearReceived(s, io);
    // Whatever the socket carried ends here, a chat session included: it
    // must not go on showing Connected.
    s.chat.isConnected = false;
    s.web.forgetReply();
    if (io.socket.State() != Socket::kClosed) io.socket.Close();
    s.web.connectingTo(host);
    io.socket.Connect(host, port);
}

bool moveOn(Session& s, const Io& io, WebInput input) {
    const WebTransition* row = s.web.take(input);
    if (!row) return true;
    changeFlow(s.web, row->flow);
    switch (row->connect) {
        case WebPeer::none:
            return true;
        case WebPeer::chatServer:
            startConnection(s, io, s.credentials.serverAddress, s.credentials.serverPort);
            break;
        case WebPeer::registration:
            startConnection(s, io, io.settings.registrationHost, io.settings.webPort);
            break;
        case WebPeer::members:
            startConnection(s, io, io.settings.membersHost, io.settings.webPort);
            break;
    }
    return io.setStatus(s, row->status);
}

}  // namespace parleybot::account
