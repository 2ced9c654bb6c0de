// The reference chat server's own command handlers and steps (login, rooms,
// relay, crowd), for features.cpp and world.cpp. Feature modules of other
// files declare theirs in their own headers.
#pragma once

#include <string_view>

#include "chat/world.h"

namespace parley::server::chat {

// login.cpp: one unit of a session that has not completed its login.
void loginUnit(World& w, Client& c, std::string_view unit);
std::string serverKeyFrame(const std::string& key);

// rooms.cpp
void onGotoRoom(World& w, Client& from, const Command& cmd);  // sub-codes 0 and 1
std::string roomListing(World& w, const Room& r, const Client& to);

// relay.cpp
void onTalk(World& w, Client& from, const Command& cmd);          // 17
void onMove(World& w, Client& from, const Command& cmd);          // 6
void onIdentity(World& w, Client& from, const Command& cmd);      // 23
void onAvatarRequest(World& w, Client& from, const Command& cmd); // 21
void onAvatarLoad(World& w, Client& from, const Command& cmd);    // 22
// A talk in a room from anyone (crowd members included), to every occupant.
void say(World& w, const Room& r, const Client& speaker, std::string_view text,
         std::string_view gesture = {});
std::string talkBody(const Sid& to, std::string_view text, std::string_view gesture);

// crowd.cpp
void populateCrowd(World& w, Room& r);
void crowdGreets(World& w, Room& r, const Client& newcomer);
void crowdHears(World& w, Room& r, const Client& speaker, std::string_view text);
void crowdTick(World& w);

}  // namespace parley::server::chat
