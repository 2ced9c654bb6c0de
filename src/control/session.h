// Session: every member of the control, with its published name. Nothing
// else in the library holds session state. Io: the only things a wing may
// touch outside the session. State: what a ParleyBot owns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "parleybot/events.h"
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

    // Not published: counts the times the chat stream was ended or started
    // afresh (Connect, Disconnect, a close in mode 0), so the framer and the
    // handshake can tell that a handler of the host did so inside an event.
    std::uint32_t streamResets = 0;
    // Not published: true while an arrival is being cut into units, so that
    // an arrival inside a yield only appends its chunk (stream order).
    bool arrivalActive = false;
    // Not published: the chat connection closed inside a yield of that loop;
    // the session ends once the loop has raised every unit that came whole.
    bool closePending = false;
    // Not published: the web reply received so far on this connection.
    std::string webReply;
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
    // Not published: counts the connections the control starts, so a reply
    // handler can tell that an event handler of the host began a new flow.
    std::uint32_t connectionsStarted = 0;
    // Not published: the control's size in twips; a paint request restores
    // the fixed box.
    static constexpr int kBoxWidthTwips = 855;
    static constexpr int kBoxHeightTwips = 285;
    int widthTwips = kBoxWidthTwips;
    int heightTwips = kBoxHeightTwips;
};

struct Io {
    Socket& socket;
    Host& host;
    ParleyBotEvents* events;  // never null: a no-op sink when the host gave none
    const Settings& settings;
    std::minstd_rand* random;  // never seeded by the control: the guest suffix

    ParleyBotEvents& ev() const { return *events; }
    // Sets the status text and raises Changestatus, the one way statuses change.
    void setStatus(Session& s, std::string_view text) const {
        s.statusText = text;
        events->Changestatus();
    }
};

struct State {
    State(Socket& socket, Host& host, ParleyBotEvents* sink, Settings s)
        : settings(std::move(s)),
          io{socket, host, sink ? sink : &silent, settings, &random} {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Settings settings;
    ParleyBotEvents silent;
    std::minstd_rand random;
    Session session;
    Io io;
};

}  // namespace parleybot::detail

namespace parleybot {
using detail::Io;
using detail::Session;
using detail::State;
}  // namespace parleybot
