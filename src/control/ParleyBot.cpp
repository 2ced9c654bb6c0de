// The control's table of contents: every published method forwards to the
// wing that owns it, handing it s() and io(), the session and Io held in
// detail::State.
#include "parleybot/ParleyBot.h"
#include "parleybot/surface_members.h"  // ties the member table to this class

#include "account/replies.h"
#include "account/requests.h"
#include "codec/notation.h"
#include "codec/sid.h"
#include "commands/groups.h"
#include "commands/identity.h"
#include "commands/navigation.h"
#include "commands/room_actions.h"
#include "commands/triggers.h"
#include "control/failures.h"
#include "control/framing_in.h"
#include "control/framing_out.h"
#include "control/lifecycle.h"
#include "control/state.h"
#include "records/entity.h"
#include "records/query.h"

namespace parleybot {

// Joins the public control to its parts: the constructor builds one State and registers its
// listener with the socket, and later calls reach the session through s() and io(). Those two
// check the thread and refresh the handlers' class before a command runs. Records and most codec
// methods work on their arguments alone and skip both steps. Exceptions from commands pass to the
// caller, while the connect and close callbacks run inside reportingFailures. The socket must
// outlive the control, because the destructor clears its listener.
ParleyBot::ParleyBot(Socket& socket, Host& host, EventSink* events, Settings settings)
    : state_(std::make_unique<detail::State>(socket, host, events, std::move(settings))) {
    // The state must exist before its listener's address is given out. The socket has a single
    // listener slot, so a second control on the same socket would take over the first one's
    // callbacks.
    socket.listener_ = &state_->listener;
}

// No thread check: a Runner may be destroyed on another thread.
ParleyBot::~ParleyBot() { state_->io.socket.listener_ = nullptr; }

// Goes straight to the gate, without the thread check and handler refresh that s() and io() make.
void ParleyBot::setEvents(EventSink* events, EventInterest heard) {
    state_->gate.setSink(events, heard);
}
// handlerClass is held to be the class of the handlers at this moment; followHandlers looks at it
// again on later entries.
void ParleyBot::setHandlers(ParleyBotEvents* handlers, const std::type_info& handlerClass,
                            EventInterest classHeard) {
    state_->gate.setHandlers(handlers, handlerClass, classHeard);
}
// The reference points into state_, so it is valid only as long as the control lives.
const Settings& ParleyBot::settings() const { return state_->settings; }
// Every published method enters here: the handlers' class is looked at anew.
detail::Session& ParleyBot::s(const char* entry) const {
    // The thread check comes first, ahead of any touch of the gate or the session. This method is
    // const yet returns a mutable session, since constness stops at the state_ pointer; that lets
    // the const property reads use it.
    state_->threads.check(entry);
    state_->gate.followHandlers();
    return state_->session;
}
// Repeats the steps of s() on purpose of use alone: C++ leaves the order of s() and io() within
// one argument list open, and either may run first with the same effect.
const detail::Io& ParleyBot::io(const char* entry) const {
    state_->threads.check(entry);
    state_->gate.followHandlers();
    return state_->io;
}

// --- web account service ---
void ParleyBot::accountRetrievePassy(Text u, Text p) {
    account::accountRetrievePassy(s(), io(), u, p);
}
void ParleyBot::accountSignup(Text u, Text p) { account::accountSignup(s(), io(), u, p); }
void ParleyBot::accountchangePassword(Text u, Text p, Text n) {
    account::accountchangePassword(s(), io(), u, p, n);
}

// --- records ---
LocatedUser ParleyBot::Getquery(std::string& vpstuff) { return records::Getquery(vpstuff); }
// An empty optional is a possible result, distinct from an empty string, so callers test it before
// reading the value.
std::optional<std::string> ParleyBot::grpReturnParam(Text Params, std::int16_t Paramnum) {
    return records::grpReturnParam(Params, Paramnum);
}
// usrList is a non-const reference, so the records function can alter the caller's string; pass a
// copy if the original is still needed.
Entity ParleyBot::Getuser(std::string& usrList) { return records::Getuser(usrList); }
std::string ParleyBot::BuildUser(const Entity& User) { return records::BuildUser(User); }

// --- identity, avatars, search ---
void ParleyBot::infoRequestAV(Text sidTo) { commands::infoRequestAV(s().chat, io(), sidTo); }
void ParleyBot::idSetParam(Text sidFrom, Text Params) {
    commands::idSetParam(s().chat, io(), sidFrom, Params);
}
void ParleyBot::idLoadAV(Text filePath, Text AVnumber) {
    // Passes two parts of the same session, the chat and the profile. The repeated s() call only
    // repeats the entry checks.
    commands::idLoadAV(s().chat, s().profile, io(), filePath, AVnumber);
}
void ParleyBot::idRequestAV(std::int16_t sidTo, std::int16_t AVnumber) {
    commands::idRequestAV(s().chat, io(), sidTo, AVnumber);
}
void ParleyBot::idRequestAV(Text sidTo, std::int16_t AVnumber) {
    commands::idRequestAV(s().chat, io(), sidTo, AVnumber);
}
void ParleyBot::idSearchforuser(Text searchText, bool exactmatch, bool caseSensitive) {
    commands::idSearchforuser(s().chat, io(), searchText, exactmatch, caseSensitive);
}
// The letters stand in the order gender, hobbies, occupation, quote, which is also their order in
// the reply block. All are Text, so the compiler won't catch a swap.
void ParleyBot::idReplyToMoreinfo(Text sidTo, Text g, Text h, Text o, Text q) {
    commands::idReplyToMoreinfo(s().chat, io(), sidTo, g, h, o, q);
}
// The profile is updated along with the send, so a later login uses the new identity.
void ParleyBot::idSetID(Text name, Text Location, Text Email) {
    commands::idSetID(s().chat, s().profile, io(), name, Location, Email);
}

// --- triggers, messages, buddy list ---
void ParleyBot::palSubmitUserList(std::int32_t usernum, Text users) {
    commands::palSubmitUserList(s().chat, io(), usernum, users);
}
void ParleyBot::trgAlert(Text sidTo) { commands::trgAlert(s().chat, io(), sidTo); }
// Returns after both the send and the grpHookStart event, so a handler may already have run by
// then.
void ParleyBot::trgHook(Text sidTo, Text HookName, std::int16_t HookSize, Text sidFrom) {
    commands::trgHook(s().chat, io(), sidTo, HookName, HookSize, sidFrom);
}
void ParleyBot::trgRequestmoreinfo(Text sidTo) {
    commands::trgRequestmoreinfo(s().chat, io(), sidTo);
}
// A non-empty Customcode replaces the gesture block, but the gesture is still built first, and one
// longer than 65535 bytes throws even then.
void ParleyBot::trgIM(Text sidTo, Text Message, Text Gesture, Text Customcode) {
    commands::trgIM(s().chat, io(), sidTo, Message, Gesture, Customcode);
}

// --- groups, games, tours, conferences ---
void ParleyBot::grpConference(Text uid, Text name, Text confBotID) {
    commands::grpConference(s().chat, io(), uid, name, confBotID);
}
void ParleyBot::grpConferenceRequest(Text sidFrom, Text sidTo, Text confBotID) {
    commands::grpConferenceRequest(s().chat, io(), sidFrom, sidTo, confBotID);
}
void ParleyBot::grpEject(Text sidTo, Text xyPos, std::string& sidFrom) {
    commands::grpEject(s().chat, io(), sidTo, xyPos, sidFrom);
}
// The commands function needs a string to bind its reference to, so an empty local one serves as
// sidFrom, and anything written to it is dropped on return.
void ParleyBot::grpEject(Text sidTo, Text xyPos) {
    std::string sidFrom;
    commands::grpEject(s().chat, io(), sidTo, xyPos, sidFrom);
}
void ParleyBot::grpSpawn(Text groupName, std::int32_t groupAmount, Text groupPicture,
                         Text groupParams, Text groupBehaviour, std::int16_t gameLeft,
                         std::int16_t gameTop, Text CustomXY, Text guestSIDS, Text sidTo) {
    commands::grpSpawn(s().chat, io(), groupName, groupAmount, groupPicture, groupParams,
                       groupBehaviour, gameLeft, gameTop, CustomXY, guestSIDS, sidTo);
}
void ParleyBot::grpGame(Text gameName, Text gameWidth, Text gameHeight, Text gameActiveX,
                        Text gameURL, Text gameDescription, std::int32_t gameAmount,
                        Text AVslots, Text gamePicture, Text customParams,
                        Text customBehaviour, Text guestSIDS, std::int16_t gameLeft,
                        std::int16_t gameTop, Text sidTo) {
    commands::grpGame(s().chat, io(), gameName, gameWidth, gameHeight, gameActiveX, gameURL,
                      gameDescription, gameAmount, AVslots, gamePicture, customParams,
                      customBehaviour, guestSIDS, gameLeft, gameTop, sidTo);
}
void ParleyBot::grpJoin(Text groupSid, std::int32_t Position, Text sidFrom) {
    commands::grpJoin(s().chat, io(), groupSid, Position, sidFrom);
}
void ParleyBot::grpTour(Text tourName, std::int16_t tourSize, Text tourPicture,
                        std::int16_t tourLeft, std::int16_t tourTop) {
    commands::grpTour(s().chat, io(), tourName, tourSize, tourPicture, tourLeft, tourTop);
}
void ParleyBot::grpPosition(Text groupSid, std::int16_t position, Text sidFrom) {
    commands::grpPosition(s().chat, io(), groupSid, position, sidFrom);
}

// --- room actions and navigation ---
void ParleyBot::actBubble(std::int16_t status, Text sidFrom, Text sidTo) {
    // Only the status values -1 and 0 send a command; any other returns without sending.
    commands::actBubble(s().chat, io(), status, sidFrom, sidTo);
}
// x and y of 0 mean the bot's stored position. With botX 120 and botY 80, a call with 0 and 50
// goes out at 120, 50.
void ParleyBot::actEnterRoom(Text sidFrom, std::int16_t x, std::int16_t y, Text OtherXY) {
    commands::actEnterRoom(s().chat, io(), sidFrom, x, y, OtherXY);
}
void ParleyBot::actCloak(Text sidFrom) { commands::actCloak(s().chat, io(), sidFrom); }
void ParleyBot::actGhost(Text sidFrom) { commands::actGhost(s().chat, io(), sidFrom); }
void ParleyBot::actExitRoom(Text sidFrom) { commands::actExitRoom(s().chat, io(), sidFrom); }
// An empty sidTo addresses the room's corridor SID. A non-empty Customgesturecode takes the place
// of the gesture.
void ParleyBot::actTalk(Text Msg, Text Gest, Text sidTo, Text Customgesturecode) {
    commands::actTalk(s().chat, io(), Msg, Gest, sidTo, Customgesturecode);
}
void ParleyBot::rmRequestSIDinfo(Text sidTo) { commands::rmRequestSIDinfo(s().chat, io(), sidTo); }
// Throws Overflow once the room counter stands at 32767: the bot's own move fails before it is
// sent, another participant's after.
void ParleyBot::rmgotoURL(Text URL, std::int16_t roomNum, bool Enterroom, std::int16_t x,
                          std::int16_t y, bool Privateroom, Text PrivateName, Text CustomXY,
                          Text sidFrom) {
    commands::rmgotoURL(s().chat, io(), URL, roomNum, Enterroom, x, y, Privateroom, PrivateName,
                        CustomXY, sidFrom);
}
void ParleyBot::rmsetName(Text roomURL, Text roomName) {
    commands::rmsetName(s().chat, io(), roomURL, roomName);
}

// --- codecs ---
std::string ParleyBot::vpString(std::int16_t stringlen, Text Txt, bool dropifEmpty) {
    return codec::vpString(stringlen, Txt, dropifEmpty);
}
// Unlike the other codec methods this one needs the host, so it goes through io() and its thread
// check.
std::string ParleyBot::AsctoHex(Text St) { return codec::AsctoHex(St, &io().host); }
std::int32_t ParleyBot::base10(Text str) { return codec::base10(str); }
// Like its neighbours it uses no session state, so it gives the same access before, during and
// after a connection.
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
    // Five of these texts in a row are credentials and identity fields of the same type, so keep
    // this order in step with control::Connect.
    control::Connect(s(), io(), address, port, userName, userPassword, userEncryptedPassword,
                     id_Name, id_Location, id_Email, Vers, AV, UserType, guest);
}
// Unpacks the options into the same control::Connect call as the positional overload, so both
// forms share one path.
void ParleyBot::Connect(const ConnectOptions& o) {
    // The empty braces fill the Vers position, because the options carry no version; o.passy goes
    // in as the encrypted password.
    control::Connect(s(), io(), o.address, o.port, o.userName, o.password, o.passy, o.idName,
                     o.idLocation, o.idEmail, {}, o.avatarFile, o.userType, o.guest);
}
void ParleyBot::Disconnect() { control::Disconnect(s(), io()); }
// Takes only the chat part of the session, where Connect and Disconnect take all of it.
void ParleyBot::Sendcommand(Text Strn) { control::Sendcommand(s().chat, io(), Strn); }

// --- property reads ---
std::string ParleyBot::status() const { return s().statusText; }
bool ParleyBot::Connected() const { return s().chat.isConnected; }
// The SID is held as a sidNo and turned into text on each read, so the result is a copy that later
// session changes don't affect. The other SID reads work the same way.
std::string ParleyBot::sidMine() const { return codec::sidText(s().chat.sidMine); }
std::string ParleyBot::RoomSidout() const { return codec::sidText(s().chat.RoomSidout); }
std::int16_t ParleyBot::botRoomCount() const { return s().chat.botRoomCount; }
std::string ParleyBot::RoomSidin() const { return codec::sidText(s().chat.RoomSidin); }
std::string ParleyBot::sidConference() const { return codec::sidText(s().chat.sidConference); }
std::string ParleyBot::RoomSidcorridor() const { return codec::sidText(s().chat.RoomSidcorridor); }
std::string ParleyBot::sidGroup() const { return codec::sidText(s().chat.sidGroup); }

// --- socket callbacks: a failure ends this one callback and goes to the host ---
namespace detail {
// Callbacks hold the session and Io directly and don't pass through s() or io(), so they refresh
// the handlers' class themselves before any event can be raised.
void SocketEvents::onSocketConnect() {
    io_.gate.followHandlers();
    control::reportingFailures(io_, "socket connect", [&] { control::onSocketConnect(s_, io_); });
}
// The refresh comes before the bytes are processed, so events raised for them meet the current
// handler class.
void SocketEvents::onSocketData(std::string_view bytes) {
    io_.gate.followHandlers();
    control::onSocketData(s_, io_, bytes);
}
// Follows the same order as the connect callback: refresh first, then the work inside
// reportingFailures, with its own label for the report.
void SocketEvents::onSocketClosed() {
    io_.gate.followHandlers();
    control::reportingFailures(io_, "socket close", [&] { control::onSocketClosed(s_, io_); });
}
}  // namespace detail

// --- appearance ---
void ParleyBot::paint() {
    // The box is reset before the paint event is raised. A size set by resize() from a paint
    // handler therefore survives, while a reset afterwards would wipe it.
    state_->box = detail::PaintBox{};
    (void)io().gate.paint();
}
// Stores the size for width() and height() and raises no event. A twip is 1/1440 inch, so 2880 by
// 1440 means two inches by one.
void ParleyBot::resize(int widthTwips, int heightTwips) {
    state_->threads.check(__func__);
    state_->box = {widthTwips, heightTwips};
}
// Checks the thread but skips the handler refresh, since reading a stored number raises no event.
// After paint() it returns the PaintBox default until resize() is called.
int ParleyBot::width() const {
    state_->threads.check(__func__);
    return state_->box.widthTwips;
}
int ParleyBot::height() const {
    state_->threads.check(__func__);
    return state_->box.heightTwips;
}


}  // namespace parleybot
