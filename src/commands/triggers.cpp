// Triggers, instant messages and the buddy list.
#include "commands/triggers.h"

#include "commands/compose.h"
#include "commands/instant_message.h"

namespace parleybot::commands {

namespace {
constexpr std::int16_t kDefaultHookSize = 2;
}

void trgIM(control::ChatState& chat, const Io& io, Text sidTo, Text Message, Text Gesture,
           Text Customcode) {
    // The gesture block is built first; a custom block then replaces it.
    std::string block = Gesture.empty() ? std::string() : gestureBlock(Gesture);
    if (!Customcode.empty()) block = Customcode;
    codec::Command c = instantMessage(Cmd::instantMessage, chat, Message, block, sidTo);
    send(chat, io, c);
}

void trgRequestmoreinfo(control::ChatState& chat, const Io& io, Text sidTo) {
    codec::Command c = instantMessage(Cmd::moreInfoRequest, chat, {}, kMoreInfoRequestBlock, sidTo);
    send(chat, io, c);
}

void trgAlert(control::ChatState& chat, const Io& io, Text sidTo) {
    codec::Command c = openInRoom(Cmd::alert, chat, chat.sidMine);
    c.notation(sidTo);
    send(chat, io, c);
}

void trgHook(control::ChatState& chat, const Io& io, Text sidTo, Text HookName,
             std::int16_t HookSize, Text sidFrom) {
    if (HookSize == 0) HookSize = kDefaultHookSize;
    codec::Command c = openInRoom(Cmd::hook, chat, sidFrom);
    c.byte(1).lp16(HookName).bytes({0, 0, 0, 0}).u16(HookSize).bytes({0, 7, 2, 2});
    c.sid(chat.RoomSidout).bytes({0, 1, 1}).notation(sidTo);
    send(chat, io, c);
    // The event reports the default size whatever size was sent.
    (void)io.raise(events::grpHookStart{sidTo, HookName, kDefaultHookSize, "0 0 0 0"});
}

void palSubmitUserList(control::ChatState& chat, const Io& io, std::int32_t usernum, Text users) {
    // The list part: 0 0 0 1 1 [u16 usernum] [users] 1 0 0, sent length-prefixed.
    codec::Command list;
    list.bytes({0, 0, 0, 1, 1}).u16(usernum).text(users).bytes({1, 0, 0});

    codec::Command c = openDirect(Cmd::buddyList, chat);
    c.bytes({0, 0, 0, 0, 0, 83, 0, 0, 0, 0}).lp16(list.body()).bytes({0, 0, 19, 6});
    send(chat, io, c);
}

}  // namespace parleybot::commands
