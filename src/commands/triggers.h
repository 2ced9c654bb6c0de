// Triggers, instant messages and the buddy list.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

void trgIM(Session& s, const Io& io, Text sidTo, Text Message, Text Gesture, Text Customcode);
void trgRequestmoreinfo(Session& s, const Io& io, Text sidTo);
void trgAlert(Session& s, const Io& io, Text sidTo);
void trgHook(Session& s, const Io& io, Text sidTo, Text HookName, std::int16_t HookSize,
             Text sidFrom);
void palSubmitUserList(Session& s, const Io& io, std::int32_t usernum, Text users);

}  // namespace parleybot::commands
