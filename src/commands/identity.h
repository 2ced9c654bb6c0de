// Identity, avatars, search and more-information replies.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

// Offers the identity, avatar, search and reply commands that the control forwards to. Only
// idSetID and idLoadAV take the Profile, because they store the identity or the picture there as
// well as sending it; the others need just the ChatState and the Io.
void idSetID(control::ChatState& chat, control::Profile& profile, const Io& io, Text name,
             Text Location, Text Email);
void idSetParam(control::ChatState& chat, const Io& io, Text sidFrom, Text Params);
void idLoadAV(control::ChatState& chat, control::Profile& profile, const Io& io, Text filePath,
              Text AVnumber);
// The overloads differ in the type of sidTo: a number is packed into the last two SID parts, a
// text is used as the SID itself.
void idRequestAV(control::ChatState& chat, const Io& io, std::int16_t sidTo, std::int16_t AVnumber);
void idRequestAV(control::ChatState& chat, const Io& io, Text sidTo, std::int16_t AVnumber);
void infoRequestAV(control::ChatState& chat, const Io& io, Text sidTo);
void idSearchforuser(control::ChatState& chat, const Io& io, Text searchText, bool exactmatch,
                     bool caseSensitive);
void idReplyToMoreinfo(control::ChatState& chat, const Io& io, Text sidTo, Text idGender,
                       Text idHobbies, Text idOccupation, Text idQuote);

}  // namespace parleybot::commands
