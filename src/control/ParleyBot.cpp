// The control's table of contents: every published method forwards to the
// wing that owns it. State lives in detail::State (Session + Io).
#include "parleybot/ParleyBot.h"

#include "account/replies.h"
#include "account/requests.h"
#include "codec/notation.h"
#include "codec/sid.h"
#include "commands/groups.h"
#include "commands/identity.h"
#include "commands/navigation.h"
#include "commands/room_actions.h"
#include "commands/triggers.h"
#include "control/framing_in.h"
#include "control/framing_out.h"
#include "control/lifecycle.h"
#include "control/session.h"
#include "records/entity.h"
#include "records/query.h"

namespace parleybot {

namespace {
constexpr int kFixedWidthTwips = 855;
constexpr int kFixedHeightTwips = 285;
}  // namespace

#define S state_->session
#define IO state_->io

ParleyBot::ParleyBot(Socket& socket, Host& host, ParleyBotEvents* events, Settings settings)
    : state_(std::make_unique<detail::State>(socket, host, events, std::move(settings))) {
    socket.attach(this);
}

ParleyBot::~ParleyBot() { IO.socket.attach(nullptr); }

void ParleyBot::setEvents(ParleyBotEvents* events) {
    IO.events = events ? events : &state_->silent;
}
const Settings& ParleyBot::settings() const { return state_->settings; }
detail::State& ParleyBot::state() { return *state_; }
const detail::State& ParleyBot::state() const { return *state_; }

// --- web account service ---
void ParleyBot::accountRetrievePassy(Text u, Text p) { account::accountRetrievePassy(S, IO, u, p); }
void ParleyBot::accountSignup(Text u, Text p) { account::accountSignup(S, IO, u, p); }
void ParleyBot::accountchangePassword(Text u, Text p, Text n) {
    account::accountchangePassword(S, IO, u, p, n);
}

// --- records ---
LocatedUser ParleyBot::Getquery(std::string& vpstuff) { return records::Getquery(vpstuff); }
std::optional<std::string> ParleyBot::grpReturnParam(Text Params, std::int16_t Paramnum) {
    return records::grpReturnParam(Params, Paramnum);
}
Entity ParleyBot::Getuser(std::string& usrList) { return records::Getuser(usrList); }
std::string ParleyBot::BuildUser(const Entity& User) { return records::BuildUser(User); }

// --- identity, avatars, search ---
void ParleyBot::infoRequestAV(Text sidTo) { commands::infoRequestAV(S, IO, sidTo); }
void ParleyBot::idSetParam(Text sidFrom, Text Params) { commands::idSetParam(S, IO, sidFrom, Params); }
void ParleyBot::idLoadAV(Text filePath, Text AVnumber) { commands::idLoadAV(S, IO, filePath, AVnumber); }
void ParleyBot::idRequestAV(std::int16_t sidTo, std::int16_t AVnumber) {
    commands::idRequestAV(S, IO, sidTo, AVnumber);
}
void ParleyBot::idRequestAV(Text sidTo, std::int16_t AVnumber) {
    commands::idRequestAV(S, IO, sidTo, AVnumber);
}
void ParleyBot::idSearchforuser(Text searchText, bool exactmatch, bool caseSensitive) {
    commands::idSearchforuser(S, IO, searchText, exactmatch, caseSensitive);
}
void ParleyBot::idReplyToMoreinfo(Text sidTo, Text g, Text h, Text o, Text q) {
    commands::idReplyToMoreinfo(S, IO, sidTo, g, h, o, q);
}
void ParleyBot::idSetID(Text name, Text Location, Text Email) {
    commands::idSetID(S, IO, name, Location, Email);
}

// --- triggers, messages, buddy list ---
void ParleyBot::palSubmitUserList(std::int32_t usernum, Text users) {
    commands::palSubmitUserList(S, IO, usernum, users);
}
void ParleyBot::trgAlert(Text sidTo) { commands::trgAlert(S, IO, sidTo); }
void ParleyBot::trgHook(Text sidTo, Text HookName, std::int16_t HookSize, Text sidFrom) {
    commands::trgHook(S, IO, sidTo, HookName, HookSize, sidFrom);
}
void ParleyBot::trgRequestmoreinfo(Text sidTo) { commands::trgRequestmoreinfo(S, IO, sidTo); }
void ParleyBot::trgIM(Text sidTo, Text Message, Text Gesture, Text Customcode) {
    commands::trgIM(S, IO, sidTo, Message, Gesture, Customcode);
}

// --- groups, games, tours, conferences ---
void ParleyBot::grpConference(Text uid, Text name, Text confBotID) {
    commands::grpConference(S, IO, uid, name, confBotID);
}
void ParleyBot::grpConferenceRequest(Text sidFrom, Text sidTo, Text confBotID) {
    commands::grpConferenceRequest(S, IO, sidFrom, sidTo, confBotID);
}
void ParleyBot::grpEject(Text sidTo, Text xyPos, std::string& sidFrom) {
    commands::grpEject(S, IO, sidTo, xyPos, sidFrom);
}
void ParleyBot::grpEject(Text sidTo, Text xyPos) {
    std::string sidFrom;
    commands::grpEject(S, IO, sidTo, xyPos, sidFrom);
}
void ParleyBot::grpSpawn(Text groupName, std::int32_t groupAmount, Text groupPicture,
                         Text groupParams, Text groupBehaviour, std::int16_t gameLeft,
                         std::int16_t gameTop, Text CustomXY, Text guestSIDS, Text sidTo) {
    commands::grpSpawn(S, IO, groupName, groupAmount, groupPicture, groupParams, groupBehaviour,
                       gameLeft, gameTop, CustomXY, guestSIDS, sidTo);
}
void ParleyBot::grpGame(Text gameName, Text gameWidth, Text gameHeight, Text gameActiveX,
                        Text gameURL, Text gameDescription, std::int32_t gameAmount,
                        Text AVslots, Text gamePicture, Text customParams,
                        Text customBehaviour, Text guestSIDS, std::int16_t gameLeft,
                        std::int16_t gameTop, Text sidTo) {
    commands::grpGame(S, IO, gameName, gameWidth, gameHeight, gameActiveX, gameURL,
                      gameDescription, gameAmount, AVslots, gamePicture, customParams,
                      customBehaviour, guestSIDS, gameLeft, gameTop, sidTo);
}
void ParleyBot::grpJoin(Text groupSid, std::int32_t Position, Text sidFrom) {
    commands::grpJoin(S, IO, groupSid, Position, sidFrom);
}
void ParleyBot::grpTour(Text tourName, std::int16_t tourSize, Text tourPicture,
                        std::int16_t tourLeft, std::int16_t tourTop) {
    commands::grpTour(S, IO, tourName, tourSize, tourPicture, tourLeft, tourTop);
}
void ParleyBot::grpPosition(Text groupSid, std::int16_t position, Text sidFrom) {
    commands::grpPosition(S, IO, groupSid, position, sidFrom);
}

// --- room actions and navigation ---
void ParleyBot::actBubble(std::int16_t status, Text sidFrom, Text sidTo) {
    commands::actBubble(S, IO, status, sidFrom, sidTo);
}
void ParleyBot::actEnterRoom(Text sidFrom, std::int16_t x, std::int16_t y, Text OtherXY) {
    commands::actEnterRoom(S, IO, sidFrom, x, y, OtherXY);
}
void ParleyBot::actCloak(Text sidFrom) { commands::actCloak(S, IO, sidFrom); }
void ParleyBot::actGhost(Text sidFrom) { commands::actGhost(S, IO, sidFrom); }
void ParleyBot::actExitRoom(Text sidFrom) { commands::actExitRoom(S, IO, sidFrom); }
void ParleyBot::actTalk(Text Msg, Text Gest, Text sidTo, Text Customgesturecode) {
    commands::actTalk(S, IO, Msg, Gest, sidTo, Customgesturecode);
}
void ParleyBot::rmRequestSIDinfo(Text sidTo) { commands::rmRequestSIDinfo(S, IO, sidTo); }
void ParleyBot::rmgotoURL(Text URL, std::int16_t roomNum, bool Enterroom, std::int16_t x,
                          std::int16_t y, bool Privateroom, Text PrivateName, Text CustomXY,
                          Text sidFrom) {
    commands::rmgotoURL(S, IO, URL, roomNum, Enterroom, x, y, Privateroom, PrivateName,
                        CustomXY, sidFrom);
}
void ParleyBot::rmsetName(Text roomURL, Text roomName) {
    commands::rmsetName(S, IO, roomURL, roomName);
}

// --- codecs ---
std::string ParleyBot::vpString(std::int16_t stringlen, Text Txt, bool dropifEmpty) {
    return codec::vpString(stringlen, Txt, dropifEmpty);
}
std::string ParleyBot::AsctoHex(Text St) { return codec::AsctoHex(St, &IO.host); }
std::int32_t ParleyBot::base10(Text str) { return codec::base10(str); }
std::string ParleyBot::Base256(std::int32_t nm) { return codec::Base256(nm); }
std::string ParleyBot::Base256Char(std::int32_t nm, std::int16_t Part) {
    return codec::Base256Char(nm, Part);
}
std::string ParleyBot::Base256256(std::int32_t nm) { return codec::Base256256(nm); }
std::string ParleyBot::sidText(const sidNo& theSidNo) { return codec::sidText(theSidNo); }
sidNo ParleyBot::sidSet(Text theSidNo) { return codec::sidSet(theSidNo); }
std::string ParleyBot::Vpdata(Text St) { return codec::Vpdata(St); }
std::string ParleyBot::hextobyte(Text St) { return codec::hextobyte(St); }

// --- connection ---
void ParleyBot::Connect(Text address, std::uint16_t port, Text userName, Text userPassword,
                        Text userEncryptedPassword, Text id_Name, Text id_Location,
                        Text id_Email, Text Vers, Text AV, std::int16_t UserType, bool guest) {
    control::Connect(S, IO, address, port, userName, userPassword, userEncryptedPassword,
                     id_Name, id_Location, id_Email, Vers, AV, UserType, guest);
}
void ParleyBot::Disconnect() { control::Disconnect(S, IO); }
void ParleyBot::Sendcommand(Text Strn) { control::Sendcommand(S, IO, Strn); }

// --- property reads ---
std::string ParleyBot::status() const { return S.statusText; }
bool ParleyBot::Connected() const { return S.isConnected; }
std::string ParleyBot::sidMine() const { return codec::sidText(S.sidMine); }
std::string ParleyBot::RoomSidout() const { return codec::sidText(S.RoomSidout); }
std::int16_t ParleyBot::botRoomCount() const { return S.botRoomCount; }
std::string ParleyBot::RoomSidin() const { return codec::sidText(S.RoomSidin); }
std::string ParleyBot::sidConference() const { return codec::sidText(S.sidConference); }
std::string ParleyBot::RoomSidcorridor() const { return codec::sidText(S.RoomSidcorridor); }
std::string ParleyBot::sidGroup() const { return codec::sidText(S.sidGroup); }

// --- socket callbacks: a failure ends this one callback and goes to the host ---
namespace {
// Anything thrown, by the control, the socket or a handler of the host.
template <typename Step>
void reportingFailures(const Io& io, const char* where, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        io.host.diagnostic(e.what());
    } catch (...) {
        io.host.diagnostic(std::string(where) + ": unknown failure");
    }
}
}  // namespace

void ParleyBot::onSocketConnect() {
    reportingFailures(IO, "socket connect", [&] { control::onSocketConnect(S, IO); });
}
void ParleyBot::onDataArrival() { control::onDataArrival(S, IO); }
void ParleyBot::onSocketClosed() {
    reportingFailures(IO, "socket close", [&] { control::onSocketClosed(S, IO); });
}

// --- appearance ---
void ParleyBot::paint() {
    S.widthTwips = kFixedWidthTwips;
    S.heightTwips = kFixedHeightTwips;
    IO.host.paint();
}
void ParleyBot::resize(int widthTwips, int heightTwips) {
    S.widthTwips = widthTwips;
    S.heightTwips = heightTwips;
}
int ParleyBot::width() const { return S.widthTwips; }
int ParleyBot::height() const { return S.heightTwips; }

#undef S
#undef IO

}  // namespace parleybot
