// Session: the control's components, each the one owner of its data (the
// framer, the web exchange, the chat state, the credentials and profile,
// the buddy list). Io: the only things a wing may touch outside them
// (State, what a ParleyBot owns, is in control/state.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "parleybot/event.h"
#include "parleybot/host.h"
#include "parleybot/records.h"
#include "parleybot/settings.h"
#include "parleybot/socket.h"
#include "account/web_exchange.h"
#include "codec/sid.h"
#include "control/chat_state.h"
#include "control/credentials.h"
#include "control/framer.h"
#include "control/pal_list.h"

namespace parleybot::detail {

// The control's components; a wing takes the ones it uses from here.
struct Session {
    control::Framer framer;
    account::WebExchange web;
    control::ChatState chat;
    control::Credentials credentials;
    control::Profile profile;
    PalList buddies;
    // The published status; Io::setStatus is its one writer.
    std::string statusText;
    // The chat session whose peer closed while its arrival was being cut
    // (the gate's count of sessions ended then); the close is handled once
    // the cutting ends, so the units that arrived whole before it are all
    // handed on.
    std::optional<std::uint32_t> closeDeferredFor;
    // The SID texts of the last talk heard, kept for the next one.
    codec::LastSidText talkFrom;
    codec::LastSidText talkTo;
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
    // One event's struct, wrapped in an Event only when a sink hears it.
    template <typename OneEvent>
    [[nodiscard]] bool raise(const OneEvent& event) const;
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

namespace parleybot::detail {

inline bool Io::raise(const Event& event) const { return gate.raise(event); }
template <typename OneEvent>
inline bool Io::raise(const OneEvent& event) const {
    return gate.raise(event);
}

}  // namespace parleybot::detail
