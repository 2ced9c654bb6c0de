// Session: every member of the control, with its published name. Nothing
// else in the library holds session state. Io: the only things a wing may
// touch outside the session (State, what a ParleyBot owns, is in
// control/state.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "parleybot/event.h"
#include "parleybot/host.h"
#include "parleybot/records.h"
#include "parleybot/settings.h"
#include "parleybot/socket.h"
#include "control/pal_list.h"

namespace parleybot::detail {

// What the socket is being used for.
enum ConnectMode : std::int16_t {
    kChat = 0,            // chat session with the server given to Connect
    kFetchThenChat = 1,   // fetch the passy, then reconnect in mode 0
    kRetrievePassy = 2,   // fetch the passy and report it
    kSignup = 3,          // sign up a new account
    kChangeLogin = 4,     // password change, step 1: web login
    kChangePassword = 5,  // password change, step 2: members server
};

struct Session {
    std::string statusText;
    std::string newPassword;
    std::string serverAddress;
    std::uint16_t serverPort = 0;
    std::string loginName;
    std::string loginPassword;
    std::string cookieUID;
    std::string encryptedPassword;
    std::string clientVersion;
    std::int16_t sendSeq = 0;
    std::int16_t userType = 0;
    std::string idName;
    std::string idLocation;
    std::string idEmail;
    std::string avData;
    bool isConnected = false;
    std::int16_t connectMode = kChat;
    // Inbound bytes not yet handed on. Bytes before recvOffset are consumed;
    // the framer compacts the buffer instead of re-concatenating it.
    std::string recvBuffer;
    std::size_t recvOffset = 0;
    sidNo sidMine;
    sidNo sidGroup;
    sidNo sidConference;
    sidNo RoomSidin;
    sidNo RoomSidout;
    sidNo RoomSidcorridor;
    std::string serverKey;
    std::int16_t botRoomCount = 0;
    std::int16_t botX = 0;
    std::int16_t botY = 0;
    std::string groupStarterSid;
    std::string internalAV;
    PalList palList;

    // Not published: true while an arrival is being cut into units, so that
    // an arrival inside a yield only appends its chunk (stream order).
    bool arrivalActive = false;
    // Not published: what the cutting loop has not handed on yet of the
    // bytes it is cutting (a view of the pushed chunk or of recvBuffer,
    // neither of which changes while it cuts); bytes that arrive inside a
    // yield meanwhile, cut once it gets to them; and whether the stream
    // started afresh meanwhile (control/framing_in.cpp).
    std::string_view cutRest;
    std::string nestedBytes;
    bool streamReset = false;
    // Not published: the web reply received so far on this connection.
    std::string webReply;
    // Not published: the chat frames and their bytes both ways, kept for a
    // Runner's metrics (parleybot/runner_metrics.h).
    struct Traffic {
        std::uint64_t framesIn = 0, framesOut = 0, bytesIn = 0, bytesOut = 0;
    } traffic;
    // Not published: a "TKT=" already acted on in this web reply.
    bool webTicketDone = false;
    // Not published: where the latest "UID=" of this web reply starts while
    // its cookie terminator has not arrived yet (npos: none pending).
    std::size_t webUidAt = std::string::npos;
    // Not published: the web flow under way, until its outcome notice has
    // been raised (account/flow_end.h); none once the host replaced it.
    std::optional<WebFlow> webFlow;
    // Not published: the passy this flow's login reply gave.
    std::optional<std::string> webFlowPassy;
    // Not published: the re-entrancy rule's bookkeeping (control/reentrancy.h).
    // The sessions ended so far; how deep in the host's code the control is;
    // the session and depth of the unit being handled, if any.
    std::uint32_t sessionsEnded = 0;
    std::uint32_t hostDepth = 0;
    struct UnitMark {
        std::uint32_t session;
        std::uint32_t depth;
    };
    std::optional<UnitMark> unitArrivedOn;
    // Not published: the chat session whose peer closed while its arrival
    // was being cut; the close is handled once the cutting ends, so the
    // units that arrived whole before it are all handed on.
    std::optional<std::uint32_t> closeDeferredFor;
    // Not published: the host name given to the socket's latest Connect;
    // the bytes of a connection to an account web server go to the web
    // reply parser.
    std::string socketHost;
    // Not published: the control's size in twips; a paint request restores
    // the fixed box.
    static constexpr int kBoxWidthTwips = 855;
    static constexpr int kBoxHeightTwips = 285;
    int widthTwips = kBoxWidthTwips;
    int heightTwips = kBoxHeightTwips;
};

}  // namespace parleybot::detail

namespace parleybot::control {
class Gate;
}

namespace parleybot::detail {

struct Io {
    Socket& socket;
    Host& host;  // the gate's Host (control/reentrancy.h), for the codecs' yields
    control::Gate& gate;
    const Settings& settings;

    // Raises an event through the gate; false once the unit being handled
    // has lost its session (control/reentrancy.h).
    [[nodiscard]] bool raise(const Event& event) const;
    // Sets the status text and raises Changestatus, the one way statuses
    // change; the gate's answer.
    [[nodiscard]] bool setStatus(Session& s, std::string_view text) const;
};


}  // namespace parleybot::detail

namespace parleybot {
using detail::Io;
using detail::Session;
}  // namespace parleybot

// The gate Io raises events through, and Io::raise itself, inline.
#include "control/reentrancy.h"
