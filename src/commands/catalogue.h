// The outbound command catalogue: every chat command this control sends, one
// row each, with its code, sub-code, actor and header placeholder.
//
// Rules
// - Two families. An in-room command is
//       0 15 [room counter] [SID actor] 0 sub-code body
//   where the room counter is 0 and botRoomCount as two bytes, and the actor is
//   whoever acts (by default the bot). A direct command is
//       0 code 0 [SID sidMine] body
//   for every code other than 15.
// - Every command is composed behind five header placeholders. sendFrame
//   overwrites byte 1 with sendSeq and bytes 3 to 5 with the payload length,
//   so only byte 2 (always 0) goes out as composed. We still compose the first
//   byte the way the published commands do (129; 133 for the buddy list; the
//   current sendSeq for a talk). Bytes 3 to 5 are composed 0 0 0 everywhere
//   (the search writes 0 0 32 there; the length stamp hides the difference).
// - Seams. Member SIDs and numbers are appended as bytes. A SID or position
//   text that the caller supplies (sidFrom, sidTo, CustomXY, OtherXY, a
//   behaviour, guests, xyPos, confBotID) goes through Command::notation on its
//   own, between single-space seams: its leading, trailing or doubled spaces
//   become zero bytes at that spot, an empty text a single zero byte, and a
//   number outside 0..255 fails the call with InvalidArgument.
// - Texts travel unchanged (lp16 or raw). The few that the published commands
//   render through notation first (the search text, a private room's address,
//   a game's width and height) also yield to the host once per byte above 200,
//   through Command::textViaNotation / lp16ViaNotation.
// - A 16-bit field takes Integer values below 0 as their two's complement, so
//   a wire value that reached the host as a negative Integer goes back out as
//   the same two bytes; a value above 65,535 fails with InvalidArgument.
//
// Theory of operation
// A method resolves its defaults from the members, makes the changes it makes
// before composing (botX/botY, sidGroup and grpHookEnd for the bot's own room
// actions, the identity, the avatar), then opens its command from its row
// (compose.h: openInRoom / openDirect), appends its body and hands it to send(). A
// failure while composing sends nothing and leaves those earlier changes.
// What a method changes after sending (rmgotoURL's counter, trgHook's event)
// happens only once the command has been handed over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace parleybot::commands {

enum class Family : std::uint8_t { inRoom, direct };

// Who fills the 4-byte actor field of an in-room command.
enum class Actor : std::uint8_t {
    callerOrBot,  // the caller's sidFrom; sidMine when it is empty
    bot,          // always sidMine
    caller,       // the caller's sidFrom, no default (another participant)
    target,       // the participant addressed (sidTo) stands in the actor's place
    sender,       // direct commands: sidMine follows the code
};

// The first header placeholder, before sendFrame overwrites it.
enum class Header : std::uint8_t { standard, buddyList, sequence };

enum class Cmd : std::uint8_t {
    enterRoom, exitRoom, cloak, talk, bubbleOn, bubbleOff,
    gotoRoomOwn, gotoRoomOther,
    setIdentity, setParam, loadAvatar, requestAvatar,
    spawn, game, joinGroup, eject, alert, hook,
    instantMessage, moreInfoRequest, moreInfoReply, conferenceInvite,
    search, infoAvatar, sidInfo, setRoomName, conference, conferenceRequest, buddyList,
};

struct Entry {
    Cmd cmd;
    std::string_view method;
    Family family;
    std::uint8_t code;
    std::uint8_t sub;  // in-room commands only
    Actor actor;
    Header header;
};

inline constexpr std::uint8_t kInRoomCode = 15;

namespace rows {
using enum Family;
using enum Actor;
using enum Header;

// clang-format off
inline constexpr std::array kCatalogue{
    //     cmd                     method                  family  code sub actor        header
    Entry{Cmd::enterRoom,          "actEnterRoom",         inRoom, 15,  6,  callerOrBot, standard},
    Entry{Cmd::exitRoom,           "actExitRoom",          inRoom, 15,  6,  callerOrBot, standard},
    Entry{Cmd::cloak,              "actCloak",             inRoom, 15,  6,  callerOrBot, standard},
    Entry{Cmd::talk,               "actTalk",              inRoom, 15, 17,  bot,         sequence},
    Entry{Cmd::bubbleOn,           "actBubble",            inRoom, 15, 15,  callerOrBot, standard},
    Entry{Cmd::bubbleOff,          "actBubble",            inRoom, 15, 16,  callerOrBot, standard},
    Entry{Cmd::gotoRoomOwn,        "rmgotoURL",            inRoom, 15,  0,  callerOrBot, standard},
    Entry{Cmd::gotoRoomOther,      "rmgotoURL",            inRoom, 15,  1,  caller,      standard},
    Entry{Cmd::setIdentity,        "idSetID",              inRoom, 15, 23,  bot,         standard},
    Entry{Cmd::setParam,           "idSetParam",           inRoom, 15, 19,  callerOrBot, standard},
    Entry{Cmd::loadAvatar,         "idLoadAV",             inRoom, 15, 22,  bot,         standard},
    Entry{Cmd::requestAvatar,      "idRequestAV",          inRoom, 15, 21,  target,      standard},
    Entry{Cmd::spawn,              "grpSpawn",             inRoom, 15, 10,  bot,         standard},
    Entry{Cmd::game,               "grpGame",              inRoom, 15, 10,  bot,         standard},
    Entry{Cmd::joinGroup,          "grpJoin",              inRoom, 15,  6,  callerOrBot, standard},
    Entry{Cmd::eject,              "grpEject",             inRoom, 15, 25,  target,      standard},
    Entry{Cmd::alert,              "trgAlert",             inRoom, 15, 18,  bot,         standard},
    Entry{Cmd::hook,               "trgHook",              inRoom, 15, 10,  callerOrBot, standard},
    Entry{Cmd::instantMessage,     "trgIM",                direct,  5,  0,  sender,      standard},
    Entry{Cmd::moreInfoRequest,    "trgRequestmoreinfo",   direct,  5,  0,  sender,      standard},
    Entry{Cmd::moreInfoReply,      "idReplyToMoreinfo",    direct,  5,  0,  sender,      standard},
    Entry{Cmd::conferenceInvite,   "grpConferenceRequest", direct,  5,  0,  sender,      standard},
    Entry{Cmd::search,             "idSearchforuser",      direct, 10,  0,  sender,      standard},
    Entry{Cmd::infoAvatar,         "infoRequestAV",        direct, 19,  0,  sender,      standard},
    Entry{Cmd::sidInfo,            "rmRequestSIDinfo",     direct, 21,  0,  sender,      standard},
    Entry{Cmd::setRoomName,        "rmsetName",            direct, 23,  0,  sender,      standard},
    Entry{Cmd::conference,         "grpConference",        direct, 28,  0,  sender,      standard},
    Entry{Cmd::conferenceRequest,  "grpConferenceRequest", direct, 28,  0,  sender,      standard},
    Entry{Cmd::buddyList,          "palSubmitUserList",    direct, 28,  0,  sender,      buddyList},
};
// clang-format on
}  // namespace rows

using rows::kCatalogue;

constexpr const Entry& entry(Cmd cmd) { return kCatalogue[static_cast<std::size_t>(cmd)]; }

// The table is indexed by Cmd, and every row is in the family its code says.
consteval bool catalogueIsConsistent() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        const Entry& e = kCatalogue[i];
        if (static_cast<std::size_t>(e.cmd) != i) return false;
        if ((e.family == Family::inRoom) != (e.code == kInRoomCode)) return false;
        if ((e.family == Family::direct) != (e.actor == Actor::sender)) return false;
    }
    return true;
}
static_assert(catalogueIsConsistent(), "catalogue rows must follow the Cmd order");

}  // namespace parleybot::commands
