// Room actions. Enter, exit and cloak are the move sub-code 6 addressed to a
// room SID; when the bot itself moves it leaves its group first (sidGroup
// cleared, grpHookEnd), before anything is composed.
#include "commands/room_actions.h"

#include <algorithm>
#include <string>

#include "codec/notation.h"
#include "commands/compose.h"
#include "commands/instant_message.h"
#include "parleybot/errors.h"

namespace parleybot::commands {

namespace {

// The move of a participant that is no longer positioned: 0 0 0 1 0 after the
// room SID (the position block is the single byte 0).
void sendUnpositionedMove(Cmd cmd, control::ChatState& chat, const Io& io, Text sidFrom,
                          const sidNo& room) {
    std::string actor = actorOrBot(chat, sidFrom);
    leaveGroupIfBot(chat, io, actor);
    codec::Command c = openInRoom(cmd, chat, actor);
    c.sid(room).bytes({0, 0, 0, 1, 0});
    send(chat, io, c);
}

// The published talk counts the spaces of the gesture block by reading the
// block as notation: the count is the number of values less one, and a value
// outside 0..255 fails the talk there, before anything is sent.
std::int32_t gestureSpaceCount(std::string_view block) {
    return static_cast<std::int32_t>(codec::vpdataSize(block) - 1);
}

// The same count for the block talk composes itself, 0 [kind-1 block of
// Gest], without building it. Its first value starts with the 0 byte and
// reads 0, so only what follows its first space can fail; a gesture length
// with a space among its two bytes takes the general reading.
std::int32_t talkGestureSpaceCount(std::string_view Gest) {
    if (Gest.empty()) return 0;
    const auto isSpace = [](std::size_t b) { return (b & 0xFF) == ' '; };
    if (isSpace(Gest.size()) || isSpace(Gest.size() >> 8)) {
        std::string block(1, '\0');
        block += gestureBlock(Gest);
        return gestureSpaceCount(block);
    }
    const auto space = std::find(Gest.begin(), Gest.end(), ' ');
    if (space == Gest.end()) return 0;
    return gestureSpaceCount(Gest.substr(static_cast<std::size_t>(space - Gest.begin()) + 1)) + 1;
}

}  // namespace

void actEnterRoom(control::ChatState& chat, const Io& io, Text sidFrom, std::int16_t x,
                  std::int16_t y, Text OtherXY) {
    std::string actor = actorOrBot(chat, sidFrom);
    leaveGroupIfBot(chat, io, actor);
    if (x == 0) x = chat.botX;
    if (y == 0) y = chat.botY;
    // COMPAT: botY follows only when x is set: a lone y leaves the bot where
    // it was (held by CommandsRoomActions.ExactBytes).
    if (x != 0) {
        chat.botX = x;
        if (y != 0) chat.botY = y;
    }
    codec::Command c = openInRoom(Cmd::enterRoom, chat, actor);
    c.sid(chat.RoomSidout);
    if (OtherXY.empty()) {
        appendPosition(c, x, y);
    } else {
        c.notation(OtherXY);
    }
    c.bytes({0, 0, 1, 0});
    send(chat, io, c);
}

void actExitRoom(control::ChatState& chat, const Io& io, Text sidFrom) {
    sendUnpositionedMove(Cmd::exitRoom, chat, io, sidFrom, chat.RoomSidin);
}

void actCloak(control::ChatState& chat, const Io& io, Text sidFrom) {
    sendUnpositionedMove(Cmd::cloak, chat, io, sidFrom, chat.RoomSidout);
}

void actGhost(control::ChatState& chat, const Io& io, Text sidFrom) {
    std::string actor = actorOrBot(chat, sidFrom);
    leaveGroupIfBot(chat, io, actor);
    actExitRoom(chat, io, actor);
    actCloak(chat, io, actor);
}

void actTalk(control::ChatState& chat, const Io& io, Text Msg, Text Gest, Text sidTo,
             Text Customgesturecode) {
    // 0, then the kind-1 block of a gesture when there is one; a custom code
    // then replaces the whole block.
    // A gesture too long for its block fails even beside a custom code.
    if (Gest.size() > 0xFFFF) throw InvalidArgument("gesture longer than 65535 bytes");
    const bool custom = !Customgesturecode.empty();
    const std::int32_t spaces =
        custom ? gestureSpaceCount(Customgesturecode) : talkGestureSpaceCount(Gest);
    codec::Command c = openInRoom(Cmd::talk, chat, chat.sidMine);
    appendSidOr(c, sidTo, chat.RoomSidcorridor);
    c.bytes({0, 5}).lp16(Msg).bytes({0, 0}).u16(spaces);
    if (custom) {
        c.text(Customgesturecode);
    } else if (Gest.empty()) {
        c.byte(0);
    } else {
        c.bytes({0, 1}).lp16(Gest);
    }
    send(chat, io, c);
}

void actBubble(control::ChatState& chat, const Io& io, std::int16_t status, Text sidFrom,
               Text sidTo) {
    // Only -1 (on) and 0 (off) are bubble states; any other value sends nothing.
    if (status == -1) {
        codec::Command c = openInRoom(Cmd::bubbleOn, chat, sidFrom);
        appendSidOr(c, sidTo, chat.RoomSidout);
        send(chat, io, c);
    } else if (status == 0) {
        codec::Command c = openInRoom(Cmd::bubbleOff, chat, sidFrom);
        send(chat, io, c);
    }
}

}  // namespace parleybot::commands
