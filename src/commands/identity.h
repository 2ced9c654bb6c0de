// Identity, avatars, search and more-information replies.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

void idSetID(Session& s, const Io& io, Text name, Text Location, Text Email);
void idSetParam(Session& s, const Io& io, Text sidFrom, Text Params);
void idLoadAV(Session& s, const Io& io, Text filePath, Text AVnumber);
void idRequestAV(Session& s, const Io& io, std::int16_t sidTo, std::int16_t AVnumber);
void idRequestAV(Session& s, const Io& io, Text sidTo, std::int16_t AVnumber);
void infoRequestAV(Session& s, const Io& io, Text sidTo);
void idSearchforuser(Session& s, const Io& io, Text searchText, bool exactmatch,
                     bool caseSensitive);
void idReplyToMoreinfo(Session& s, const Io& io, Text sidTo, Text idGender, Text idHobbies,
                       Text idOccupation, Text idQuote);

}  // namespace parleybot::commands
