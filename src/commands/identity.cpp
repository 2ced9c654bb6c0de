// Identity, avatars, search and the more-information reply.
#include "commands/identity.h"

#include "codec/file.h"
#include "commands/compose.h"
#include "commands/instant_message.h"
#include "parleybot/errors.h"
#include "parleybot/host.h"

namespace parleybot::commands {

namespace {

// Composes and sends the commands that announce the bot's identity and avatar, ask for other
// avatars, search for users and answer a more-information request. A public function opens a
// Command, appends its fields in wire order and hands it to send. idSetID and idLoadAV also keep
// what they send in the Profile, which outlives the command. For an avatar, the path text selects
// the source: the word internal, a gif: prefix or a file.
bool isInternalAvatar(Text filePath) { return filePath == "internal"; }

// Matches the prefix in any letter case; the size check keeps the loop inside the view.
bool isInlinePicture(Text filePath) {
    if (filePath.size() < 4) return false;
    constexpr Text prefix = "gif:";
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char ch = filePath[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != prefix[i]) return false;
    }
    return true;
}

// GIF:abc yields the three bytes abc, since the prefix takes four. Whatever is neither internal
// nor inline is read as a file, so idLoadAV checks first that it exists.
std::string avatarPicture(const control::Profile& profile, Text filePath) {
    if (isInternalAvatar(filePath)) return profile.internalAV;
    if (isInlinePicture(filePath)) return std::string(filePath.substr(4));
    return codec::readFileBytes(filePath, codec::kU24Picture);
}

void sendAvatarRequest(control::ChatState& chat, const Io& io, codec::Command& c,
                       std::int16_t AVnumber) {
    c.u16(AVnumber);
    send(chat, io, c);
}

}  // namespace

void idSetID(control::ChatState& chat, control::Profile& profile, const Io& io, Text name,
             Text Location, Text Email) {
    // Stored first: a later login sends them even if this announcement fails.
    profile.idLocation = Location;
    profile.idName = name;
    profile.idEmail = Email;
    codec::Command c = openInRoom(Cmd::setIdentity, chat, chat.sidMine);
    c.lp16(profile.idName).lp16(profile.idLocation).lp16(profile.idEmail);
    send(chat, io, c);
}

void idSetParam(control::ChatState& chat, const Io& io, Text sidFrom, Text Params) {
    codec::Command c = openInRoom(Cmd::setParam, chat, sidFrom);
    c.text(Params);
    send(chat, io, c);
}

void idLoadAV(control::ChatState& chat, control::Profile& profile, const Io& io, Text filePath,
              Text /*AVnumber: neither read nor written*/) {
    // A directory is not a picture file: it gets the "Not found" message too.
    if (!isInternalAvatar(filePath) && !isInlinePicture(filePath) && !codec::fileExists(filePath)) {
        io.host.showMessage("File " + std::string(filePath) + " Not found, Cannot load AV");
        return;
    }
    // The missing-file message above appears even while offline, but an offline call with a usable
    // path stops here and leaves profile.avData as it was.
    if (!chat.isConnected) return;
    profile.avData = avatarPicture(profile, filePath);
    codec::Command c = openInRoom(Cmd::loadAvatar, chat, chat.sidMine);
    c.bytes({1, 1, 0});
    // A 24-bit length holds at most 16777215, so a larger picture is refused before its size is
    // narrowed for u24.
    if (profile.avData.size() > 0xFFFFFF)
        throw InvalidArgument("idLoadAV: picture of 16 MiB or more");
    c.u24(static_cast<std::int32_t>(profile.avData.size())).text(profile.avData);
    send(chat, io, c);
}

void idRequestAV(control::ChatState& chat, const Io& io, std::int16_t sidTo,
                 std::int16_t AVnumber) {
    // An Integer participant goes out as the SID 0 0 high low.
    const auto bits = static_cast<std::uint16_t>(sidTo);
    // 300 is 0x012C and becomes 0 0 1 44; -1 becomes 0 0 255 255. Shifting the unsigned copy keeps
    // a negative sign out of the high byte.
    const sidNo target{0, 0, static_cast<std::int16_t>(bits >> 8),
                       static_cast<std::int16_t>(bits & 0xFF)};
    codec::Command c = openInRoom(Cmd::requestAvatar, chat, target);
    sendAvatarRequest(chat, io, c, AVnumber);
}

void idRequestAV(control::ChatState& chat, const Io& io, Text sidTo, std::int16_t AVnumber) {
    codec::Command c = openInRoom(Cmd::requestAvatar, chat, sidTo);
    sendAvatarRequest(chat, io, c, AVnumber);
}

void infoRequestAV(control::ChatState& chat, const Io& io, Text sidTo) {
    codec::Command c = openDirect(Cmd::infoAvatar, chat);
    c.notation(sidTo).byte(0);
    send(chat, io, c);
}

void idSearchforuser(control::ChatState& chat, const Io& io, Text searchText, bool exactmatch,
                     bool caseSensitive) {
    codec::Command c = openDirect(Cmd::search, chat);
    c.bytes({0, 0, 0, 1, 0, 0, 0, 0})
        .lp16ViaNotation(searchText, io.host)
        .byte(exactmatch ? 1 : 0)
        .byte(caseSensitive ? 1 : 0);
    send(chat, io, c);
}

void idReplyToMoreinfo(control::ChatState& chat, const Io& io, Text sidTo, Text idGender,
                       Text idHobbies, Text idOccupation, Text idQuote) {
    // The block adds two leading bytes and four zero terminators, so the four texts together may
    // reach 65529 bytes before the check below throws.
    const std::string block = moreInfoReplyBlock(idGender, idHobbies, idOccupation, idQuote);
    // The reply writes its block length as 0 and two bytes.
    if (block.size() > 0xFFFF) throw InvalidArgument("more-information reply over 65535 bytes");
    codec::Command c = instantMessage(Cmd::moreInfoReply, chat, {}, block, sidTo);
    send(chat, io, c);
}

}  // namespace parleybot::commands
