// Starting a connection, and forgetting the web reply of the last one.
#include "account/connection.h"

#include "control/lifecycle.h"

namespace parleybot::account {

void forgetWebReply(Session& s) {
    s.webReply.clear();
    s.webTicketDone = false;
    s.webUidAt = std::string::npos;
}

void startConnection(Session& s, const Io& io, const std::string& host, std::uint16_t port) {
    // The chat bytes not yet handed on belong to the stream that ends here.
    control::clearReceived(s);
    // Whatever the socket carried ends here, a chat session included: it
    // must not go on showing Connected.
    s.isConnected = false;
    forgetWebReply(s);
    if (io.socket.State() != Socket::kClosed) io.socket.Close();
    s.socketHost = host;
    io.socket.Connect(host, port);
}

}  // namespace parleybot::account
