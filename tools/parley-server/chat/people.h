// The reference chat server's person-to-person features: instant messages
// (and the more-information requests and replies that travel as instant
// messages), SID information, information avatars and the user search.
//
// Rules:
// - The sender of anything relayed is the session's own client: the SID a
//   client writes into its command is never trusted as the sender.
// - Every frame built here is one the control's inbound catalogue recognises
//   for what it is (the kind bytes, the recipient's SID where the catalogue
//   compares it, the fixed bytes of the search reply).
// - A command too short for its layout is dropped; nothing is answered.
#pragma once

#include <string>
#include <string_view>

#include "chat/world.h"

namespace parley::server::chat {

// Code 5: an instant message, a more-information request or reply, or a
// conference invitation, relayed to the client whose SID closes the command.
void onInstantMessage(World& w, Client& from, const Command& cmd);
// Code 10: a search over the logged-in users; one search reply.
void onSearch(World& w, Client& from, const Command& cmd);
// Code 19: the stored avatar of a user, as an information avatar.
void onInfoAvatarRequest(World& w, Client& from, const Command& cmd);
// Code 21: what the server knows of a SID, as a SID information reply.
void onSidInfoRequest(World& w, Client& from, const Command& cmd);

// --- the frames, for tests and for other features ---------------------------
// An instant message as its recipient reads it: the recipient's SID first,
// then the message and block as sent, then the sender's SID, nickname and name.
std::string instantMessagePayload(const Client& to, const Client& sender,
                                  std::string_view message, std::string_view block);
// One search entry of a search reply.
std::string searchEntry(World& w, const Client& found);

// Whether `name` matches a search text under the two flags: exact is the
// whole name, otherwise a part of it; letter case counts only when asked.
bool searchMatches(std::string_view name, std::string_view text, bool exact,
                   bool caseSensitive);

}  // namespace parley::server::chat
