// Room navigation. rmgotoURL's own move announces the next room counter, and
// every move, the bot's or another's, counts one up. The count moves on once
// the command is composed and before it is handed to sendFrame, whose yield
// may run the server's room listing: that listing then sets the counter last.
// Counting up after the yield would add one to the listing's number, and the
// bot would ignore every talk in the room it just entered.
#include "commands/navigation.h"

#include <algorithm>
#include <limits>

#include "codec/sid.h"
#include "commands/compose.h"
#include "parleybot/errors.h"

namespace parleybot::commands {

namespace {

constexpr std::int16_t kLastRoomCount = std::numeric_limits<std::int16_t>::max();

void refuseCounterOverflow(const control::ChatState& chat) {
    if (chat.botRoomCount == kLastRoomCount) {
        throw Overflow("rmgotoURL: the room counter is at 32767");
    }
}

// The room field: 1 and the room number for a public room, 0 and the web
// address for a private one. The private address is rendered through
// notation, with its yields, before the command itself is composed.
codec::Command roomField(const Io& io, Text URL, std::int16_t roomNum, bool Privateroom) {
    codec::Command field;
    if (Privateroom) {
        field.byte(0).lp16ViaNotation(URL, io.host);
    } else {
        field.byte(1).byte(static_cast<std::uint8_t>(std::clamp<std::int16_t>(roomNum, 1, 255)));
    }
    return field;
}

}  // namespace

void rmgotoURL(control::ChatState& chat, const Io& io, Text URL, std::int16_t roomNum,
               bool Enterroom, std::int16_t x, std::int16_t y, bool Privateroom, Text PrivateName,
               Text CustomXY, Text sidFrom) {
    const std::string actor = actorOrBot(chat, sidFrom);
    // COMPAT: as in actEnterRoom, a y without an x leaves botY (held by
    // CommandsNavigation.ExactBytes).
    if (x != 0) {
        chat.botX = x;
        if (y != 0) chat.botY = y;
    }
    const codec::Command room = roomField(io, URL, roomNum, Privateroom);
    const Text address = Privateroom ? PrivateName : URL;

    const bool ownMove = isBot(chat, actor);
    if (ownMove) refuseCounterOverflow(chat);
    codec::Command c = openInRoom(ownMove ? Cmd::gotoRoomOwn : Cmd::gotoRoomOther, chat, actor);
    if (ownMove) c.u16(chat.botRoomCount + 1);
    c.lp16(address);
    if (!CustomXY.empty()) {
        c.notation(CustomXY);
    } else if (Enterroom) {
        // Entering at the position exactly as passed, not the bot's own.
        c.byte(1);
        appendPosition(c, x, y);
    } else {
        c.byte(0);
    }
    c.text(room.body()).bytes({0, 0});

    // Another actor's move at the last count is still sent, then fails.
    const bool atLastCount = chat.botRoomCount == kLastRoomCount;
    if (!atLastCount) ++chat.botRoomCount;
    send(chat, io, c);
    if (atLastCount) refuseCounterOverflow(chat);
}

void rmsetName(control::ChatState& chat, const Io& io, Text roomURL, Text roomName) {
    codec::Command c = openDirect(Cmd::setRoomName, chat);
    c.lp16(roomURL).lp16(roomName);
    send(chat, io, c);
}

void rmRequestSIDinfo(control::ChatState& chat, const Io& io, Text sidTo) {
    codec::Command c = openDirect(Cmd::sidInfo, chat);
    for (int i = 0; i < 14; ++i) c.byte(0);
    appendSidOr(c, sidTo, chat.RoomSidin);
    send(chat, io, c);
}

}  // namespace parleybot::commands
