// The handlers of the inbound catalogue, one per kind. The dispatcher runs a
// handler for every test a command passes; each handler decodes its fields,
// updates the session and raises its events. `command` is the whole unit,
// header included (positions count from 1 at the first header byte).
#pragma once

#include <string_view>

#include "codec/reader.h"
#include "control/session.h"

namespace parleybot::inbound {

using Text = std::string_view;
// Handlers read their command by position with the codecs' Reader.
using codec::asInteger;
using codec::Reader;

// Room listings and presence (rooms.cpp).
void roomListingForm3(Session& s, const Io& io, Text command);
void roomListingForm1(Session& s, const Io& io, Text command);
void arrival(Session& s, const Io& io, Text command);
void departure(Session& s, const Io& io, Text command);

// Movement, talk and occupant notices (occupants.cpp).
void movement(Session& s, const Io& io, Text command);
void talk(Session& s, const Io& io, Text command);
void identityChange(Session& s, const Io& io, Text command);
void avatarData(Session& s, const Io& io, Text command);

// Groups, hooks and conferences (groups.cpp).
void hookStart(Session& s, const Io& io, Text command);
void groupStart(Session& s, const Io& io, Text command);
void conferenceReply(Session& s, const Io& io, Text command);

// Instant messages and information replies (messages.cpp).
void instantMessage(Session& s, const Io& io, Text command);
void moreInfoRequest(Session& s, const Io& io, Text command);
void sidInfoReply(Session& s, const Io& io, Text command);
void infoAvatar(Session& s, const Io& io, Text command);

// Search replies (search.cpp). True when the reply reports no result: the
// dispatch of this command ends there.
bool searchReply(Session& s, const Io& io, Text command);

// Buddy notices and server advertisements (buddies.cpp).
void buddyStatus(Session& s, const Io& io, Text command);
void buddyList(Session& s, const Io& io, Text command);
void serverAdvert(Session& s, const Io& io, Text command);

}  // namespace parleybot::inbound
