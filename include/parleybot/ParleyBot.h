// ParleyBot: one automated chat participant. A host creates it over a Socket
// and a Host, optionally gives it an event sink, and drives it through the
// published methods below (names and argument order as published; optional
// arguments are default arguments; in/out arguments are references).
//
// Byte strings are std::string (one char = one byte); read-only inputs are
// std::string_view. Integer = int16_t, Long = int32_t. Methods throw
// InvalidArgument or Overflow (errors.h) where a value does not fit.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "parleybot/connect_options.h"
#include "parleybot/errors.h"
#include "parleybot/events.h"
#include "parleybot/guest_names.h"
#include "parleybot/host.h"
#include "parleybot/records.h"
#include "parleybot/settings.h"
#include "parleybot/socket.h"

namespace parleybot {

namespace detail {
struct State;
struct Session;
struct Io;
struct StateAccess;
}

// The control attaches itself to its socket (socket.h) and hears it through
// an internal listener: the socket pushes what it receives.
class ParleyBot {
public:
    using Text = std::string_view;

    // events: the sink that hears every event (a ParleyBotEvents, or any
    // EventSink of event.h); nullptr silences them.
    ParleyBot(Socket& socket, Host& host, EventSink* events = nullptr, Settings settings = {});
    // A ParleyBotEvents of the program's own class hears the events whose
    // methods that class overrides (interestOf, events.h): the control builds
    // no other, while the object is of that class itself. Nothing a handler
    // can see changes.
    template <std::derived_from<ParleyBotEvents> Handlers>
    ParleyBot(Socket& socket, Host& host, Handlers* events, Settings settings = {})
        : ParleyBot(socket, host, nullptr, std::move(settings)) {
        setEvents(events);
    }
    ~ParleyBot();
    ParleyBot(const ParleyBot&) = delete;
    ParleyBot& operator=(const ParleyBot&) = delete;

    // The sink that hears every event; nullptr silences them.
    void setEvents(EventSink* events) { setEvents(events, EventInterest::all()); }
    // A sink that hears only the events of `heard`.
    void setEvents(EventSink* events, EventInterest heard);
    template <std::derived_from<ParleyBotEvents> Handlers>
    void setEvents(Handlers* events) {
        if (events != nullptr && hearsThroughNamedMethods<Handlers>()) {
            setHandlers(events, typeid(Handlers), interestOf<Handlers>());
        } else {
            setEvents(static_cast<EventSink*>(events));
        }
    }
    [[nodiscard]] const Settings& settings() const;

    // --- web account service ---
    void accountRetrievePassy(Text userName, Text Password);
    void accountSignup(Text userName, Text Password);
    void accountchangePassword(Text userName, Text Password, Text NewPassword);

    // --- records ---
    [[nodiscard]] LocatedUser Getquery(std::string& vpstuff);
    // The value of the first parameter numbered Paramnum, or nullopt (the
    // empty variant) when there is none.
    [[nodiscard]] std::optional<std::string> grpReturnParam(Text Params, std::int16_t Paramnum);
    [[nodiscard]] Entity Getuser(std::string& usrList);
    [[nodiscard]] std::string BuildUser(const Entity& User);

    // --- identity, avatars, search ---
    void infoRequestAV(Text sidTo);
    void idSetParam(Text sidFrom, Text Params);
    void idLoadAV(Text filePath, Text AVnumber = {});
    void idRequestAV(std::int16_t sidTo, std::int16_t AVnumber);
    void idRequestAV(Text sidTo, std::int16_t AVnumber);
    void idSearchforuser(Text searchText, bool exactmatch, bool caseSensitive);
    void idReplyToMoreinfo(Text sidTo, Text idGender, Text idHobbies, Text idOccupation,
                           Text idQuote);
    void idSetID(Text name, Text Location, Text Email);

    // --- triggers, messages, buddy list ---
    void palSubmitUserList(std::int32_t usernum, Text users);
    void trgAlert(Text sidTo);
    void trgHook(Text sidTo, Text HookName, std::int16_t HookSize = 0, Text sidFrom = {});
    void trgRequestmoreinfo(Text sidTo);
    void trgIM(Text sidTo, Text Message, Text Gesture, Text Customcode = {});

    // --- groups, games, tours, conferences ---
    void grpConference(Text ConferenceUID, Text NameOfConference, Text confBotID);
    void grpConferenceRequest(Text sidFrom, Text sidTo, Text confBotID);
    void grpEject(Text sidTo, Text xyPos, std::string& sidFrom);
    void grpEject(Text sidTo, Text xyPos = {});
    void grpSpawn(Text groupName, std::int32_t groupAmount, Text groupPicture, Text groupParams,
                  Text groupBehaviour, std::int16_t gameLeft = 0, std::int16_t gameTop = 0,
                  Text CustomXY = {}, Text guestSIDS = {}, Text sidTo = {});
    void grpGame(Text gameName, Text gameWidth, Text gameHeight, Text gameActiveX, Text gameURL,
                 Text gameDescription, std::int32_t gameAmount, Text AVslots, Text gamePicture,
                 Text customParams = {}, Text customBehaviour = {}, Text guestSIDS = {},
                 std::int16_t gameLeft = 0, std::int16_t gameTop = 0, Text sidTo = {});
    void grpJoin(Text groupSid, std::int32_t Position, Text sidFrom = {});
    void grpTour(Text tourName, std::int16_t tourSize, Text tourPicture = {},
                 std::int16_t tourLeft = 0, std::int16_t tourTop = 0);
    void grpPosition(Text groupSid, std::int16_t grpPosition, Text sidFrom = {});

    // --- room actions and navigation ---
    // status: -1 on, 0 off, any other value sends nothing.
    void actBubble(std::int16_t status, Text sidFrom = {}, Text sidTo = {});
    void actEnterRoom(Text sidFrom = {}, std::int16_t x = 0, std::int16_t y = 0,
                      Text OtherXY = {});
    void actCloak(Text sidFrom = {});
    void actGhost(Text sidFrom = {});
    void actExitRoom(Text sidFrom = {});
    void actTalk(Text Msg, Text Gest, Text sidTo = {}, Text Customgesturecode = {});
    void rmRequestSIDinfo(Text sidTo = {});
    void rmgotoURL(Text URL, std::int16_t roomNum, bool Enterroom, std::int16_t x = 0,
                   std::int16_t y = 0, bool Privateroom = false, Text PrivateName = {},
                   Text CustomXY = {}, Text sidFrom = {});
    void rmsetName(Text roomURL, Text roomName);

    // --- codecs ---
    [[nodiscard]] std::string vpString(std::int16_t stringlen, Text Txt, bool dropifEmpty = false);
    [[nodiscard]] std::string AsctoHex(Text St);
    [[nodiscard]] std::int32_t base10(Text str);
    [[nodiscard]] std::string Base256(std::int32_t nm);
    [[nodiscard]] std::string Base256Char(std::int32_t nm, std::int16_t Part);
    [[nodiscard]] std::string Base256256(std::int32_t nm);
    [[nodiscard]] std::string sidText(const sidNo& theSidNo);
    [[nodiscard]] sidNo sidSet(Text theSidNo);
    [[nodiscard]] std::string Vpdata(Text St);
    [[nodiscard]] std::string hextobyte(Text St);

    // --- connection ---
    void Connect(Text address, std::uint16_t port, Text userName, Text userPassword,
                 Text userEncryptedPassword, Text id_Name = {}, Text id_Location = {},
                 Text id_Email = {}, Text Vers = {}, Text AV = {}, std::int16_t UserType = 0,
                 bool guest = false);
    // The same with named fields (connect_options.h).
    void Connect(const ConnectOptions& options);
    void Disconnect();
    void Sendcommand(Text Strn);

    // --- property reads ---
    [[nodiscard]] std::string status() const;
    [[nodiscard]] bool Connected() const;
    [[nodiscard]] std::string sidMine() const;
    [[nodiscard]] std::string RoomSidout() const;
    [[nodiscard]] std::int16_t botRoomCount() const;
    [[nodiscard]] std::string RoomSidin() const;
    [[nodiscard]] std::string sidConference() const;
    [[nodiscard]] std::string RoomSidcorridor() const;
    [[nodiscard]] std::string sidGroup() const;

    // --- appearance: a fixed 855 x 285 twips box ---
    void paint();
    void resize(int widthTwips, int heightTwips);
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;

private:
    friend struct detail::StateAccess;  // the library's own tests (control/state.h)

    // Handlers whose methods the control calls itself for the events of
    // `classHeard`, without an Event built for onEvent, while the object is
    // of `handlerClass` itself (an object of a class derived from it further,
    // or one still being built as one, hears every event).
    void setHandlers(ParleyBotEvents* handlers, const std::type_info& handlerClass,
                     EventInterest classHeard);

    // What every forward hands to its wing, once the calling thread is
    // found to be the control's (checking builds: control/thread_check.h).
    // `entry` names the published method that called (a builtin both g++
    // and clang have; clang 14 with libstdc++ has no std::source_location).
    detail::Session& s(const char* entry = __builtin_FUNCTION()) const;
    const detail::Io& io(const char* entry = __builtin_FUNCTION()) const;

    std::unique_ptr<detail::State> state_;
};

}  // namespace parleybot
