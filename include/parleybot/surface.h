// The published surface of the control, written down once: every method and
// property read in interface order, and every event with its dispatch id.
// Everything that repeats the surface is generated from these two lists: the
// event sink and its dispatch ids (events.h), GenericEvents and the named
// event arguments (event_values.h), the member pointers that tie each row to
// ParleyBot (surface_members.h), the descriptor arrays below (for `describe`,
// the Python binding and the API reference) and the JSON-lines dispatch of
// the parleybot program.
//
// Adding an event or a method argument means editing a row here and the code
// that implements it; the compiler then points at whatever no longer agrees.
//
// The lists are X-macros. A user defines the row macros it needs and passes
// them in; each row carries its arguments as parenthesised tuples, which
// PARLEYBOT_SURFACE_EACH(F, ...) hands one by one to a macro F:
//
//   PARLEYBOT_MEMBERS(METHOD, PROPERTY)
//     METHOD(name, Result, "what it does", (arg tuple), (arg tuple), ...)
//     PROPERTY(name, Type, "what it reads")
//     arg tuple: (name, Type, Direction, Default, "what the argument means")
//   PARLEYBOT_EVENTS(EVENT)
//     EVENT(dispid, name, "when it is raised", (param tuple), ...)
//     param tuple: (name, Type, "what the parameter carries")
//
// Type is one of the Type enumerators below. Direction is In (by value),
// InOut (by reference; the call may change it, so C++ takes std::string& and
// the host protocol echoes it in "out") or Ref (published by reference, never
// changed; C++ takes a view or a const reference). Default is Req (the
// argument must be given) or Opt(value): optional, and an omitted argument
// takes that value, which is also the C++ default argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parleybot/records.h"

// clang-format off
#define PARLEYBOT_MEMBERS(METHOD, PROPERTY)                                                     \
    METHOD(accountRetrievePassy, Void,                                                              \
        "Fetches the passy (the encrypted password) of an account from the registration web "       \
        "server and reports it with AccountPassword.",                                               \
        (userName, Text, In, Req, "the account name"),                                            \
        (Password, Text, In, Req, "the account's plain password"))                               \
    METHOD(accountSignup, Void,                                                                     \
        "Signs a new account up on the registration web server; success raises accountSignedUp.",   \
        (userName, Text, In, Req, "the name of the new account"),                                 \
        (Password, Text, In, Req, "the password of the new account"))                            \
    METHOD(accountchangePassword, Void,                                                             \
        "Changes an account's password: logs in to the registration web server, then sends the "    \
        "change to the members web server.",                                                        \
        (userName, Text, In, Req, "the account name"),                                            \
        (Password, Text, In, Req, "the current password"),                                        \
        (NewPassword, Text, In, Req, "the password to set"))                                     \
    METHOD(Getquery, LocatedUser,                                                                   \
        "Decodes the search entry at the front of vpstuff and removes its bytes from it.",          \
        (vpstuff, Text, InOut, Req,                                                              \
            "encoded search entries; on return, the bytes after the decoded entry"))                \
    METHOD(grpReturnParam, OptionalText,                                                            \
        "Gives the value of the first entry of a parameter block whose reference number is "        \
        "Paramnum, or the empty variant (null) when no entry has it.",                              \
        (Params, Text, In, Req, "a parameter block: a 16-bit count, then the entries"),           \
        (Paramnum, Integer, In, Req, "the reference number looked for"))                         \
    METHOD(infoRequestAV, Void,                                                                     \
        "Asks the server for a participant's information picture, which arrives as infoAVLoaded.",  \
        (sidTo, Text, In, Req, "the participant's SID text"))                                    \
    METHOD(palSubmitUserList, Void,                                                                 \
        "Submits the bot's buddy list to the server.",                                              \
        (usernum, Long, In, Req, "the number of entries in users"),                               \
        (users, Text, In, Req, "the list in the form the server expects, sent unchanged"))       \
    METHOD(vpString, Text,                                                                          \
        "Puts the length of Txt in front of it, in one byte (stringlen 1) or two bytes "            \
        "big-endian (stringlen 2); any other stringlen gives an empty result.",                     \
        (stringlen, Integer, In, Req, "the width of the length: 1 or 2 bytes"),                   \
        (Txt, Text, In, Req, "the text"),                                                         \
        (dropifEmpty, Boolean, In, Opt(false),                                                   \
            "true: an empty Txt gives an empty result instead of a zero length"))                   \
    METHOD(grpConference, Void,                                                                     \
        "Opens a conference with the given identifier and name.",                                   \
        (ConferenceUID, Text, Ref, Req, "the conference's identifier, sent as it is"),            \
        (NameOfConference, Text, Ref, Req, "the conference's name"),                              \
        (confBotID, Text, Ref, Req, "decimal byte notation appended at the end of the command")) \
    METHOD(grpConferenceRequest, Void,                                                              \
        "Invites a participant to a conference: the conference command, then an instant message "   \
        "of kind 4.",                                                                               \
        (sidFrom, Text, In, Req, "the conference's SID text; empty: sidConference"),              \
        (sidTo, Text, In, Req, "the invited participant's SID text"),                             \
        (confBotID, Text, Ref, Req, "decimal byte notation appended to the conference command")) \
    METHOD(grpEject, Void,                                                                          \
        "Ejects a participant from a group.",                                                       \
        (sidTo, Text, In, Req, "the ejected participant's SID text"),                             \
        (xyPos, Text, In, Opt(""), "a position in decimal byte notation; empty: \"0\" (none)"),   \
        (sidFrom, Text, InOut, Opt(""),                                                          \
            "the group's SID text; empty: sidGroup, which is written back"))                        \
    METHOD(grpSpawn, Void,                                                                          \
        "Starts a group in the room: the spawn command with a name, a picture, parameters, "        \
        "a behaviour, guests and a position.",                                                      \
        (groupName, Text, In, Req, "the group's name"),                                           \
        (groupAmount, Long, In, Req, "the group's amount, 0 to 65535"),                           \
        (groupPicture, Text, In, Req, "the path of a picture file; empty or missing: no picture"), \
        (groupParams, Text, In, Req, "a parameter block, sent unchanged; empty: an empty block"), \
        (groupBehaviour, Text, In, Req,                                                          \
            "the behaviour in decimal byte notation; empty: \"0 5 2 6\""),                           \
        (gameLeft, Integer, In, Opt(0), "the left position; 0 while gameTop is 0: botX"),         \
        (gameTop, Integer, In, Opt(0), "the top position; 0: botY"),                              \
        (CustomXY, Text, In, Opt(""),                                                            \
            "a position in decimal byte notation, in place of gameLeft and gameTop"),                \
        (guestSIDS, Text, In, Opt(""), "the guests in decimal byte notation; empty: \"0\""),      \
        (sidTo, Text, In, Opt(""), "the target's SID text; empty: RoomSidout"))                  \
    METHOD(idSetParam, Void,                                                                        \
        "Announces a parameter string for a participant in the room.",                              \
        (sidFrom, Text, In, Req, "the participant's SID text; empty: sidMine"),                   \
        (Params, Text, In, Req, "the parameter string, sent unchanged"))                         \
    METHOD(actBubble, Void,                                                                         \
        "Turns a participant's bubble on (status -1) or off (status 0); any other status sends "    \
        "nothing.",                                                                                 \
        (status, Tristate, In, Req, "-1 (true): on; 0 (false): off; any other value: nothing"),   \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"),               \
        (sidTo, Text, In, Opt(""), "the SID text the bubble is shown to; empty: RoomSidout"))    \
    METHOD(Getuser, Entity,                                                                         \
        "Decodes the room occupant at the front of usrList and removes its bytes from it.",         \
        (usrList, Text, InOut, Req,                                                              \
            "encoded occupants; on return, the bytes after the decoded one"))                       \
    METHOD(BuildUser, Text,                                                                         \
        "Encodes an occupant record: the inverse of Getuser.",                                      \
        (User, Entity, Ref, Req, "the record to encode"))                                        \
    METHOD(actEnterRoom, Void,                                                                      \
        "Moves a participant into the current room at a position; the bot acting for itself also "  \
        "leaves its group (grpHookEnd).",                                                           \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"),               \
        (x, Integer, In, Opt(0), "the x position; 0: botX"),                                      \
        (y, Integer, In, Opt(0), "the y position; 0: botY"),                                      \
        (OtherXY, Text, In, Opt(""), "a position block in decimal byte notation, in place of x " \
            "and y"))                                                                               \
    METHOD(actCloak, Void,                                                                          \
        "Cloaks a participant: the move addressed to RoomSidout without a position.",               \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"))              \
    METHOD(actGhost, Void,                                                                          \
        "Ghosts a participant: actExitRoom followed by actCloak.",                                  \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"))              \
    METHOD(actExitRoom, Void,                                                                       \
        "Moves a participant out of the room: the move addressed to RoomSidin without a position.", \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"))              \
    METHOD(actTalk, Void,                                                                           \
        "Says a message in the room, with a gesture; the speaker is always the bot.",               \
        (Msg, Text, In, Req, "the message"),                                                      \
        (Gest, Text, In, Req, "the gesture; empty: none"),                                        \
        (sidTo, Text, In, Opt(""), "the SID text the talk is addressed to; empty: "              \
            "RoomSidcorridor"),                                                                      \
        (Customgesturecode, Text, In, Opt(""), "raw bytes sent in place of the gesture block"))  \
    METHOD(AsctoHex, Text,                                                                          \
        "Renders bytes as decimal byte notation, each number with its leading space.",              \
        (St, Text, In, Req, "the bytes"))                                                        \
    METHOD(base10, Long,                                                                            \
        "Reads up to three bytes, big-endian, as a number.",                                        \
        (str, Text, In, Req, "the bytes; empty gives 0"))                                        \
    METHOD(Base256, Text,                                                                           \
        "Renders a number as two-byte notation: the high and the low byte, each with its "          \
        "leading space.",                                                                           \
        (nm, Long, In, Req, "the number"))                                                       \
    METHOD(Base256Char, Text,                                                                       \
        "Gives one byte of the three-byte big-endian form of a number, or an empty result.",        \
        (nm, Long, In, Req, "the number"),                                                        \
        (Part, Integer, In, Req, "which byte: 0 high, 1 middle, 2 low"))                         \
    METHOD(Base256256, Text,                                                                        \
        "Renders a number as three-byte notation: high, middle and low byte, each with its "        \
        "leading space.",                                                                           \
        (nm, Long, In, Req, "the number"))                                                       \
    METHOD(Disconnect, Void,                                                                        \
        "Closes the socket: Connected becomes false and the status \"Socket Closed\".")           \
    METHOD(grpGame, Void,                                                                           \
        "Starts a game in the room: the spawn command of kind 2 with the game parameter block.",    \
        (gameName, Text, In, Req, "the game's name; empty: the default name"),                    \
        (gameWidth, Text, In, Req, "the width, as text; empty: \"48\""),                          \
        (gameHeight, Text, In, Req, "the height, as text; empty: \"64\""),                        \
        (gameActiveX, Text, In, Req, "the game's component name (parameter 1)"),                  \
        (gameURL, Text, In, Req, "the game's web address; empty: the default game address"),      \
        (gameDescription, Text, In, Req, "the description; empty: the default description"),      \
        (gameAmount, Long, In, Req, "the game's amount, 0 to 65535; 0: 1"),                       \
        (AVslots, Text, In, Req, "the avatar slots (parameter 3), at most 255 bytes"),            \
        (gamePicture, Text, In, Req, "the path of a picture file; empty or missing: no picture"), \
        (customParams, Text, In, Opt(""), "a parameter block sent in place of the game's own"),   \
        (customBehaviour, Text, In, Opt(""),                                                     \
            "the behaviour in decimal byte notation; empty: \"0 5 2 6\""),                           \
        (guestSIDS, Text, In, Opt(""), "the guests' SIDs in decimal byte notation; the count "   \
            "is put in front"),                                                                      \
        (gameLeft, Integer, In, Opt(0), "the left position; 0: botX"),                            \
        (gameTop, Integer, In, Opt(0), "the top position; 0: botY"),                              \
        (sidTo, Text, In, Opt(""), "the target's SID text; empty: RoomSidout"))                  \
    METHOD(grpJoin, Void,                                                                           \
        "Moves a participant into a group at a position.",                                          \
        (groupSid, Text, In, Req, "the group's SID text"),                                        \
        (Position, Long, In, Req, "the position in the group"),                                   \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"))              \
    METHOD(grpTour, Void,                                                                           \
        "Starts a tour: grpSpawn with the tour behaviour \"0 5 2 1\" and no parameters.",           \
        (tourName, Text, In, Req, "the tour's name"),                                             \
        (tourSize, Integer, In, Req, "the tour's size (the group amount)"),                       \
        (tourPicture, Text, In, Opt(""), "the path of a picture file; empty: no picture"),        \
        (tourLeft, Integer, In, Opt(0), "the left position; 0: botX"),                            \
        (tourTop, Integer, In, Opt(0), "the top position; 0: botY"))                             \
    METHOD(grpPosition, Void,                                                                       \
        "Moves a participant to a position in a group (the command of grpJoin).",                   \
        (groupSid, Text, In, Req, "the group's SID text"),                                        \
        (grpPosition, Integer, In, Req, "the position in the group"),                             \
        (sidFrom, Text, In, Opt(""), "the participant's SID text; empty: sidMine"))              \
    METHOD(idLoadAV, Void,                                                                          \
        "Loads an avatar picture and, while logged in, makes it the bot's and uploads it; a "       \
        "missing file is reported in a message box.",                                               \
        (filePath, Text, In, Req, "a file path, \"gif:\" followed by the picture's bytes, or "   \
            "\"internal\" (an empty picture)"),                                                      \
        (AVnumber, Text, Ref, Opt(""), "published, not used"))                                   \
    METHOD(idRequestAV, Void,                                                                       \
        "Asks a participant for one of its avatar pictures, which arrives as idAVloaded.",          \
        (sidTo, IntegerOrSid, In, Req,                                                           \
            "the participant: an Integer, sent as the SID 0 0 high low, or a SID text"),             \
        (AVnumber, Integer, In, Req, "the number of the picture"))                               \
    METHOD(idSearchforuser, Void,                                                                   \
        "Searches the service's users by text; the results arrive as idFounduser.",                 \
        (searchText, Text, In, Req, "the text searched for"),                                     \
        (exactmatch, Boolean, In, Req, "true: exact matches only"),                               \
        (caseSensitive, Boolean, In, Req, "true: letter case matters"))                          \
    METHOD(idReplyToMoreinfo, Void,                                                                 \
        "Answers a participant's request for more information (idMoreinforequest) with the "        \
        "bot's details.",                                                                           \
        (sidTo, Text, In, Req, "the asking participant's SID text"),                              \
        (idGender, Text, In, Req, "the gender text"),                                             \
        (idHobbies, Text, In, Req, "the hobbies text"),                                           \
        (idOccupation, Text, In, Req, "the occupation text"),                                     \
        (idQuote, Text, In, Req, "the quote text"))                                              \
    METHOD(idSetID, Void,                                                                           \
        "Sets the bot's identity and announces it in the room; a later login sends it too.",        \
        (name, Text, In, Req, "the identity name"),                                               \
        (Location, Text, In, Req, "the location"),                                                \
        (Email, Text, In, Req, "the e-mail text"))                                               \
    METHOD(rmRequestSIDinfo, Void,                                                                  \
        "Asks the server for the information on a SID, which arrives as idsIDInfoReturn.",          \
        (sidTo, Text, In, Opt(""), "the SID text asked about; empty: RoomSidin"))                \
    METHOD(rmgotoURL, Void,                                                                         \
        "Sends a participant to the room of a web address: a public room chosen by its number, "    \
        "or a private room chosen by its name; botRoomCount goes up by one.",                       \
        (URL, Text, In, Req, "the room's web address"),                                           \
        (roomNum, Integer, In, Req, "the public room's number, held to 1..255"),                  \
        (Enterroom, Boolean, In, Req,                                                            \
            "true: enter the room at (x, y); false: go there without entering"),                     \
        (x, Integer, In, Opt(0), "the x position when entering, sent as given (0 stays 0)"),      \
        (y, Integer, In, Opt(0), "the y position when entering, sent as given (0 stays 0)"),      \
        (Privateroom, Boolean, In, Opt(false),                                                   \
            "true: the private room PrivateName at URL, in place of the public room roomNum"),       \
        (PrivateName, Text, In, Opt(""), "the private room's name"),                              \
        (CustomXY, Text, Ref, Opt(""),                                                           \
            "decimal byte notation sent in place of the entry flag and position"),                   \
        (sidFrom, Text, In, Opt(""),                                                             \
            "the participant's SID text; empty: sidMine (the bot's own move)"))                     \
    METHOD(rmsetName, Void,                                                                         \
        "Sets the name of the room of a web address.",                                              \
        (roomURL, Text, In, Req, "the room's web address"),                                       \
        (roomName, Text, In, Req, "the name to set"))                                            \
    METHOD(sidText, Text,                                                                           \
        "Renders a SID record as its text form, such as \"1 0 200 7\".",                            \
        (theSidNo, sidNo, Ref, Req, "the SID record"))                                           \
    METHOD(sidSet, sidNo,                                                                           \
        "Reads a SID record from the first four bytes of its wire form (not the text form).",       \
        (theSidNo, Text, In, Req, "at least four bytes; bytes after the fourth are ignored"))    \
    METHOD(trgAlert, Void,                                                                          \
        "Sends an alert to a participant in the room.",                                             \
        (sidTo, Text, In, Req, "the participant's SID text"))                                    \
    METHOD(trgHook, Void,                                                                           \
        "Hooks a participant and raises grpHookStart at once.",                                     \
        (sidTo, Text, In, Req, "the hooked participant's SID text"),                              \
        (HookName, Text, In, Req, "the hook's name"),                                             \
        (HookSize, Integer, In, Opt(0), "the hook's size; 0: 2"),                                 \
        (sidFrom, Text, In, Opt(""), "the hooking participant's SID text; empty: sidMine"))      \
    METHOD(trgRequestmoreinfo, Void,                                                                \
        "Asks a participant for more information: an instant message without text.",                \
        (sidTo, Text, In, Req, "the participant's SID text"))                                    \
    METHOD(trgIM, Void,                                                                             \
        "Sends an instant message to a participant, with a gesture or a custom block.",             \
        (sidTo, Text, In, Req, "the recipient's SID text"),                                       \
        (Message, Text, In, Req, "the message"),                                                  \
        (Gesture, Text, In, Req, "the gesture; empty: none"),                                     \
        (Customcode, Text, In, Opt(""), "raw bytes sent in place of the message block"))         \
    METHOD(Vpdata, Text,                                                                            \
        "Converts decimal byte notation to bytes: one byte per space-separated number.",            \
        (St, Text, In, Req, "the notation, such as \"129 0 15\""))                               \
    METHOD(hextobyte, Text,                                                                         \
        "Converts pairs of upper-case hexadecimal digits to bytes; other pairs are skipped.",        \
        (St, Text, In, Req, "the hexadecimal text"))                                             \
    METHOD(Sendcommand, Void,                                                                       \
        "Sends a composed frame: stamps the sequence byte and the length into its header and "      \
        "writes it while the socket is connected.",                                                 \
        (Strn, Text, Ref, Req, "the whole frame, five header placeholder bytes first"))          \
    PROPERTY(status, Text, "The last status text.")                                                 \
    METHOD(Connect, Void,                                                                           \
        "Starts a chat session: stores the login and identity, loads the avatar and connects, "     \
        "first to the registration web server when the passy must be fetched.",                     \
        (address, Text, In, Req, "the chat server's host name or address"),                       \
        (port, Port, In, Req, "the chat server's port, 1 to 65535"),                              \
        (userName, Text, In, Req, "the account name"),                                            \
        (userPassword, Text, In, Req, "the plain password, reported back in Connected"),          \
        (userEncryptedPassword, Text, In, Req, "the passy; empty: fetch it first"),               \
        (id_Name, Text, In, Opt(""), "the identity name"),                                        \
        (id_Location, Text, In, Opt(""), "the identity location"),                                \
        (id_Email, Text, In, Opt(""), "the identity e-mail text"),                                 \
        (Vers, Text, In, Opt(""), "published, without effect"),                                   \
        (AV, Text, Ref, Opt(""), "the path of an avatar picture file; empty: the built-in one"),  \
        (UserType, Integer, Ref, Opt(0), "the user type of the login"),                           \
        (guest, Boolean, In, Opt(false), "true: log in as a guest (a name with a guest suffix)")) \
    PROPERTY(Connected, Boolean, "True once the login has completed, until the session ends.")      \
    PROPERTY(sidMine, Text, "The bot's own SID text, \"0 0 0 0\" before login.")                    \
    PROPERTY(RoomSidout, Text, "The current room's outer SID text.")                                \
    PROPERTY(botRoomCount, Integer, "The room counter that in-room commands carry.")                \
    PROPERTY(RoomSidin, Text, "The current room's inner SID text.")                                 \
    PROPERTY(sidConference, Text, "The current conference's SID text.")                             \
    PROPERTY(RoomSidcorridor, Text, "The current room's corridor SID text.")                        \
    PROPERTY(sidGroup, Text, "The current group's SID text.")

// The dispatch id is written in each row, not counted, and idsRunInOrder below demands that row i
// carries id i + 1. A new event therefore goes at the end with id 28, and the count assertion
// changes with it; inserting one in the middle means renumbering every row after it. A note inside
// the list must be a block comment, because the backslashes join all rows into one line and a line
// comment would swallow the rest. Each parameter name is turned into a string as it stands, so
// correcting a spelling here changes the published name.
#define PARLEYBOT_EVENTS(EVENT)                                                              \
    EVENT(1, Connected, "The login has completed.",                                                 \
        (userName, Text, "the account name, as the server spells it"),                          \
        (Password, Text, "the plain password given to Connect"),                                \
        (EncryptedPassword, Text, "the passy the login used"),                                  \
        (sID, Text, "the bot's SID text"))                                                     \
    EVENT(2, AccountPassword, "A passy fetch (accountRetrievePassy) has ended.",                    \
        (userName, Text, "the account name"),                                                   \
        /* COMPAT: the published spelling (held by ControlSurface.PublishedNamesKeepTheirSpelling) */ \
        (EncrytpedPassword, Text, "the passy; empty when the password was refused"),           \
        (cookieUID, Text, "the UID cookie of the web login"))                                  \
    EVENT(3, accountSignedUp, "A sign-up (accountSignup) has succeeded.",                           \
        (userName, Text, "the new account's name"),                                             \
        (Password, Text, "its password"))                                                      \
    EVENT(4, Changestatus, "The status text has changed; read it with status.")                   \
    EVENT(5, palUserOnline, "A buddy is online.",                                                   \
        (usrName, Text, "the buddy's name"),                                                    \
        (usrSID, Text, "the buddy's SID text"))                                                \
    EVENT(6, palUserOffline, "A buddy went offline.",                                               \
        (usrName, Text, "the buddy's name, as received"),                                       \
        (usrSID, Text, "the SID text stored for the buddy, else the one received"))            \
    EVENT(7, serverAdvert, "The server sent an advertisement.",                                     \
        (adURL, Text, "the advertisement's web address"),                                       \
        (adText, Text, "the advertisement's text"),                                             \
        (adPicURL, Text, "the picture's web address"),                                          \
        (Picture, Text, "the picture"),                                                         \
        (adBehaviour, Text, "the behaviour bytes"))                                            \
    EVENT(8, roomChange, "The bot is in a new room: the room listing has arrived (the room SIDs "   \
        "and botRoomCount are already set).",                                                       \
        (Roomcorridor, Text, "the corridor SID text"),                                          \
        (Roomoutsid, Text, "the outer SID text"),                                               \
        (Roominsid, Text, "the inner SID text"),                                                \
        (roomName, Text, "the room's name"),                                                    \
        (roomURL, Text, "the room's address with its number, such as \"url [7]\", or its "     \
            "private name"),                                                                         \
        (isitpr, Boolean, "true for a private room"),                                           \
        (prName, Text, "the private room's name; empty for a public room"),                     \
        (roomType, Integer, "the room type"),                                                   \
        (roomNum, Text, "the room number block in spaced decimal notation"),                    \
        (roomProperties, Text, "the 14 property bytes in spaced decimal notation"))            \
    EVENT(9, roomExiting, "A participant left the room.",                                           \
        (idSid, Text, "the participant's SID text"),                                            \
        (URL, Text, "the address it left for"))                                                \
    EVENT(10, grpHookStart, "A participant was hooked: by someone else, or by trgHook.",            \
        (Target, Text, "the SID text of the hooking user (trgHook: the hooked one)"),           \
        (HookName, Text, "the hook's name"),                                                    \
        (HookSize, Integer, "the hook's size"),                                                 \
        (Hooksid, Text, "the hook's SID text"))                                                \
    EVENT(11, grpHookEnd, "The bot's group membership ended.",                                      \
        (Target, Text, "the SID text of the participant whose move ended it"))                 \
    EVENT(12, grpStarted, "A group was started in the room.",                                       \
        (sidFrom, Text, "the starter's SID text"),                                              \
        (sidTo, Text, "the new group's SID text"),                                              \
        (groupStarted, Group, "the group"))                                                    \
    EVENT(13, actMovement, "A participant moved.",                                                  \
        (sidFrom, Text, "the mover's SID text"),                                                \
        (sidTo, Text, "the SID text moved to"),                                                 \
        (XY, Text, "the position block in decimal byte notation, count first"))                \
    EVENT(14, actTalking, "A participant talked in the room.",                                      \
        (sidFrom, Text, "the speaker's SID text"),                                              \
        (sidTo, Text, "the SID text the talk was addressed to"),                                \
        (Messagetxt, Text, "the message"),                                                      \
        (Gesturetxt, Text, "the gesture"))                                                     \
    EVENT(15, idMoreinforequest, "A participant asks for more information about the bot.",          \
        (sidFrom, Text, "the asker's SID text"),                                                \
        (nameFrom, Text, "the asker's name"))                                                  \
    EVENT(16, idsIDInfoReturn, "The information on a SID (rmRequestSIDinfo) has arrived.",          \
        (foundString, Text, "the reply's bytes, uninterpreted"))                               \
    EVENT(17, idFounduser, "One result of a search (idSearchforuser); order and total 0 when "      \
        "nothing was found.",                                                                       \
        (usrOrder, Integer, "the result's place, from 1"),                                      \
        (usrTotal, Integer, "the number of results"),                                           \
        (User, LocatedUser, "the user or group found"))                                        \
    EVENT(18, idChange, "A participant changed its identity.",                                      \
        (sidFrom, Text, "the participant's SID text"),                                          \
        (tmNick, Text, "the new nickname"),                                                     \
        (tmLoc, Text, "the new location"),                                                      \
        (tmEmail, Text, "the new e-mail text"))                                                \
    EVENT(19, idAVloaded, "An avatar picture of a participant has arrived (idRequestAV).",          \
        (sidFrom, Text, "the participant's SID text"),                                          \
        (AVnumber, Integer, "the picture's number"),                                            \
        (AVimage, Text, "the picture's bytes"))                                                \
    EVENT(20, idParamChange, "Published for parameter changes; the control never raises it.",      \
        (sidFrom, Text, "the participant's SID text"),                                          \
        (Params, Text, "the parameter string"))                                                \
    EVENT(21, infoAVLoaded, "A participant's information picture has arrived (infoRequestAV).",    \
        (Avpicture, Text, "the picture's bytes"),                                               \
        (sidFrom, Text, "the participant's SID text"))                                         \
    EVENT(22, usrIM, "An instant message has arrived.",                                             \
        (sidFrom, Text, "the sender's SID as four raw bytes (not a SID text)"),                 \
        (sidTo, Text, "the recipient's SID as four raw bytes"),                                 \
        (nickFrom, Text, "the sender's nickname"),                                              \
        (nameFrom, Text, "the sender's name"),                                                  \
        (sidType, Integer, "the sender's type"),                                                \
        (Msg, Text, "the message"),                                                             \
        (Gest, Text, "the whole message block, kind byte first"))                              \
    EVENT(23, usrEnterance, "An occupant is in the room: listed with a room, or arrived.",          \
        (User, Entity, "the occupant"))                                                        \
    EVENT(24, cmdIn, "A complete inbound unit arrived, before it is handled.",                      \
        (incomingdata, Text, "the unit: a whole frame, or the single byte 128"))               \
    EVENT(25, cmdSplitin, "Bytes of a frame arrived while a frame is incomplete.",                  \
        (spbuffer, Text, "the bytes of this arrival"),                                          \
        (totalbuffer, Text, "all the bytes held, this arrival included"))                      \
    EVENT(26, cmdSplitgotLength, "The length of the frame being received has been read.",          \
        (length, Long, "the payload length announced in the header"))                          \
    EVENT(27, cmdSplitProgress, "Part of a frame has arrived.",                                     \
        (current, Long, "the bytes held, header included"),                                     \
        (total, Long, "the payload length, header not included"))
// clang-format on

namespace parleybot::surface {

// The value types of the surface. Text is a byte string; Integer 16 bits,
// Long 32 bits, signed. Tristate is an Integer read as a Boolean where it is
// -1 or 0 (actBubble's status). IntegerOrSid is an Integer that may also be
// given as a SID text (idRequestAV's sidTo; C++ has an overload for each).
enum class Type : std::uint8_t {
    // Stands only in the result column, for methods that give nothing back. Being the first
    // enumerator it has the value 0, so it is also the type found in the blank row that ends each
    // argument array.
    Void,
    // Bytes of any value, zero bytes included, and not necessarily readable characters: the same
    // type carries names, SID texts, whole frames and picture contents. Code that handles it must
    // go by the length, not by a terminator.
    Text,
    // Holds -32768 to 32767. A quantity that runs to 65535, such as groupAmount in grpSpawn, does
    // not fit and is declared Long instead.
    Integer,
    // Wide enough for the three-byte numbers of base10, whose largest value is 255 * 65536 + 255 *
    // 256 + 255 = 16777215, and for amounts up to 65535.
    Long,
    Boolean,
    // Kept apart from Integer because a port may be as high as 65535, past the signed 16-bit limit
    // of 32767. The type itself still admits 0; the range 1 to 65535 is stated only in the row of
    // Connect.
    Port,
    // Not folded into Boolean because actBubble tells three cases apart: -1, 0 and anything else.
    // As a bool, -1 and 5 would both become true and the third case would be lost.
    Tristate,
    // The C++ type mapped to it below covers the number form alone, so code generated from the
    // rows has to treat the SID text form separately.
    IntegerOrSid,
    // The SID as a record, as opposed to the SID texts that most rows pass as Text. sidText and
    // sidSet are the rows that use it, one as an argument and one as a result.
    sidNo,
    // Travels in both directions: the result of Getuser, the argument of BuildUser and the
    // parameter of usrEnterance. A change to the record therefore touches decoding, encoding and
    // the event.
    Entity,
    // The result of Getquery and the User parameter of idFounduser, so one decoded search entry
    // has the same shape whether a caller asks for it or an event delivers it.
    LocatedUser,
    // Used by a single row, the groupStarted parameter of grpStarted; no method takes or returns
    // it.
    Group,
    // The result of grpReturnParam only. It keeps a parameter that is present with an empty value
    // apart from one that is absent, which a plain Text result could not do.
    OptionalText,
};

// The direction of a row picks the alias ArgIn, ArgInOut or ArgRef by name, so a new enumerator
// needs an alias of the same pattern and a branch in directionName. In has the value 0 and is what
// a blank ArgInfo row holds.
enum class Direction : std::uint8_t { In, InOut, Ref };

// Uses the enumerator's number as an index into a table of names. The argument must be one of the
// declared enumerators, since nothing checks a value made by a cast. The result views a string
// literal, so it stays valid for the whole run.
constexpr std::string_view typeName(Type t) {
    // The order must match the Type enumerators exactly, because position is the only link between
    // the two. An enumerator inserted in the middle without its name here would shift every later
    // name by one; one added at the end needs the length raised to 14 as well.
    constexpr std::array<std::string_view, 13> names{
        "Void",    "Text",         "Integer", "Long",   "Boolean",     "Port",        "Tristate",
        "IntegerOrSid", "sidNo", "Entity", "LocatedUser", "Group", "OptionalText"};
    // The cast is required because a scoped enumeration does not convert to a number by itself.
    // Type::Port, for example, is the sixth enumerator, so it gives index 5 and the name "Port".
    return names[static_cast<std::size_t>(t)];
}

// Tests for In and InOut and lets whatever remains be "ref". A fourth direction would therefore be
// reported as "ref" without any complaint from the compiler until a branch is added here.
constexpr std::string_view directionName(Direction d) {
    return d == Direction::In ? "in" : d == Direction::InOut ? "inout" : "ref";
}

// --- C++ types of each value type ---
template <Type T>
struct Value;
// Lets Result<Type::Void> name a real return type, so a method row needs no special case when a
// declaration is generated. It cannot serve an argument: ArgInOut would form a reference to void,
// which does not compile.
template <> struct Value<Type::Void> { using type = void; };
// A result owns its bytes, so it outlives whatever buffer it was built from. The argument form
// below is a view instead.
template <> struct Value<Type::Text> { using type = std::string; };
// The exact-width type fixes the range at 16 bits on every platform, where int would let larger
// values through unnoticed.
template <> struct Value<Type::Integer> { using type = std::int16_t; };
// A fixed width again, because long is 32 bits on some platforms and 64 on others.
template <> struct Value<Type::Long> { using type = std::int32_t; };
template <> struct Value<Type::Boolean> { using type = bool; };
// Unsigned, unlike the other 16-bit types here: in an int16_t, port 40000 would come out as 40000
// - 65536 = -25536.
template <> struct Value<Type::Port> { using type = std::uint16_t; };
// Shares its C++ type with Integer, so the two cannot be told apart by overloading. Code that must
// treat them differently has to look at the Type enumerator.
template <> struct Value<Type::Tristate> { using type = std::int16_t; };
// Only the Integer form has a type here. The template can give one type per enumerator, and a SID
// text does not fit into a number.
template <> struct Value<Type::IntegerOrSid> { using type = std::int16_t; };
// The leading :: makes the name start at the global namespace, so it means the record and not the
// enumerator of the same spelling. The record rows that follow do the same.
template <> struct Value<Type::sidNo> { using type = ::parleybot::sidNo; };
template <> struct Value<Type::Entity> { using type = ::parleybot::Entity; };
template <> struct Value<Type::LocatedUser> { using type = ::parleybot::LocatedUser; };
// Needed although no method returns a Group: every enumerator must have a specialisation, because
// the primary template is only declared and the general InParam reads Value<T>::type.
template <> struct Value<Type::Group> { using type = ::parleybot::Group; };
// An empty optional stands for "no such entry", and an optional holding an empty string for an
// entry without content.
template <> struct Value<Type::OptionalText> { using type = std::optional<std::string>; };

// What a method returns or a property gives.
template <Type T>
using Result = typename Value<T>::type;

// How an argument of type T is passed: texts as views, records by const
// reference, numbers by value; an InOut text as std::string&.
template <Type T>
struct InParam {
    using type = typename Value<T>::type;
};
// A view saves copying the text for each call, but it borrows the caller's bytes. An
// implementation that keeps the text after it returns, for a later login for instance, must store
// its own copy.
template <> struct InParam<Type::Text> { using type = std::string_view; };
// The reference is const, so a callee can read the caller's record but not change it. As with a
// view, the reference must not be kept beyond the call unless the record is known to live longer.
template <> struct InParam<Type::sidNo> { using type = const ::parleybot::sidNo&; };
template <> struct InParam<Type::Entity> { using type = const ::parleybot::Entity&; };
// No method takes a LocatedUser as an argument; this serves EventParam for the User parameter of
// idFounduser. The rule for Group below exists for the same reason, for groupStarted.
template <> struct InParam<Type::LocatedUser> { using type = const ::parleybot::LocatedUser&; };
template <> struct InParam<Type::Group> { using type = const ::parleybot::Group&; };

// The three Arg aliases are named after the Direction enumerators, so a row macro can paste its
// direction column onto "Arg" and get the right parameter type. With Text, ArgIn gives
// std::string_view.
template <Type T>
using ArgIn = typename InParam<T>::type;
// Gives the same type as ArgIn. The difference between In and Ref is kept in the row only for the
// descriptors, so turning one into the other changes the reported direction and not the C++
// signature.
template <Type T>
using ArgRef = typename InParam<T>::type;
// Built on Value and not on InParam, because the call must be able to write back: a Text becomes
// std::string&, where a string_view could only be read. The caller therefore has to pass a string
// variable of its own, not a literal. All InOut rows are Text: vpstuff, usrList and the sidFrom of
// grpEject.
template <Type T>
using ArgInOut = typename Value<T>::type&;
// Events pass their parameters as methods take In arguments.
template <Type T>
using EventParam = typename InParam<T>::type;

// --- the descriptors ---
struct ArgInfo {
    // Taken from the row with the # operator, so it has exactly the spelling and letter case of
    // the row. It is empty only in the blank row that closes each array, which the published spans
    // leave out.
    std::string_view name;
    // Tells a generic caller how to read the argument's value. It is the enumerator and not the
    // C++ type, so Integer and Tristate remain distinguishable here.
    Type type;
    // InOut marks the arguments whose value must be handed back after the call. In and Ref need no
    // such step.
    Direction direction;
    // True for a row with Opt, false for one with Req. This flag, and not the text of the default,
    // decides whether the argument may be omitted.
    bool optional;
    // An empty-string default is stored as two quote characters, so it is not itself empty and
    // cannot be confused with a required argument.
    std::string_view defaultJson;  // the default as a JSON literal ("", 0, false); empty when required
    std::string_view doc;
};

// One row of kMethods. It holds views and a span and owns nothing: the strings are literals and
// the arguments lie in the arrays of namespace rows, so copying a row is cheap and the copy
// remains valid.
struct MethodInfo {
    std::string_view name;
    // Type::Void means that there is no result to report. Values returned through InOut arguments
    // are not covered by it and must be found in args.
    Type result;
    std::string_view doc;
    // In call order, so a position in the span is also the argument's position in a call. Empty
    // for a method without arguments, such as Disconnect.
    std::span<const ArgInfo> args;
};

// There are no arguments and no direction because a property can only be read through this
// surface; a settable property would need a different kind of row.
struct PropertyInfo {
    std::string_view name;
    Type type;
    std::string_view doc;
};

// Leaner than ArgInfo because an event's parameters are always supplied by the side that raises
// it: they have neither a direction nor a default.
struct ParamInfo {
    std::string_view name;
    Type type;
    std::string_view doc;
};

// Describes one event in the same style as MethodInfo, with a span into a static parameter array.
// It has no result field, since an event row declares none.
struct EventDescriptor {
    // Equal to the row's position in kEvents plus one, which an assertion below enforces. The
    // descriptor of id n can therefore be read straight from kEvents[n - 1], provided n lies
    // between 1 and 27.
    int dispid;
    std::string_view name;
    std::string_view doc;
    // In the order in which the event passes them; empty for Changestatus, which carries no
    // parameters.
    std::span<const ParamInfo> params;
};

// A published member in interface order: a method or a property read.
struct MemberInfo {
    // Decides which table index refers to. Reading it first is essential, as the same number is
    // valid in both tables for 0 to 8.
    bool isProperty;
    // Counted separately for each kind, not over the whole interface. The property status is entry
    // 48 of the interface order but holds index 0, while Connect, right after it, holds index 48
    // among the methods.
    std::size_t index;  // into methods() or properties()
};

}  // namespace parleybot::surface

// Helpers for the row macros; each generated piece defines the ones it needs.
#define PARLEYBOT_SURFACE_NOTHING(...)
// PARLEYBOT_SURFACE_EACH(F, (a...), (b...)) is F(a...) F(b...); nothing for
// no tuples. (Rescanned often enough for 80 tuples.)
#define PARLEYBOT_SURFACE_EACH(F, ...) \
    __VA_OPT__(PARLEYBOT_SURFACE_RESCAN(PARLEYBOT_SURFACE_EACH_STEP(F, __VA_ARGS__)))
// Writing F directly before a tuple turns the tuple into F's argument list, so F (a, b) becomes a
// call with two arguments. A macro is not expanded again inside its own expansion, so the step
// cannot simply name itself for the remaining tuples. It leaves PARLEYBOT_SURFACE_EACH_AGAIN ()
// (F, rest) behind, which only the next scan turns into another step. When no tuple remains,
// __VA_OPT__ drops this tail and the chain ends.
#define PARLEYBOT_SURFACE_EACH_STEP(F, first, ...) \
    F first __VA_OPT__(PARLEYBOT_SURFACE_EACH_AGAIN PARLEYBOT_SURFACE_PARENS(F, __VA_ARGS__))
// Expands to the name of the step without calling it. Being function-like, it stays untouched
// until a parenthesis directly follows it, and that delay is what lets the step run again in a
// later scan.
#define PARLEYBOT_SURFACE_EACH_AGAIN() PARLEYBOT_SURFACE_EACH_STEP
// Must remain a macro of its own. If the step contained a plain () after the AGAIN name, the call
// would happen in the same scan, where the step is still barred from expanding, and the list would
// stop after the first tuple.
#define PARLEYBOT_SURFACE_PARENS ()
// Does nothing to its text except have it scanned again. Three nested calls on each of three
// levels make 3 * 3 * 3 = 27 calls of the innermost macro, and the outer levels add scans of their
// own. Each scan advances the list by one tuple; the longest row, grpGame, has 15. A list that
// outran the scans would leave a PARLEYBOT_SURFACE_EACH_AGAIN in the program text, which fails to
// compile.
#define PARLEYBOT_SURFACE_RESCAN(...) \
    PARLEYBOT_SURFACE_RESCAN3(PARLEYBOT_SURFACE_RESCAN3(PARLEYBOT_SURFACE_RESCAN3(__VA_ARGS__)))
// Each level needs a name of its own, because a macro cannot expand itself from its own body.
// Nesting a level inside its own argument, as the three calls do, is allowed, since arguments are
// expanded before the call is replaced.
#define PARLEYBOT_SURFACE_RESCAN3(...) \
    PARLEYBOT_SURFACE_RESCAN2(PARLEYBOT_SURFACE_RESCAN2(PARLEYBOT_SURFACE_RESCAN2(__VA_ARGS__)))
#define PARLEYBOT_SURFACE_RESCAN2(...) \
    PARLEYBOT_SURFACE_RESCAN1(PARLEYBOT_SURFACE_RESCAN1(PARLEYBOT_SURFACE_RESCAN1(__VA_ARGS__)))
// The innermost level only passes its text on. The useful work is the expansion of the argument
// beforehand and the scan of the result afterwards.
#define PARLEYBOT_SURFACE_RESCAN1(...) __VA_ARGS__
// A comma-separated list from the tuples: each F yields ", item"; the
// first comma goes.
#define PARLEYBOT_SURFACE_LIST(F, ...) \
    PARLEYBOT_SURFACE_DROP_FIRST(~ PARLEYBOT_SURFACE_EACH(F, __VA_ARGS__))
// The extra step is needed so that the list is expanded before it is split. Called directly, the
// second macro would see the unexpanded PARLEYBOT_SURFACE_EACH call as one argument, take it for
// the first item and leave nothing.
#define PARLEYBOT_SURFACE_DROP_FIRST(...) PARLEYBOT_SURFACE_DROP_FIRST_I(__VA_ARGS__)
// The dropped item is the ~ that the list macro puts in front, so that the first comma has
// something before it. With two tuples the text "~ , a , b" becomes "a , b"; with none, "~" alone
// becomes nothing. The ~ never reaches the compiler.
#define PARLEYBOT_SURFACE_DROP_FIRST_I(first, ...) __VA_ARGS__
// Default columns: Req, or Opt(value).
#define PARLEYBOT_SURFACE_OPTIONAL_Req false
// The prefix is pasted onto the first token of the column only. Opt(0) thus becomes a call of this
// macro with 0 as its argument, while Req becomes the parameterless macro above. Any other word in
// the column gives an unknown name and a compile error.
#define PARLEYBOT_SURFACE_OPTIONAL_Opt(value) true
// The empty text stands for "no default". It is distinct from the default "" of an optional text,
// which the next macro stores as two quote characters.
#define PARLEYBOT_SURFACE_DEFAULT_JSON_Req ""
// The # operator keeps the source spelling of the default: Opt(0) gives the text 0, Opt(false)
// gives false and Opt("") gives a pair of quotes. This works because each default in the rows is a
// literal written alike in C++ and JSON. A named constant or a suffixed number would be valid C++
// but would put unusable text into the descriptor.
#define PARLEYBOT_SURFACE_DEFAULT_JSON_Opt(value) #value

namespace parleybot::surface {

namespace rows {
// One array of arguments per method, one of parameters per event.
#define PARLEYBOT_SURFACE_ARG_ROW(name, type, dir, def, doc)                                     \
    ArgInfo{#name, Type::type, Direction::dir, PARLEYBOT_SURFACE_OPTIONAL_##def,                 \
            PARLEYBOT_SURFACE_DEFAULT_JSON_##def, doc},
// The pasted name gives each method its own array, so Vpdata yields Vpdata_args with one row for
// St and the blank row. Two methods with the same name would define the same array twice and fail
// to compile. Each argument row brings its own trailing comma, which is why the blank row can
// follow directly even when there are no arguments.
#define PARLEYBOT_SURFACE_METHOD_ARGS(name, result, doc, ...)                                    \
    inline constexpr ArgInfo name##_args[] = {                                                  \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_SURFACE_ARG_ROW, __VA_ARGS__) ArgInfo{}};
// Property rows go to the macro that expands to nothing, since they have no arguments to store.
// The row macros need to exist only while this line is expanded, so they are undefined straight
// afterwards and their names are free for the next use.
PARLEYBOT_MEMBERS(PARLEYBOT_SURFACE_METHOD_ARGS, PARLEYBOT_SURFACE_NOTHING)
#undef PARLEYBOT_SURFACE_METHOD_ARGS
#undef PARLEYBOT_SURFACE_ARG_ROW

#define PARLEYBOT_SURFACE_PARAM_ROW(name, type, doc) ParamInfo{#name, Type::type, doc},
#define PARLEYBOT_SURFACE_EVENT_PARAMS(id, name, doc, ...)                                       \
    inline constexpr ParamInfo name##_params[] = {                                              \
        PARLEYBOT_SURFACE_EACH(PARLEYBOT_SURFACE_PARAM_ROW, __VA_ARGS__) ParamInfo{}};
PARLEYBOT_EVENTS(PARLEYBOT_SURFACE_EVENT_PARAMS)
#undef PARLEYBOT_SURFACE_EVENT_PARAMS
#undef PARLEYBOT_SURFACE_PARAM_ROW

// Each array ends with one blank row (so that a method without arguments
// still has an array); the spans below leave it out.
template <class T, std::size_t N>
constexpr std::span<const T> withoutEnd(const T (&rows)[N]) {
    // N counts the blank row, so N - 1 is the number of real rows: grpSpawn has 10 arguments in an
    // array of 11, and Disconnect has an array of 1 and gets an empty span. The array must have
    // static storage, as those above have, because the span only points into it. Passing an array
    // without a closing blank row would silently lose its last real entry.
    return std::span<const T>(rows, N - 1);
}
}  // namespace rows

// The variable arguments are accepted but not used, because the tuples were already turned into
// the array that this row refers to by its pasted name. The arrays must therefore be defined
// before this table.
#define PARLEYBOT_SURFACE_METHOD_ROW(name, result, doc, ...)                                     \
    MethodInfo{#name, Type::result, doc, rows::withoutEnd(rows::name##_args)},
// Holds the methods alone, in the order of their rows, with the property rows left out.
// MemberInfo::index counts in this table, so sorting it would break the interface order recorded
// below.
inline constexpr MethodInfo kMethods[] = {
    PARLEYBOT_MEMBERS(PARLEYBOT_SURFACE_METHOD_ROW, PARLEYBOT_SURFACE_NOTHING)};
#undef PARLEYBOT_SURFACE_METHOD_ROW

// A property row has no tuples, so the macro takes exactly three columns; an extra column in such
// a row stops the compilation.
#define PARLEYBOT_SURFACE_PROPERTY_ROW(name, type, doc) PropertyInfo{#name, Type::type, doc},
// The mirror image of kMethods: here the method rows expand to nothing. The positions run from
// status at 0 to sidGroup at 8 and are what MemberInfo::index means for a property.
inline constexpr PropertyInfo kProperties[] = {
    PARLEYBOT_MEMBERS(PARLEYBOT_SURFACE_NOTHING, PARLEYBOT_SURFACE_PROPERTY_ROW)};
#undef PARLEYBOT_SURFACE_PROPERTY_ROW

// The id is copied from the row as written, not computed, which is why its agreement with the
// position needs the separate check further down.
#define PARLEYBOT_SURFACE_EVENT_ROW(id, name, doc, ...)                                          \
    EventDescriptor{id, #name, doc, rows::withoutEnd(rows::name##_params)},
// No second macro is passed because the event list has one kind of row. The table keeps row order,
// and with the checked ids that makes it directly addressable by id.
inline constexpr EventDescriptor kEvents[] = {PARLEYBOT_EVENTS(PARLEYBOT_SURFACE_EVENT_ROW)};
#undef PARLEYBOT_SURFACE_EVENT_ROW

namespace rows {
// A small builder that runs during compilation. It keeps one counter for the interface position
// and one for each kind of member, so the two kinds can be numbered separately while they are
// entered into one array.
struct MemberOrder {
    // The length is the sum of both tables, 49 + 9 = 58. As those tables come from the same list,
    // the steps fill the array exactly. A write past the end could not slip through, because it is
    // an error in a constant expression.
    std::array<MemberInfo, std::size(kMethods) + std::size(kProperties)> members{};
    // All three start at 0 and only grow. After the last row, size equals methods + properties,
    // here 58.
    std::size_t size = 0, methods = 0, properties = 0;
    // Writes the entry at the next interface position and gives it the next method number. The two
    // counters move together until the first property row; from then on size runs ahead of
    // methods.
    constexpr void method() { members[size++] = {false, methods++}; }
    // For status, the first property, size is 48 and properties is 0, so entry 48 becomes {true,
    // 0}. The method counter is left alone, and the following Connect still gets index 48.
    constexpr void property() { members[size++] = {true, properties++}; }
};
// Replays the member list as a series of statements, one call per row, so the order of the calls
// is the order of the interface. Neither kMethods nor kProperties could provide it, since each has
// lost the places where the other kind stood.
constexpr MemberOrder memberOrder() {
    MemberOrder order;
// Only the kind of the row matters here; the name, the result and the tuples are discarded. The
// semicolon is part of the macro because the rows follow each other without any separator.
#define PARLEYBOT_SURFACE_METHOD_STEP(name, result, doc, ...) order.method();
#define PARLEYBOT_SURFACE_PROPERTY_STEP(name, type, doc) order.property();
    // Both row macros are given, unlike in the tables above, because the interleaving of the two
    // kinds is exactly what is being recorded.
    PARLEYBOT_MEMBERS(PARLEYBOT_SURFACE_METHOD_STEP, PARLEYBOT_SURFACE_PROPERTY_STEP)
#undef PARLEYBOT_SURFACE_METHOD_STEP
#undef PARLEYBOT_SURFACE_PROPERTY_STEP
    return order;
}
}  // namespace rows

// The members in interface order (methods and property reads interleaved).
inline constexpr auto kMemberOrder = rows::memberOrder().members;

// The three counts catch a row that was added or dropped by accident. A deliberate change to the
// list has to change the number and the message here as well.
static_assert(std::size(kMethods) == 49, "the interface has 49 methods");
static_assert(std::size(kProperties) == 9, "the interface has 9 property reads");
static_assert(std::size(kEvents) == 27, "the event interface has 27 events");

// Compares each id with its position plus one and stops at the first difference. A gap, a
// duplicate and two swapped rows all fail: with the rows of ids 5 and 6 exchanged, position 4
// holds id 6 where 5 is expected. Being constexpr, it can be evaluated by the assertion below and
// costs nothing at run time.
constexpr bool idsRunInOrder() {
    // The position is unsigned and the id is an int, hence the cast before the comparison. Adding
    // 1 reflects that ids start at 1 while positions start at 0.
    for (std::size_t i = 0; i < std::size(kEvents); ++i)
        if (kEvents[i].dispid != static_cast<int>(i) + 1) return false;
    // An empty table would also get here and pass; the count assertion above is what guarantees
    // that there are 27 rows to check.
    return true;
}
// Together with the count this fixes the ids as exactly 1 to 27, each used once. Code that turns
// an id into a position by subtracting 1 depends on it.
static_assert(idsRunInOrder(), "event ids run 1 to 27 in table order");

// Lookups by published name; nullptr when there is none.
constexpr const MethodInfo* findMethod(std::string_view name) {
    // A linear search with an exact, case-sensitive comparison of the whole name, so "Getuser" is
    // found and "GetUser" is not. The loop variable must be a reference: the address returned is
    // that of the table row, which stays valid for the whole run, whereas a copy would be gone on
    // return.
    for (const auto& m : kMethods)
        if (m.name == name) return &m;
    // Also the answer for the name of a property, such as "status", and for an empty name. A
    // caller must test for it before using the result.
    return nullptr;
}
// Searches the properties alone. A caller that accepts any member name has to try findMethod as
// well, because neither function looks into the other's table.
constexpr const PropertyInfo* findProperty(std::string_view name) {
    for (const auto& p : kProperties)
        if (p.name == name) return &p;
    // Reached for method names too: "Connect" gives nullptr here although "Connected" is a
    // property, since names are compared in full and not by their beginning.
    return nullptr;
}
// Events have their own name space. "Connected" is both a property and an event, so the caller
// must know which kind is meant and pick the lookup accordingly.
constexpr const EventDescriptor* findEvent(std::string_view name) {
    for (const auto& e : kEvents)
        if (e.name == name) return &e;
    // As with the other two lookups, an unknown name is an ordinary outcome and not an error, so
    // nothing is thrown or reported here.
    return nullptr;
}

}  // namespace parleybot::surface
