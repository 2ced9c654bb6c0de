// What an occupant of the bot's room does: moves, talks, changes identity,
// shows an avatar. Room events of kind 0 15; bytes 11-14 name the occupant.
#include <exception>
#include <string>

#include "codec/notation.h"
#include "codec/reader.h"
#include "codec/sid.h"
#include "commands/room_actions.h"
#include "control/reentrancy.h"
#include "inbound/handlers.h"
#include "parleybot/host.h"

namespace parleybot::inbound {

namespace {

constexpr std::string_view kTriggerText = "quietbadgerfoundsevenbluepebblesnow";
constexpr std::string_view kAdvertisementLead = "I'm a parleybot v1.0 bot, available from ";
constexpr std::string_view kAdvertisementGesture = "Shameless Plug";

// The one reply the control sends on its own. The talk that triggered it is
// reported whatever becomes of the reply, so a failure here goes to the
// host's diagnostics instead of ending the handling of the talk.
void sendAdvertisement(Session& s, const Io& io) {
    const std::string msg = std::string(kAdvertisementLead) + io.settings.advertisementAddress;
    try {
        commands::actTalk(s.chat, io, msg, kAdvertisementGesture, "", "");
    } catch (const std::exception& e) {
        io.host.diagnostic(std::string("advertisement talk not sent: ") + e.what());
    }
}

}  // namespace

void movement(Session& s, const Io& io, Text command) {
    const Reader in(command);
    const std::string from = in.sidText(11);
    const std::string to = in.sidText(17);
    // Rendered like every notation text: a block above 200 bytes yields once per byte.
    const std::string XY =
        codec::plainNotation(in.bytes(21, 2 * std::size_t{in.byte(21)} + 1), &io.host);
    if (io.gate.unitSessionEnded()) return;  // the host's code ended it meanwhile
    // The user who put the bot into its group leaves it: the membership ends.
    if (s.chat.groupStarterSid == from && codec::sidText(s.chat.sidGroup) != to) {
        s.chat.sidGroup = sidNo{};
        if (!io.raise(events::grpHookEnd{from})) return;
    }
    (void)io.raise(events::actMovement{from, to, XY});
}

void talk(Session& s, const Io& io, Text command) {
    const Reader in(command);
    const Text M = in.text(23).text;
    if (io.settings.advertise && M == kTriggerText) sendAdvertisement(s, io);
    // Nobody hears actTalking: its SID texts are not written.
    if (!io.gate.hears(DispatchId::actTalking)) return;
    const Text from = s.talkFrom.of(in.bytes(11, 4));
    const Text to = s.talkTo.of(in.bytes(17, 4));
    // The gesture starts at the last byte of its own 3-byte length.
    const std::size_t lengthAt = 27 + M.size();
    const Text G = in.bytes(lengthAt + 2, static_cast<std::size_t>(in.u24(lengthAt)));
    (void)io.raise(events::actTalking{from, to, M, G});
}

void identityChange(Session&, const Io& io, Text command) {
    const Reader in(command);
    const auto nick = in.text(17);
    const auto location = in.text(nick.next);
    const auto email = in.text(location.next);
    (void)io.raise(events::idChange{in.sidText(11), nick.text, location.text, email.text});
}

void avatarData(Session&, const Io& io, Text command) {
    const Reader in(command);
    (void)io.raise(events::idAVloaded{in.sidText(11), asInteger(in.u16(17)), in.text(21).text});
}

}  // namespace parleybot::inbound
