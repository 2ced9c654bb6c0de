#include "chat/people.h"

#include <algorithm>

#include "names.h"

namespace parley::server::chat {
namespace {

// Search replies never list more than this many users: the control counts
// them in a 16-bit signed number, and nobody reads a longer list.
constexpr std::size_t kMaxSearchResults = 100;
// The search text is echoed back as the reply's first text only when short.
constexpr std::size_t kMaxEchoedSearchText = 255;

bool isReady(const Client* c) { return c && c->stage == LoginStage::ready; }

// The room a user is in, as search entries and SID information give it.
struct Whereabouts {
    std::string url, name;
    std::uint16_t type = 0;
    std::uint8_t number = 0;
    Sid sid;
};

Whereabouts whereabouts(World& w, const Client& c) {
    Whereabouts at;
    const Room* r = w.roomOf(c);
    if (!r) return at;
    bool isPrivate = r->key.number == 0;
    at.url = isPrivate ? r->key.privateUrl : r->key.address;
    at.name = r->key.address;
    at.type = r->type;
    at.number = r->key.number;
    at.sid = r->out;  // entering a room is a move into its outer SID
    return at;
}

// Room types whose search entries carry no room-number byte.
bool hasRoomNumberByte(std::uint16_t roomType) {
    switch (roomType) {
        case 0x0800: case 0x0881: case 0x0880: case 0x0820: case 0x0882: return false;
        default: return true;
    }
}

std::string searchReply(const Client& to, std::string_view text,
                        const std::vector<std::string>& entries) {
    if (text.size() > kMaxEchoedSearchText) text = {};
    // 0 10 0 [SID to] 0 0 0 1 [lp16 text] 0 0 [u16 N] entries; N = 0 with the
    // two bytes before it 0 is the reply "nobody found".
    std::string rest = to.sid.bytes() + bytes({0, 0, 0, 1}) + lp16(text) + bytes({0, 0}) +
                       u16(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) rest += e;
    return directPayload(10, rest);
}

}  // namespace

bool searchMatches(std::string_view name, std::string_view text, bool exact,
                   bool caseSensitive) {
    if (text.empty() || name.empty()) return false;
    std::string n = caseSensitive ? std::string(name) : lowerCase(name);
    std::string t = caseSensitive ? std::string(text) : lowerCase(text);
    return exact ? n == t : n.find(t) != std::string::npos;
}

std::string instantMessagePayload(const Client& to, const Client& sender,
                                  std::string_view message, std::string_view block) {
    // A more-information request (empty message, block 2 0) is read with the
    // requester's name where an instant message has the nickname.
    bool moreInfoRequest = message.empty() && block == std::string_view("\x02\x00", 2);
    std::string_view nick = moreInfoRequest ? std::string_view(sender.name)
                                            : std::string_view(sender.idName);
    std::string rest = to.sid.bytes() + lp16(message) + u8(0) +
                       u24(static_cast<std::uint32_t>(block.size())) + std::string(block) +
                       sender.sid.bytes() + bytes({0, 0}) + lp16(nick) +
                       bytes({0, 0, 0, 0, 0}) + lp16(sender.name);
    return directPayload(5, rest);
}

void onInstantMessage(World& w, Client& from, const Command& cmd) {
    // [lp16 message] 0 [u24 block length] [block] [SID recipient]
    Cursor in(cmd.body);
    std::string_view message = in.lp16();
    in.u8();
    std::uint32_t blockLength = in.u24();
    std::string_view block = in.take(blockLength);
    Sid toSid = in.sid();
    if (!in.ok()) return;
    Client* to = w.bySid(toSid);
    if (!isReady(to) || to->simulated) return;
    w.send(*to, instantMessagePayload(*to, from, message, block));
}

std::string searchEntry(World& w, const Client& found) {
    Whereabouts at = whereabouts(w, found);
    std::string e = found.sid.bytes() + bytes({1, 0}) + u8(0) + lp16(found.name) + u8(0) +
                    lp16(found.idName) + lp16(found.idLocation) + lp16(found.idEmail) +
                    // The address is nobody else's business: no IPv4 address is given.
                    bytes({0, 0, 0, 0}) + lp16(at.url) + lp16(at.name) + u16(at.type);
    if (hasRoomNumberByte(at.type)) e += u8(at.number);
    e += at.sid.bytes() + lp16(at.name) + u16(at.type);
    e += u8(0);            // not in an observer seat
    e += bytes({0, 0});    // no parameters
    return e;
}

void onSearch(World& w, Client& from, const Command& cmd) {
    // 0 0 0 1 0 0 0 0 [lp16 text] [exact-match byte] [case byte]
    Cursor in(cmd.body);
    in.take(8);
    std::string_view text = in.lp16();
    if (!in.ok()) text = {};
    bool exact = in.left() >= 1 && in.u8() != 0;
    bool caseSensitive = in.left() >= 1 && in.u8() != 0;

    std::vector<std::string> entries;
    for (Client* c : w.loggedIn()) {
        if (entries.size() == kMaxSearchResults) break;
        if (searchMatches(c->name, text, exact, caseSensitive) ||
            searchMatches(c->idName, text, exact, caseSensitive)) {
            entries.push_back(searchEntry(w, *c));
        }
    }
    w.send(from, searchReply(from, text, entries));
}

void onInfoAvatarRequest(World& w, Client& from, const Command& cmd) {
    // [SID target] 0
    Cursor in(cmd.body);
    Sid targetSid = in.sid();
    if (!in.ok()) return;
    const Client* target = w.bySid(targetSid);
    // An avatar too long for the 16-bit length is not cut into a broken picture.
    std::string_view picture;
    if (target && target->avatar.size() <= 0xFFFF) picture = target->avatar;
    // 0 19 0 [SID to] [SID whose] 0 0 0 [lp16 picture]
    w.send(from, directPayload(19, from.sid.bytes() + targetSid.bytes() + bytes({0, 0, 0}) +
                                       lp16(picture)));
}

void onSidInfoRequest(World& w, Client& from, const Command& cmd) {
    // fourteen bytes 0, then [SID asked about]
    Cursor in(cmd.body);
    in.take(14);
    Sid asked = in.sid();
    if (!in.ok()) return;

    // The answer (what follows the fixed part): the SID asked about, a 2-byte
    // kind (1 0 a user, the room type for a room, 0 0 unknown) and texts.
    std::string answer = asked.bytes();
    const Client* user = w.bySid(asked);
    const Room* mine = w.roomOf(from);
    if (user && (user->stage == LoginStage::ready || user->simulated)) {
        Whereabouts at = whereabouts(w, *user);
        answer += bytes({1, 0}) + lp16(user->name) + lp16(user->idName) +
                  lp16(user->idLocation) + lp16(user->idEmail) + lp16(at.url);
    } else if (mine && (asked == mine->in || asked == mine->out || asked == mine->corridor)) {
        answer += u16(mine->type) + lp16(mine->key.address) + u8(mine->key.number) +
                  u16(static_cast<std::uint32_t>(std::min<std::size_t>(mine->occupants.size(),
                                                                       0xFFFF)));
    } else {
        answer += bytes({0, 0});
    }
    // 0 21 0 [SID to] fourteen bytes 0 [answer]
    w.send(from, directPayload(21, from.sid.bytes() + std::string(14, '\0') + answer));
}

}  // namespace parley::server::chat
