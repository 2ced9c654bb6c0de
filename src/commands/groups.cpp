// Groups, games, tours and conferences. grpSpawn, grpTour and grpGame fill
// one spawn command (sub-code 10): kind, name, 0 1 0 0, picture, parameters,
// amount, behaviour, target, 0 2, guests, position, 0.
#include "commands/groups.h"

#include <algorithm>

#include "codec/file.h"
#include "codec/sid.h"
#include "commands/compose.h"
#include "commands/instant_message.h"
#include "parleybot/errors.h"

namespace parleybot::commands {

namespace {

// Composes and sends the commands that create groups, tours and games, join or eject from a group,
// and set up conferences. The spawning calls read the picture file and settle their defaults
// first, then append the fields in wire order through the shared helpers; a tour is a group spawn
// with its own behaviour. A failure while composing throws before that command is sent. The
// session is read for defaults but not written here, and grpEject alone writes back to its caller.
constexpr std::uint8_t kGroupKind = 1;
constexpr std::uint8_t kGameKind = 2;
// Read through the notation into the bytes 0 5 2 1, where the default behaviour is 0 5 2 6.
constexpr Text kTourBehaviour = "0 5 2 1";
constexpr Text kDefaultGameName = "Durezi'd Dizedizev.URA";
constexpr Text kDefaultGameWidth = "48";
constexpr Text kDefaultGameHeight = "64";
constexpr Text kNo = "N";

// Returns a view of one of its arguments, so the chosen text must outlive the result.
Text orDefault(Text value, Text fallback) { return value.empty() ? fallback : value; }

// An empty path means no picture and touches no file; the spawn command then carries a picture of
// length 0.
std::string pictureOf(Text path) {
    return path.empty() ? std::string() : codec::readFileBytes(path, codec::kLp16Picture);
}

// Everything of the spawn command up to its parameters.
codec::Command openSpawn(Cmd cmd, const control::ChatState& chat, std::uint8_t kind, Text name,
                         Text picture, std::size_t capacity = 0) {
    // Passing sidMine as a record makes the bot the actor whatever the caller supplied elsewhere.
    codec::Command c = openInRoom(cmd, chat, chat.sidMine, capacity);
    c.byte(kind).lp16(name).bytes({0, 1, 0, 0}).lp16(picture);
    return c;
}

// From the amount to the guests; an empty behaviour is the default one,
// whose bytes are known.
void appendSpawnMiddle(codec::Command& c, const control::ChatState& chat, std::int32_t amount,
                       Text behaviour, Text sidTo) {
    c.u16(amount);
    if (behaviour.empty()) {
        c.bytes({0, 5, 2, 6});
    } else {
        c.notation(behaviour);
    }
    // Without a target the spawn is addressed to RoomSidout.
    appendSidOr(c, sidTo, chat.RoomSidout);
    c.bytes({0, 2});
}

// The game's parameter block: count 9, then reference number, length, value.
// The published block writes the lengths of the slots, width and height as a
// single byte behind a 0, so those three must stay within 255 bytes.
void appendGameParameters(codec::Command& c, const Io& io, Text description, Text activeX,
                          Text url, Text avSlots, Text width, Text height) {
    // A 3-byte reference and a 2-byte length come before the value, so entry(7, "N") gives 0 0 7 0
    // 1 78.
    auto entry = [&c](std::int32_t ref, Text value) { c.u24(ref).lp16(value); };
    auto shortEntry = [&c, &io](std::int32_t ref, Text value, bool viaNotation) {
        c.u24(ref);
        if (viaNotation) {
            c.lp16ViaNotation(value, io.host);
        } else {
            c.lp16(value);
        }
        // Measures the caller's text after it was appended; throwing here abandons the half-built
        // command, so nothing is sent.
        if (value.size() > 255) throw InvalidArgument("game parameter longer than 255 bytes");
    };
    // This count must match the number of entries below. They are written in the order 2, 1, 4, 7,
    // 8, 3, 10, 5, 6, not sorted by reference.
    c.u16(9);
    entry(2, description);
    entry(1, activeX);
    entry(4, url);
    entry(7, kNo);
    entry(8, kNo);
    shortEntry(3, avSlots, false);
    entry(10, kNo);
    shortEntry(5, width, true);
    shortEntry(6, height, true);
}

// grpGame's guests: the number of guests (values / 4, halves to even), then
// the caller's values.
void appendGameGuests(codec::Command& c, Text guestSIDS) {
    if (guestSIDS.empty()) {
        c.byte(0);
        return;
    }
    // Counts one value more than there are spaces, so a doubled space adds a value, just as the
    // notation writes a zero byte for it.
    const std::size_t values = 1 + static_cast<std::size_t>(
                                       std::count(guestSIDS.begin(), guestSIDS.end(), ' '));
    std::size_t guests = values / 4;
    const std::size_t rest = values % 4;
    // Three left over round up and one rounds down; two go to the even count. Six values give 1
    // rest 2 and become 2 guests, while ten give 2 rest 2 and stay at 2.
    if (rest > 2 || (rest == 2 && guests % 2 == 1)) ++guests;
    if (guests > 255) throw InvalidArgument("grpGame: more than 255 guests");
    c.byte(static_cast<std::uint8_t>(guests)).notation(guestSIDS);
}

}  // namespace

void grpSpawn(control::ChatState& chat, const Io& io, Text groupName, std::int32_t groupAmount,
              Text groupPicture, Text groupParams, Text groupBehaviour, std::int16_t gameLeft,
              std::int16_t gameTop, Text CustomXY, Text guestSIDS, Text sidTo) {
    const std::string picture = pictureOf(groupPicture);
    // COMPAT: only a missing top takes the bot's position; a given top keeps
    // a left of 0, unlike grpGame and grpTour (held by
    // CommandsGroups.SpawnAndTourBytes).
    if (gameTop == 0) {
        // With a top of 0 a left of 30 is kept and goes out beside botY; with both 0 the bot's
        // whole position is used.
        gameTop = chat.botY;
        if (gameLeft == 0) gameLeft = chat.botX;
    }
    codec::Command c = openSpawn(Cmd::spawn, chat, kGroupKind, groupName, picture);
    // Given parameters go out raw, so they must bring their own count; two zero bytes stand for
    // none.
    if (groupParams.empty()) {
        c.bytes({0, 0});
    } else {
        c.text(groupParams);
    }
    appendSpawnMiddle(c, chat, groupAmount, groupBehaviour, sidTo);
    // No guest count is added here, unlike in grpGame: the caller's text must contain it, and the
    // default "0" becomes a single zero byte.
    c.notation(orDefault(guestSIDS, "0"));
    if (CustomXY.empty()) {
        appendPosition(c, gameLeft, gameTop);
    } else {
        // Replaces the whole position block, including the leading 2 that appendPosition writes.
        c.notation(CustomXY);
    }
    c.byte(0);
    send(chat, io, c);
}

void grpTour(control::ChatState& chat, const Io& io, Text tourName, std::int16_t tourSize,
             Text tourPicture, std::int16_t tourLeft, std::int16_t tourTop) {
    // Each coordinate is defaulted on its own before grpSpawn sees it, so a tour with top 50 and
    // left 0 goes to botX, 50.
    if (tourTop == 0) tourTop = chat.botY;
    if (tourLeft == 0) tourLeft = chat.botX;
    grpSpawn(chat, io, tourName, tourSize, tourPicture, {}, kTourBehaviour, tourLeft, tourTop, {},
             {}, {});
}

void grpGame(control::ChatState& chat, const Io& io, Text gameName, Text gameWidth, Text gameHeight,
             Text gameActiveX, Text gameURL, Text gameDescription, std::int32_t gameAmount,
             Text AVslots, Text gamePicture, Text customParams, Text customBehaviour,
             Text guestSIDS, std::int16_t gameLeft, std::int16_t gameTop, Text sidTo) {
    const std::string picture = pictureOf(gamePicture);
    // An amount of 0 counts as not given and becomes 1.
    if (gameAmount == 0) gameAmount = 1;
    if (gameTop == 0) gameTop = chat.botY;
    if (gameLeft == 0) gameLeft = chat.botX;

    const Text name = orDefault(gameName, kDefaultGameName);
    const Text description = orDefault(gameDescription, io.settings.defaultGameDescription);
    const Text url = orDefault(gameURL, io.settings.defaultGameUrl);
    const Text width = orDefault(gameWidth, kDefaultGameWidth);
    const Text height = orDefault(gameHeight, kDefaultGameHeight);
    // The nine parameters take 5 bytes each beside their values; the rest
    // about 64 beside the texts.
    const std::size_t size =
        64 + name.size() + picture.size() + customParams.size() +
        (customParams.empty() ? 9 * 5 + description.size() + gameActiveX.size() + url.size() +
                                    AVslots.size() + width.size() + height.size() + 3 * kNo.size()
                              : 0) +
        customBehaviour.size() + guestSIDS.size() + sidTo.size();
    codec::Command c = openSpawn(Cmd::game, chat, kGameKind, name, picture, size);
    if (customParams.empty()) {
        // Custom parameters replace the entire block, count included, and the description,
        // control, address, slots and size arguments then go unused.
        appendGameParameters(c, io, description, gameActiveX, url, AVslots, width, height);
    } else {
        c.text(customParams);
    }
    appendSpawnMiddle(c, chat, gameAmount, customBehaviour, sidTo);
    appendGameGuests(c, guestSIDS);
    appendPosition(c, gameLeft, gameTop);
    c.byte(0);
    send(chat, io, c);
}

void grpJoin(control::ChatState& chat, const Io& io, Text groupSid, std::int32_t Position,
             Text sidFrom) {
    codec::Command c = openInRoom(Cmd::joinGroup, chat, sidFrom);
    // Group "1 2 3 4" at position 2 gives 1 2 3 4 1 0 2 0 0 0.
    c.notation(groupSid).byte(1).u16(Position).bytes({0, 0, 0});
    send(chat, io, c);
}

// Moving within a group sends the same command as joining it, with the new position.
void grpPosition(control::ChatState& chat, const Io& io, Text groupSid, std::int16_t grpPosition,
                 Text sidFrom) {
    grpJoin(chat, io, groupSid, grpPosition, sidFrom);
}

void grpEject(control::ChatState& chat, const Io& io, Text sidTo, Text xyPos,
              std::string& sidFrom) {
    // The group defaults to ours, and the caller's variable learns which.
    if (sidFrom.empty()) sidFrom = codec::sidText(chat.sidGroup);
    // The participant to eject stands in the actor field. This row has no bot default, so an empty
    // sidTo becomes a single zero byte.
    codec::Command c = openInRoom(Cmd::eject, chat, sidTo);
    c.notation(sidFrom).notation(orDefault(xyPos, "0"));
    send(chat, io, c);
}

void grpConference(control::ChatState& chat, const Io& io, Text ConferenceUID,
                   Text NameOfConference, Text confBotID) {
    const auto n = static_cast<std::int64_t>(NameOfConference.size());
    const auto u = static_cast<std::int64_t>(ConferenceUID.size());
    // This sum is at least as large as both 24-bit lengths written below, so one test covers them,
    // and 64-bit arithmetic keeps it from overflowing.
    if (n + u + 26 > 0xFFFFFF) throw InvalidArgument("grpConference: texts too long");
    codec::Command c = openDirect(Cmd::conference, chat);
    // The second length counts from the byte 30 through the name, leaving confBotID out: a 6-byte
    // UID and a 4-byte name give 1 + 6 + 1 + 4 = 12, and the first length is then 30.
    c.bytes({0, 0, 0, 1, 0, 4, 0, 0, 0})
        .u24(static_cast<std::int32_t>(n + 26))
        .bytes({0, 0, 0, 0, 0, 0, 0})
        .u24(static_cast<std::int32_t>(n + u + 2))
        .byte(30)
        .text(ConferenceUID)
        .byte(10)
        .text(NameOfConference)
        .notation(confBotID);
    send(chat, io, c);
}

void grpConferenceRequest(control::ChatState& chat, const Io& io, Text sidFrom, Text sidTo,
                          Text confBotID) {
    codec::Command request = openDirect(Cmd::conferenceRequest, chat);
    request.bytes({0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 18});
    // An empty sidFrom means sidConference here, not the bot, whose SID is already in the opening.
    appendSidOr(request, sidFrom, chat.sidConference);
    request.bytes({0, 4, 0, 0, 0, 0, 0, 0, 0, 1}).notation(sidTo).notation(confBotID);
    send(chat, io, request);

    // Composed after the request has been handed over, so a failure from here on leaves the
    // request sent without its invitation. A malformed sidTo already fails while the request is
    // composed.
    codec::Command invite =
        instantMessage(Cmd::conferenceInvite, chat, {}, kConferenceInviteBlock, sidTo);
    send(chat, io, invite);
}

}  // namespace parleybot::commands
