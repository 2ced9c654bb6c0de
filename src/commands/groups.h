// Groups, games, tours and conferences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/session.h"

namespace parleybot::commands {

using Text = std::string_view;

// Runs groups, tours, games and conferences as free functions: the control's methods of the same
// names call them with the session's ChatState and its Io. Text arguments are string views, so the
// caller keeps their characters alive until the call returns. Many neighbouring parameters share
// the type Text, and a swapped pair still compiles, so a change of order here must be matched by
// hand in the control.
void grpSpawn(control::ChatState& chat, const Io& io, Text groupName, std::int32_t groupAmount,
              Text groupPicture, Text groupParams, Text groupBehaviour, std::int16_t gameLeft,
              std::int16_t gameTop, Text CustomXY, Text guestSIDS, Text sidTo);
void grpTour(control::ChatState& chat, const Io& io, Text tourName, std::int16_t tourSize,
             Text tourPicture, std::int16_t tourLeft, std::int16_t tourTop);
void grpGame(control::ChatState& chat, const Io& io, Text gameName, Text gameWidth, Text gameHeight,
             Text gameActiveX, Text gameURL, Text gameDescription, std::int32_t gameAmount,
             Text AVslots, Text gamePicture, Text customParams, Text customBehaviour,
             Text guestSIDS, std::int16_t gameLeft, std::int16_t gameTop, Text sidTo);
void grpJoin(control::ChatState& chat, const Io& io, Text groupSid, std::int32_t Position,
             Text sidFrom);
void grpPosition(control::ChatState& chat, const Io& io, Text groupSid, std::int16_t grpPosition,
                 Text sidFrom);
// sidFrom is the one text taken by non-const reference, so callers need a real string object; the
// control's shorter overload passes an empty local one.
void grpEject(control::ChatState& chat, const Io& io, Text sidTo, Text xyPos, std::string& sidFrom);
void grpConference(control::ChatState& chat, const Io& io, Text ConferenceUID,
                   Text NameOfConference, Text confBotID);
void grpConferenceRequest(control::ChatState& chat, const Io& io, Text sidFrom, Text sidTo,
                          Text confBotID);

}  // namespace parleybot::commands
