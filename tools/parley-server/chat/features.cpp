// The reference chat server's command table: which handler answers which
// client command.
//
// Rules:
// - One row per command: its code (payload bytes 0-1) and, for in-room
//   commands (code 15), its sub-code (payload byte 10); direct commands
//   (every other code) use -1. The first matching row wins; a command with
//   no row is ignored (the server never answers what it does not know).
// - A handler is a free function over (World&, Client& sender, const
//   Command&) that answers only through the World (send, sendRoomEvent):
//   handlers never touch a socket and never throw for bad input (a Cursor
//   reads bounded and marks short input; a handler then does nothing).
// - Rows are grouped by the module that owns the handler. A module adds its
//   rows here and nothing else; its handlers live in its own files.
// - loginHooks / logoutHooks run for every real client that completes its
//   login / whose session has ended (after its room departure went out).
//   kAdvert builds a server advert.
#include "chat/features.h"

#include <array>

#include "chat/handlers.h"
#include "chat/people.h"
#include "chat/social.h"

namespace parley::server::chat {

namespace {

constexpr int kDirect = -1;
constexpr std::uint16_t kInRoom = 15;

constexpr Feature kFeatures[] = {
    // rooms and what happens in them (rooms.cpp, relay.cpp)
    {kInRoom, 0, &onGotoRoom, "rmgotoURL, own move"},
    {kInRoom, 1, &onGotoRoom, "rmgotoURL, other actor"},
    {kInRoom, 6, &onMove, "movement"},
    {kInRoom, 17, &onTalk, "talk"},
    {kInRoom, 21, &onAvatarRequest, "avatar request"},
    {kInRoom, 22, &onAvatarLoad, "avatar data"},
    {kInRoom, 23, &onIdentity, "identity change"},
    // people (people.cpp)
    {5, kDirect, &onInstantMessage, "instant message, more information"},
    {10, kDirect, &onSearch, "user search"},
    {19, kDirect, &onInfoAvatarRequest, "information avatar"},
    {21, kDirect, &onSidInfoRequest, "SID information"},
    // groups, conferences and buddies (social.cpp)
    {kInRoom, 10, &onSpawnOrHook, "group spawn, hook"},
    {kInRoom, 25, &onEject, "group eject"},
    {28, kDirect, &onConferenceOrBuddies, "conference, buddy list"},
};

constexpr std::array kLoginHooks{ClientHook{&buddiesOnLogin}};
constexpr std::array kLogoutHooks{ClientHook{&buddiesOnLogout}};
constexpr AdvertHandler kAdvert = &sendServerAdvert;

}  // namespace

std::span<const Feature> commandTable() { return kFeatures; }

Handler handlerFor(std::uint16_t code, int subCode) {
    for (const Feature& f : kFeatures) {
        if (f.code == code && (f.subCode == kDirect || f.subCode == subCode)) return f.handler;
    }
    return nullptr;
}

std::span<const ClientHook> loginHooks() { return kLoginHooks; }
std::span<const ClientHook> logoutHooks() { return kLogoutHooks; }
AdvertHandler advertHandler() { return kAdvert; }

}  // namespace parley::server::chat
