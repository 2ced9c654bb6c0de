// The instant-message layout (direct code 5) and its message blocks. trgIM,
// trgRequestmoreinfo, idReplyToMoreinfo and grpConferenceRequest all send it:
//     0 5 0 [SID sidMine] [lp16 message] 0 [u24 block length] [block] [SID to]
// The block's first byte gives its kind: 1 a gesture, 2 a more-information
// request, 3 a more-information reply, 4 a conference invitation; a caller's
// custom block goes out unchanged, and no block at all has length 0 0 0.
#pragma once

#include <string>
#include <string_view>

#include "codec/composer.h"
#include "commands/catalogue.h"
#include "control/session.h"

namespace parleybot::commands {

// Kind 1: 1 [lp16 gesture].
std::string gestureBlock(std::string_view gesture);
// Kind 2 and kind 4: fixed two-byte blocks.
inline constexpr std::string_view kMoreInfoRequestBlock{"\x02\x00", 2};
inline constexpr std::string_view kConferenceInviteBlock{"\x04\x20", 2};
// Kind 3: 3 0, then each text followed by a byte 0.
std::string moreInfoReplyBlock(std::string_view gender, std::string_view hobbies,
                               std::string_view occupation, std::string_view quote);

// The whole command. sidTo has no default: an empty one is a single zero byte.
codec::Command instantMessage(Cmd cmd, const control::ChatState& chat, std::string_view message,
                              std::string_view block, std::string_view sidTo);

}  // namespace parleybot::commands
