// The building blocks of outbound commands (compose.h).
#include "commands/compose.h"

#include "codec/sid.h"
#include "control/framing_out.h"

namespace parleybot::commands {

namespace {

std::uint8_t firstHeaderByte(const Entry& e, const Session& s) {
    switch (e.header) {
        case Header::buddyList: return 133;
        case Header::sequence: return static_cast<std::uint8_t>(s.sendSeq);
        case Header::standard: break;
    }
    return 129;
}

codec::Command opening(const Entry& e, const Session& s, std::size_t capacity = 0) {
    codec::Command c(firstHeaderByte(e, s), capacity);
    c.bytes({0, e.code});
    return c;
}

}  // namespace

codec::Command openInRoom(Cmd cmd, const Session& s, Text actor) {
    const Entry& e = entry(cmd);
    if (actor.empty() && e.actor == Actor::callerOrBot) return openInRoom(cmd, s, s.sidMine);
    codec::Command c = opening(e, s);
    c.roomCounter(s.botRoomCount).notation(actor).bytes({0, e.sub});
    return c;
}

codec::Command openInRoom(Cmd cmd, const Session& s, const sidNo& actor, std::size_t capacity) {
    const Entry& e = entry(cmd);
    codec::Command c = opening(e, s, capacity);
    c.roomCounter(s.botRoomCount).sid(actor).bytes({0, e.sub});
    return c;
}

codec::Command openDirect(Cmd cmd, const Session& s) {
    codec::Command c = opening(entry(cmd), s);
    c.byte(0).sid(s.sidMine);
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

std::string actorOrBot(const Session& s, Text sidFrom) {
    return sidFrom.empty() ? codec::sidText(s.sidMine) : std::string(sidFrom);
}

bool isBot(const Session& s, Text sidFrom) { return sidFrom == codec::sidText(s.sidMine); }

void leaveGroupIfBot(Session& s, const Io& io, Text sidFrom) {
    if (!isBot(s, sidFrom)) return;
    s.sidGroup = sidNo{};
    (void)io.raise(events::grpHookEnd{sidFrom});
}

void send(Session& s, const Io& io, codec::Command& c) { (void)control::sendFrame(s, io, c.take()); }

}  // namespace parleybot::commands
