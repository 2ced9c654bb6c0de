// The reference chat server's group and buddy features: spawned groups and
// hooks (in-room sub-code 10), ejections from a group (25), conferences and
// buddy lists (direct code 28), buddy statuses at login and logout, and
// server adverts.
//
// Rules:
// - The starter of a group or hook is the session's own client, whatever
//   actor its command names; only a group's starter, or the member itself,
//   may eject a member.
// - A group start goes to everyone in the starter's room instance, the
//   starter included (that is how it learns the group's SID); its members are
//   the starter and the guests it named who are in that room. A hook start
//   goes to the hooked client alone, which must be in the hooker's room.
// - Frames are those the control's inbound catalogue recognises: a group
//   start never has the hook marker (byte 17 is the spawn's kind, never 0);
//   a hook start ends with the target's own SID; conference replies, buddy
//   statuses and buddy lists carry the recipient's SID and the fixed bytes
//   their tests compare.
// - Groups live until their starter logs out; a starter keeps at most
//   kMaxGroupsPerStarter of them (the oldest go first), so nothing grows
//   without bound.
// - A status change costs the same however many clients are connected:
//   watchers are indexed by the name they watch and groups by their starter,
//   and both indexes change only with a buddy list, a group start or a logout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chat/world.h"

namespace parley::server::chat {

// In-room sub-code 10: a spawn (group, tour, game) or a hook.
void onSpawnOrHook(World& w, Client& from, const Command& cmd);
// In-room sub-code 25: a member is moved out of a group, seen as a movement.
void onEject(World& w, Client& from, const Command& cmd);
// Direct code 28: a conference, a conference invitation or a buddy list,
// told apart by payload byte 12 (4, 3 or 83).
void onConferenceOrBuddies(World& w, Client& from, const Command& cmd);

// Login and logout hooks: buddy statuses to those watching, and the end of
// the groups a client started.
void buddiesOnLogin(World& w, Client& who);
void buddiesOnLogout(World& w, Client& who);

// The advert handler: a server advert to one client.
void sendServerAdvert(World& w, Client& to, const ServerAdvert& advert);

// --- state and frames, for tests ---------------------------------------------
struct GroupRecord {
    Sid sid;
    ClientId starter = 0;
    RoomKey room;
    std::string name;
    std::vector<Sid> members;
    std::uint64_t serial = 0;   // creation order
};

struct SocialState {
    std::map<Sid, GroupRecord> groups;
    // The groups each starter keeps, oldest first.
    std::unordered_map<ClientId, std::vector<Sid>> groupsByStarter;
    // Who has a name on its buddy list: lower-case name -> watchers, in id order.
    std::unordered_map<std::string, std::vector<ClientId>> watchers;
    std::map<std::string, Sid> conferences;  // by conference UID
    std::uint64_t nextSerial = 1;
};

inline constexpr std::size_t kMaxGroupsPerStarter = 32;
inline constexpr std::size_t kMaxConferences = 1024;
inline constexpr std::size_t kMaxBuddies = 100;

struct GroupStart {
    std::uint8_t kind = 1;          // byte 17: 0 marks a hook
    std::string name;
    std::uint16_t avatar = 0;
    std::vector<std::pair<std::uint32_t, std::string>> params;  // reference number, value
    std::uint16_t size = 0;
    std::uint8_t response = 0;
    std::uint8_t type = 1;
    Sid group;
    std::vector<Sid> members;
};
// The body of a group start (after the subkind 0 10).
std::string groupStartBody(const GroupStart& g);

// 0 29 0 [SID to] 0 0 2 154 0 111 ... : status 12 online, 0 offline.
std::string buddyStatusPayload(const Client& to, std::string_view name, const Sid& sid,
                               bool online);
// 0 29 0 [SID to] 0 0 2 154 0 117 ... : the buddies online now.
std::string buddyListPayload(const Client& to,
                             const std::vector<std::pair<std::string, Sid>>& online);
// 0 29 0 [SID to] 0 0 0 1 0 ... [SID conference] at bytes 29-32.
std::string conferenceReplyPayload(const Client& to, const Sid& conference,
                                   std::string_view name);
std::string serverAdvertPayload(const Client& to, const ServerAdvert& advert);

}  // namespace parley::server::chat
