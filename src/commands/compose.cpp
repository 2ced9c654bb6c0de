// The building blocks of outbound commands (compose.h).
#include "commands/compose.h"

#include "codec/sid.h"
#include "control/framing_out.h"

namespace parleybot::commands {

namespace {

// Composes the opening bytes of an outbound command from its catalogue row and the session state,
// and hands the finished command to the frame writer. A caller opens a command, appends the body
// to the returned object and passes it to send. The openers read the session without changing it;
// leaveGroupIfBot does change it, and what it clears stays cleared if a later step throws.
std::uint8_t firstHeaderByte(const Entry& e, const control::ChatState& chat) {
    switch (e.header) {
        case Header::buddyList: return 133;
        case Header::sequence: return static_cast<std::uint8_t>(chat.sendSeq);
        case Header::standard: break;
    }
    return 129;
}

codec::Command opening(const Entry& e, const control::ChatState& chat, std::size_t capacity = 0) {
    codec::Command c(firstHeaderByte(e, chat), capacity);
    c.bytes({0, e.code});
    return c;
}

}  // namespace

codec::Command openInRoom(Cmd cmd, const control::ChatState& chat, Text actor) {
    const Entry& e = entry(cmd);
    // The record overload takes sidMine as numbers, so the default actor is not rendered to text
    // and parsed back.
    if (actor.empty() && e.actor == Actor::callerOrBot) return openInRoom(cmd, chat, chat.sidMine);
    codec::Command c = opening(e, chat);
    c.roomCounter(chat.botRoomCount).notation(actor).bytes({0, e.sub});
    return c;
}

codec::Command openInRoom(Cmd cmd, const control::ChatState& chat, const sidNo& actor,
                          std::size_t capacity) {
    const Entry& e = entry(cmd);
    codec::Command c = opening(e, chat, capacity);
    c.roomCounter(chat.botRoomCount).sid(actor).bytes({0, e.sub});
    return c;
}

codec::Command openDirect(Cmd cmd, const control::ChatState& chat) {
    codec::Command c = opening(entry(cmd), chat);
    c.byte(0).sid(chat.sidMine);
    return c;
}

void appendSidOr(codec::Command& c, Text sid, const sidNo& whenEmpty) {
    if (sid.empty()) {
        c.sid(whenEmpty);
    } else {
        c.notation(sid);
    }
}

void appendPosition(codec::Command& c, std::int16_t x, std::int16_t y) {
    c.byte(2).u16(x).u16(y);
}

std::string actorOrBot(const control::ChatState& chat, Text sidFrom) {
    return sidFrom.empty() ? codec::sidText(chat.sidMine) : std::string(sidFrom);
}

// An empty sidFrom does not match, so the default has to be resolved with actorOrBot first.
bool isBot(const control::ChatState& chat, Text sidFrom) {
    return sidFrom == codec::sidText(chat.sidMine);
}

void leaveGroupIfBot(control::ChatState& chat, const Io& io, Text sidFrom) {
    if (!isBot(chat, sidFrom)) return;
    // Cleared before the event, so a handler that looks at the session finds the bot already out
    // of its group.
    chat.sidGroup = sidNo{};
    (void)io.raise(events::grpHookEnd{sidFrom});
}

void send(control::ChatState& chat, const Io& io, codec::Command& c) {
    (void)control::sendFrameInPlace(chat, io, c.frame());
}

}  // namespace parleybot::commands
