// Triggers, instant messages and the buddy list.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

// Sends instant messages, alerts, hooks and the buddy list over the caller's ChatState and Io.
void trgIM(control::ChatState& chat, const Io& io, Text sidTo, Text Message, Text Gesture,
           Text Customcode);
void trgRequestmoreinfo(control::ChatState& chat, const Io& io, Text sidTo);
void trgAlert(control::ChatState& chat, const Io& io, Text sidTo);
// A HookSize of 0 is sent as 2. The grpHookStart event is raised after the send and reports 2 for
// any size.
void trgHook(control::ChatState& chat, const Io& io, Text sidTo, Text HookName,
             std::int16_t HookSize, Text sidFrom);
void palSubmitUserList(control::ChatState& chat, const Io& io, std::int32_t usernum, Text users);

}  // namespace parleybot::commands
