// The instant-message command and its message blocks.
#include "commands/instant_message.h"

#include "commands/compose.h"
#include "parleybot/errors.h"

namespace parleybot::commands {

// Builds the byte blocks that an instant message can carry, and wraps a block, a message text and
// a recipient into one command ready for send. Lengths are checked before they are narrowed, so an
// oversized input throws instead of going out with a truncated length. For example, a gesture of
// 300 bytes starts with 1 1 44.
std::string gestureBlock(std::string_view gesture) {
    if (gesture.size() > 0xFFFF) throw InvalidArgument("gesture longer than 65535 bytes");
    std::string block{'\x01', static_cast<char>(gesture.size() >> 8),
                      static_cast<char>(gesture.size() & 0xFF)};
    block.append(gesture);
    return block;
}

std::string moreInfoReplyBlock(std::string_view gender, std::string_view hobbies,
                               std::string_view occupation, std::string_view quote) {
    // The explicit length 2 keeps the zero byte, at which a plain C string would end.
    std::string block("\x03\x00", 2);
    block.reserve(6 + gender.size() + hobbies.size() + occupation.size() + quote.size());
    for (std::string_view text : {gender, hobbies, occupation, quote}) {
        block.append(text);
        block.push_back('\0');
    }
    return block;
}

codec::Command instantMessage(Cmd cmd, const control::ChatState& chat, std::string_view message,
                              std::string_view block, std::string_view sidTo) {
    codec::Command c = openDirect(cmd, chat);
    c.lp16(message).byte(0);
    if (block.size() > 0xFFFFFF) throw InvalidArgument("message block of 16 MiB or more");
    c.u24(static_cast<std::int32_t>(block.size())).text(block).notation(sidTo);
    return c;
}

}  // namespace parleybot::commands
