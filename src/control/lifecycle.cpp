// Connecting, disconnecting, and what the socket's connect and close events
// mean in each connectMode.
//
// Connect resets the chat state, stores what the login will send and takes
// the web exchange's transition (account/web_exchange.h): to the chat server
// when it has a passy (mode 0), otherwise to the registration web server to
// fetch one first (mode 1). Every status goes
// through io.setStatus, which raises Changestatus.
#include "control/lifecycle.h"

#include <utility>

#include "account/connection.h"
#include "account/flow_end.h"
#include "account/requests.h"
#include "codec/file.h"
#include "control/fixed_texts.h"
#include "control/guest_suffix.h"
#include "control/reentrancy.h"
#include "parleybot/errors.h"

namespace parleybot::control {

namespace {

using namespace texts;

// What a Disconnect does after closing the socket, and what a close of the
// chat connection does by itself.
void endChatSession(Session& s, const Io& io) {
    s.chat.isConnected = false;
    clearReceived(s, io);
    (void)io.setStatus(s, kSocketClosed);
}

}  // namespace

void clearReceived(Session& s, const Io& io) {
    s.framer.restart();
    io.gate.endSession();
}

void Connect(Session& s, const Io& io, Text address, std::uint16_t port, Text userName,
             Text userPassword, Text userEncryptedPassword, Text id_Name, Text id_Location,
             Text id_Email, Text /*Vers: no effect, Settings::clientVersion is sent*/,
             Text AV, std::int16_t UserType, bool guest) {
    // Port 0 names no server: refused before anything changes.
    if (port == 0) throw InvalidArgument("Connect: port 0 is not a server port");

    clearReceived(s, io);
    s.chat.startOver();
    s.credentials.serverAddress = address;
    s.credentials.serverPort = port;
    s.credentials.loginName = userName;
    s.credentials.loginPassword = userPassword;
    s.profile.clientVersion = io.settings.clientVersion;
    s.credentials.encryptedPassword = userEncryptedPassword;
    s.profile.userType = UserType;
    s.profile.idName = id_Name;
    s.profile.idLocation = id_Location;
    s.profile.idEmail = id_Email;
    // A file that exists but cannot be read fails the call here, before the
    // socket is touched.
    s.profile.avData = AV.empty() ? defaultAvatar() : codec::readFileBytes(AV, codec::kLp16Picture);

    if (guest) {
        s.credentials.loginName += drawGuestSuffix();
        s.credentials.encryptedPassword = kGuestPassy;
    }

    // The status is reported last, once the socket is on its way, so a
    // Changestatus handler may call Connect or Disconnect itself.
    (void)account::moveOn(s, io, s.credentials.encryptedPassword.empty()
                                     ? account::WebInput::connectForPassy
                                     : account::WebInput::connectWithPassy);
}

void Disconnect(Session& s, const Io& io) {
    io.socket.Close();
    s.web.dropFlow();  // a flow the host ends itself gets no notice
    endChatSession(s, io);
}

void onSocketConnect(Session& s, const Io& io) {
    // Chat: the server speaks first. The web steps: their request.
    if (s.web.row().request != account::RequestOnConnect::none) {
        io.gate.handle([&] { account::onConnect(s, io); });
    }
}

void onSocketClosed(Session& s, const Io& io) {
    // The peer closed inside a yield while the chat stream's arrival is being
    // cut: the units that arrived whole before the close are still handed on,
    // each once, and the close is handled when the cutting ends.
    if (s.framer.cutting() && s.web.row().chatClose) {
        s.closeDeferredFor = io.gate.sessionsEnded();
        return;
    }
    io.gate.handle([&] {
        // A web flow whose page has not ended ends here: its connection closed
        // or failed (mode 0 too: a sign-up reply may tell its outcome before
        // its end).
        if (!account::endWebFlow(s, io)) return;
        // In the web modes a close is the normal end of a reply and changes nothing.
        if (s.web.row().chatClose) endChatSession(s, io);
    });
}

void onDeferredClose(Session& s, const Io& io) {
    const auto closed = std::exchange(s.closeDeferredFor, std::nullopt);
    // A session that a handler ended meanwhile took its close with it.
    if (closed && *closed == io.gate.sessionsEnded()) onSocketClosed(s, io);
}

}  // namespace parleybot::control
