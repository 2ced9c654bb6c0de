// Connecting, disconnecting, and what the socket's connect and close events
// mean in each connectMode.
//
// Connect resets the chat state, stores what the login will send and opens
// the socket: to the chat server when it has a passy (mode 0), otherwise to
// the registration web server to fetch one first (mode 1). Every status goes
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
    s.isConnected = false;
    clearReceived(s);
    (void)io.setStatus(s, kSocketClosed);
}

}  // namespace

void clearReceived(Session& s) {
    s.nestedBytes.clear();
    if (s.arrivalActive) {
        // The cutting loop is handing on views of these bytes: it drops
        // them itself once the handler returns (framing_in.cpp).
        s.streamReset = true;
    } else {
        std::string().swap(s.recvBuffer);
        s.recvOffset = 0;
    }
    endSession(s);
}

void Connect(Session& s, const Io& io, Text address, std::uint16_t port, Text userName,
             Text userPassword, Text userEncryptedPassword, Text id_Name, Text id_Location,
             Text id_Email, Text /*Vers: no effect, Settings::clientVersion is sent*/,
             Text AV, std::int16_t UserType, bool guest) {
    // Port 0 names no server: refused before anything changes.
    if (port == 0) throw InvalidArgument("Connect: port 0 is not a server port");

    clearReceived(s);
    s.isConnected = false;
    s.serverAddress = address;
    s.serverPort = port;
    s.loginName = userName;
    s.loginPassword = userPassword;
    s.clientVersion = io.settings.clientVersion;
    s.encryptedPassword = userEncryptedPassword;
    s.userType = UserType;
    s.botRoomCount = 0;
    s.sendSeq = 129;
    s.sidMine = s.sidGroup = s.sidConference = sidNo{};
    s.idName = id_Name;
    s.idLocation = id_Location;
    s.idEmail = id_Email;
    // A file that exists but cannot be read fails the call here, before the
    // socket is touched.
    s.avData = AV.empty() ? defaultAvatar() : codec::readFileBytes(AV, codec::kLp16Picture);

    if (guest) {
        s.loginName += drawGuestSuffix();
        s.encryptedPassword = kGuestPassy;
    }

    // The status is reported last, once the socket is on its way, so a
    // Changestatus handler may call Connect or Disconnect itself.
    if (!s.encryptedPassword.empty()) {
        s.connectMode = detail::kChat;
        account::dropWebFlow(s);
        account::startConnection(s, io, s.serverAddress, s.serverPort);
        (void)io.setStatus(s, kWaitingForServer);
    } else {
        s.connectMode = detail::kFetchThenChat;
        account::openWebFlow(s, WebFlow::RetrievePassy);
        account::startConnection(s, io, io.settings.registrationHost, io.settings.webPort);
        (void)io.setStatus(s, kRetrievingPassy);
    }
}

void Disconnect(Session& s, const Io& io) {
    io.socket.Close();
    account::dropWebFlow(s);  // a flow the host ends itself gets no notice
    endChatSession(s, io);
}

void onSocketConnect(Session& s, const Io& io) {
    // Mode 0: the chat server speaks first. Modes 1 to 5: the web request.
    if (s.connectMode >= detail::kFetchThenChat && s.connectMode <= detail::kChangePassword) {
        handleUnit(s, [&] { account::onConnect(s, io); });
    }
}

void onSocketClosed(Session& s, const Io& io) {
    // The peer closed inside a yield while the chat stream's arrival is being
    // cut: the units that arrived whole before the close are still handed on,
    // each once, and the close is handled when the cutting ends.
    if (s.arrivalActive && s.connectMode == detail::kChat) {
        s.closeDeferredFor = s.sessionsEnded;
        return;
    }
    handleUnit(s, [&] {
        // A web flow whose page has not ended ends here: its connection closed
        // or failed (mode 0 too: a sign-up reply may tell its outcome before
        // its end).
        if (!account::endWebFlow(s, io)) return;
        // In the web modes a close is the normal end of a reply and changes nothing.
        if (s.connectMode == detail::kChat) endChatSession(s, io);
    });
}

void onDeferredClose(Session& s, const Io& io) {
    const auto closed = std::exchange(s.closeDeferredFor, std::nullopt);
    // A session that a handler ended meanwhile took its close with it.
    if (closed && *closed == s.sessionsEnded) onSocketClosed(s, io);
}

}  // namespace parleybot::control
