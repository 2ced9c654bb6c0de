// Rules: one row per published member, in interface order; a row converts its
// arguments with Args (the -1 boolean rule, range checks, byte strings) and
// returns the result in its JSON form. In/out arguments that the call can
// change (Getuser's usrList, Getquery's vpstuff, grpEject's sidFrom) come
// back in "out"; those the interface passes by reference but never changes
// are not echoed. idRequestAV takes its sidTo as a number or as a SID text.
#include "dispatch_table.h"

#include <array>

namespace parleybot::cli {

namespace {

using B = ParleyBot;
using A = const Args&;

CallResult done() { return {}; }
CallResult value(json j) { return {std::move(j), nullptr}; }
CallResult bytes(std::string_view b) { return value(bytesJson(b)); }

constexpr MemberKind M = MemberKind::method;
constexpr MemberKind P = MemberKind::property;

const std::array<Member, 58> kMembers{{
    {"accountRetrievePassy", M, "userName Password",
     [](B& b, A a) { b.accountRetrievePassy(a.text(0), a.text(1)); return done(); }},
    {"accountSignup", M, "userName Password",
     [](B& b, A a) { b.accountSignup(a.text(0), a.text(1)); return done(); }},
    {"accountchangePassword", M, "userName Password NewPassword",
     [](B& b, A a) { b.accountchangePassword(a.text(0), a.text(1), a.text(2)); return done(); }},
    {"Getquery", M, "vpstuff",
     [](B& b, A a) {
         std::string vpstuff = a.text(0);
         const LocatedUser found = b.Getquery(vpstuff);
         return CallResult{toJson(found), json{{"vpstuff", bytesJson(vpstuff)}}};
     }},
    {"grpReturnParam", M, "Params Paramnum",
     [](B& b, A a) { return value(toJson(b.grpReturnParam(a.text(0), a.integer(1)))); }},
    {"infoRequestAV", M, "sidTo",
     [](B& b, A a) { b.infoRequestAV(a.text(0)); return done(); }},
    {"palSubmitUserList", M, "usernum users",
     [](B& b, A a) { b.palSubmitUserList(a.longInt(0), a.text(1)); return done(); }},
    {"vpString", M, "stringlen Txt [dropifEmpty]",
     [](B& b, A a) { return bytes(b.vpString(a.integer(0), a.text(1), a.boolean(2))); }},
    {"grpConference", M, "ConferenceUID NameOfConference confBotID",
     [](B& b, A a) { b.grpConference(a.text(0), a.text(1), a.text(2)); return done(); }},
    {"grpConferenceRequest", M, "sidFrom sidTo confBotID",
     [](B& b, A a) { b.grpConferenceRequest(a.text(0), a.text(1), a.text(2)); return done(); }},
    {"grpEject", M, "sidTo [xyPos] [sidFrom]",
     [](B& b, A a) {
         std::string sidFrom = a.text(2);
         b.grpEject(a.text(0), a.text(1), sidFrom);
         return CallResult{nullptr, json{{"sidFrom", bytesJson(sidFrom)}}};
     }},
    {"grpSpawn", M,
     "groupName groupAmount groupPicture groupParams groupBehaviour [gameLeft] [gameTop] "
     "[CustomXY] [guestSIDS] [sidTo]",
     [](B& b, A a) {
         b.grpSpawn(a.text(0), a.longInt(1), a.text(2), a.text(3), a.text(4), a.integer(5),
                    a.integer(6), a.text(7), a.text(8), a.text(9));
         return done();
     }},
    {"idSetParam", M, "sidFrom Params",
     [](B& b, A a) { b.idSetParam(a.text(0), a.text(1)); return done(); }},
    {"actBubble", M, "status [sidFrom] [sidTo]",
     [](B& b, A a) { b.actBubble(a.integer(0), a.text(1), a.text(2)); return done(); }},
    {"Getuser", M, "usrList",
     [](B& b, A a) {
         std::string usrList = a.text(0);
         const Entity entity = b.Getuser(usrList);
         return CallResult{toJson(entity), json{{"usrList", bytesJson(usrList)}}};
     }},
    {"BuildUser", M, "User", [](B& b, A a) { return bytes(b.BuildUser(a.entity(0))); }},
    {"actEnterRoom", M, "[sidFrom] [x] [y] [OtherXY]",
     [](B& b, A a) {
         b.actEnterRoom(a.text(0), a.integer(1), a.integer(2), a.text(3));
         return done();
     }},
    {"actCloak", M, "[sidFrom]", [](B& b, A a) { b.actCloak(a.text(0)); return done(); }},
    {"actGhost", M, "[sidFrom]", [](B& b, A a) { b.actGhost(a.text(0)); return done(); }},
    {"actExitRoom", M, "[sidFrom]", [](B& b, A a) { b.actExitRoom(a.text(0)); return done(); }},
    {"actTalk", M, "Msg Gest [sidTo] [Customgesturecode]",
     [](B& b, A a) {
         b.actTalk(a.text(0), a.text(1), a.text(2), a.text(3));
         return done();
     }},
    {"AsctoHex", M, "St", [](B& b, A a) { return bytes(b.AsctoHex(a.text(0))); }},
    {"base10", M, "str", [](B& b, A a) { return value(b.base10(a.text(0))); }},
    {"Base256", M, "nm", [](B& b, A a) { return bytes(b.Base256(a.longInt(0))); }},
    {"Base256Char", M, "nm Part",
     [](B& b, A a) { return bytes(b.Base256Char(a.longInt(0), a.integer(1))); }},
    {"Base256256", M, "nm", [](B& b, A a) { return bytes(b.Base256256(a.longInt(0))); }},
    {"Disconnect", M, "", [](B& b, A) { b.Disconnect(); return done(); }},
    {"grpGame", M,
     "gameName gameWidth gameHeight gameActiveX gameURL gameDescription gameAmount AVslots "
     "gamePicture [customParams] [customBehaviour] [guestSIDS] [gameLeft] [gameTop] [sidTo]",
     [](B& b, A a) {
         b.grpGame(a.text(0), a.text(1), a.text(2), a.text(3), a.text(4), a.text(5),
                   a.longInt(6), a.text(7), a.text(8), a.text(9), a.text(10), a.text(11),
                   a.integer(12), a.integer(13), a.text(14));
         return done();
     }},
    {"grpJoin", M, "groupSid Position [sidFrom]",
     [](B& b, A a) { b.grpJoin(a.text(0), a.longInt(1), a.text(2)); return done(); }},
    {"grpTour", M, "tourName tourSize [tourPicture] [tourLeft] [tourTop]",
     [](B& b, A a) {
         b.grpTour(a.text(0), a.integer(1), a.text(2), a.integer(3), a.integer(4));
         return done();
     }},
    {"grpPosition", M, "groupSid grpPosition [sidFrom]",
     [](B& b, A a) { b.grpPosition(a.text(0), a.integer(1), a.text(2)); return done(); }},
    {"idLoadAV", M, "filePath [AVnumber]",
     [](B& b, A a) { b.idLoadAV(a.text(0), a.text(1)); return done(); }},
    {"idRequestAV", M, "sidTo AVnumber",
     [](B& b, A a) {
         if (a.at(0).is_string()) b.idRequestAV(std::string_view(a.text(0)), a.integer(1));
         else b.idRequestAV(a.integer(0), a.integer(1));
         return done();
     }},
    {"idSearchforuser", M, "searchText exactmatch caseSensitive",
     [](B& b, A a) {
         b.idSearchforuser(a.text(0), a.boolean(1), a.boolean(2));
         return done();
     }},
    {"idReplyToMoreinfo", M, "sidTo idGender idHobbies idOccupation idQuote",
     [](B& b, A a) {
         b.idReplyToMoreinfo(a.text(0), a.text(1), a.text(2), a.text(3), a.text(4));
         return done();
     }},
    {"idSetID", M, "name Location Email",
     [](B& b, A a) { b.idSetID(a.text(0), a.text(1), a.text(2)); return done(); }},
    {"rmRequestSIDinfo", M, "[sidTo]",
     [](B& b, A a) { b.rmRequestSIDinfo(a.text(0)); return done(); }},
    {"rmgotoURL", M,
     "URL roomNum Enterroom [x] [y] [Privateroom] [PrivateName] [CustomXY] [sidFrom]",
     [](B& b, A a) {
         b.rmgotoURL(a.text(0), a.integer(1), a.boolean(2), a.integer(3), a.integer(4),
                     a.boolean(5), a.text(6), a.text(7), a.text(8));
         return done();
     }},
    {"rmsetName", M, "roomURL roomName",
     [](B& b, A a) { b.rmsetName(a.text(0), a.text(1)); return done(); }},
    {"sidText", M, "theSidNo", [](B& b, A a) { return bytes(b.sidText(a.sid(0))); }},
    {"sidSet", M, "theSidNo", [](B& b, A a) { return value(toJson(b.sidSet(a.text(0)))); }},
    {"trgAlert", M, "sidTo", [](B& b, A a) { b.trgAlert(a.text(0)); return done(); }},
    {"trgHook", M, "sidTo HookName [HookSize] [sidFrom]",
     [](B& b, A a) {
         b.trgHook(a.text(0), a.text(1), a.integer(2), a.text(3));
         return done();
     }},
    {"trgRequestmoreinfo", M, "sidTo",
     [](B& b, A a) { b.trgRequestmoreinfo(a.text(0)); return done(); }},
    {"trgIM", M, "sidTo Message Gesture [Customcode]",
     [](B& b, A a) {
         b.trgIM(a.text(0), a.text(1), a.text(2), a.text(3));
         return done();
     }},
    {"Vpdata", M, "St", [](B& b, A a) { return bytes(b.Vpdata(a.text(0))); }},
    {"hextobyte", M, "St", [](B& b, A a) { return bytes(b.hextobyte(a.text(0))); }},
    {"Sendcommand", M, "Strn", [](B& b, A a) { b.Sendcommand(a.text(0)); return done(); }},
    {"status", P, "", [](B& b, A) { return bytes(b.status()); }},
    {"Connect", M,
     "address port userName userPassword userEncryptedPassword [id_Name] [id_Location] "
     "[id_Email] [Vers] [AV] [UserType] [guest]",
     [](B& b, A a) {
         b.Connect(a.text(0), a.port(1), a.text(2), a.text(3), a.text(4), a.text(5), a.text(6),
                   a.text(7), a.text(8), a.text(9), a.integer(10), a.boolean(11));
         return done();
     }},
    {"Connected", P, "", [](B& b, A) { return value(b.Connected()); }},
    {"sidMine", P, "", [](B& b, A) { return bytes(b.sidMine()); }},
    {"RoomSidout", P, "", [](B& b, A) { return bytes(b.RoomSidout()); }},
    {"botRoomCount", P, "", [](B& b, A) { return value(b.botRoomCount()); }},
    {"RoomSidin", P, "", [](B& b, A) { return bytes(b.RoomSidin()); }},
    {"sidConference", P, "", [](B& b, A) { return bytes(b.sidConference()); }},
    {"RoomSidcorridor", P, "", [](B& b, A) { return bytes(b.RoomSidcorridor()); }},
    {"sidGroup", P, "", [](B& b, A) { return bytes(b.sidGroup()); }},
}};

}  // namespace

std::span<const Member> publishedMembers() { return kMembers; }

const Member* findMember(std::string_view name) {
    for (const auto& m : kMembers)
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace parleybot::cli
