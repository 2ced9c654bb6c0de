// The 27 events of the control, with their published dispatch ids and
// parameter order. ParleyBotEvents is the sink a host implements; every method
// has an empty default body. kEventTable is the one list of ids and names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parleybot/notices.h"
#include "parleybot/records.h"

namespace parleybot {

enum class DispatchId : int {
    Connected = 1,
    AccountPassword = 2,
    accountSignedUp = 3,
    Changestatus = 4,
    palUserOnline = 5,
    palUserOffline = 6,
    serverAdvert = 7,
    roomChange = 8,
    roomExiting = 9,
    grpHookStart = 10,
    grpHookEnd = 11,
    grpStarted = 12,
    actMovement = 13,
    actTalking = 14,
    idMoreinforequest = 15,
    idsIDInfoReturn = 16,
    idFounduser = 17,
    idChange = 18,
    idAVloaded = 19,
    idParamChange = 20,
    infoAVLoaded = 21,
    usrIM = 22,
    usrEnterance = 23,
    cmdIn = 24,
    cmdSplitin = 25,
    cmdSplitgotLength = 26,
    cmdSplitProgress = 27,
};

struct EventInfo {
    DispatchId id;
    std::string_view name;
};

inline constexpr std::array<EventInfo, 27> kEventTable{{
    {DispatchId::Connected, "Connected"},
    {DispatchId::AccountPassword, "AccountPassword"},
    {DispatchId::accountSignedUp, "accountSignedUp"},
    {DispatchId::Changestatus, "Changestatus"},
    {DispatchId::palUserOnline, "palUserOnline"},
    {DispatchId::palUserOffline, "palUserOffline"},
    {DispatchId::serverAdvert, "serverAdvert"},
    {DispatchId::roomChange, "roomChange"},
    {DispatchId::roomExiting, "roomExiting"},
    {DispatchId::grpHookStart, "grpHookStart"},
    {DispatchId::grpHookEnd, "grpHookEnd"},
    {DispatchId::grpStarted, "grpStarted"},
    {DispatchId::actMovement, "actMovement"},
    {DispatchId::actTalking, "actTalking"},
    {DispatchId::idMoreinforequest, "idMoreinforequest"},
    {DispatchId::idsIDInfoReturn, "idsIDInfoReturn"},
    {DispatchId::idFounduser, "idFounduser"},
    {DispatchId::idChange, "idChange"},
    {DispatchId::idAVloaded, "idAVloaded"},
    {DispatchId::idParamChange, "idParamChange"},
    {DispatchId::infoAVLoaded, "infoAVLoaded"},
    {DispatchId::usrIM, "usrIM"},
    {DispatchId::usrEnterance, "usrEnterance"},
    {DispatchId::cmdIn, "cmdIn"},
    {DispatchId::cmdSplitin, "cmdSplitin"},
    {DispatchId::cmdSplitgotLength, "cmdSplitgotLength"},
    {DispatchId::cmdSplitProgress, "cmdSplitProgress"},
}};

constexpr std::string_view eventName(DispatchId id) {
    return kEventTable[static_cast<std::size_t>(id) - 1].name;
}

// Text parameters are byte strings, passed as views valid for the call.
// Records are passed by reference; changes a handler makes are ignored.
class ParleyBotEvents {
public:
    using Text = std::string_view;
    virtual ~ParleyBotEvents() = default;

    virtual void Connected(Text /*userName*/, Text /*Password*/, Text /*EncryptedPassword*/,
                           Text /*sID*/) {}
    virtual void AccountPassword(Text /*userName*/, Text /*EncrytpedPassword*/,
                                 Text /*cookieUID*/) {}
    virtual void accountSignedUp(Text /*userName*/, Text /*Password*/) {}
    virtual void Changestatus() {}
    virtual void palUserOnline(Text /*usrName*/, Text /*usrSID*/) {}
    virtual void palUserOffline(Text /*usrName*/, Text /*usrSID*/) {}
    virtual void serverAdvert(Text /*adURL*/, Text /*adText*/, Text /*adPicURL*/,
                              Text /*Picture*/, Text /*adBehaviour*/) {}
    virtual void roomChange(Text /*Roomcorridor*/, Text /*Roomoutsid*/, Text /*Roominsid*/,
                            Text /*roomName*/, Text /*roomURL*/, bool /*isitpr*/,
                            Text /*prName*/, std::int16_t /*roomType*/, Text /*roomNum*/,
                            Text /*roomProperties*/) {}
    virtual void roomExiting(Text /*idSid*/, Text /*URL*/) {}
    virtual void grpHookStart(Text /*Target*/, Text /*HookName*/, std::int16_t /*HookSize*/,
                              Text /*Hooksid*/) {}
    virtual void grpHookEnd(Text /*Target*/) {}
    virtual void grpStarted(Text /*sidFrom*/, Text /*sidTo*/, const Group& /*groupStarted*/) {}
    virtual void actMovement(Text /*sidFrom*/, Text /*sidTo*/, Text /*XY*/) {}
    virtual void actTalking(Text /*sidFrom*/, Text /*sidTo*/, Text /*Messagetxt*/,
                            Text /*Gesturetxt*/) {}
    virtual void idMoreinforequest(Text /*sidFrom*/, Text /*nameFrom*/) {}
    virtual void idsIDInfoReturn(Text /*foundString*/) {}
    virtual void idFounduser(std::int16_t /*usrOrder*/, std::int16_t /*usrTotal*/,
                             const LocatedUser& /*User*/) {}
    virtual void idChange(Text /*sidFrom*/, Text /*tmNick*/, Text /*tmLoc*/, Text /*tmEmail*/) {}
    virtual void idAVloaded(Text /*sidFrom*/, std::int16_t /*AVnumber*/, Text /*AVimage*/) {}
    virtual void idParamChange(Text /*sidFrom*/, Text /*Params*/) {}
    virtual void infoAVLoaded(Text /*Avpicture*/, Text /*sidFrom*/) {}
    virtual void usrIM(Text /*sidFrom*/, Text /*sidTo*/, Text /*nickFrom*/, Text /*nameFrom*/,
                       std::int16_t /*sidType*/, Text /*Msg*/, Text /*Gest*/) {}
    virtual void usrEnterance(const Entity& /*User*/) {}
    virtual void cmdIn(Text /*incomingdata*/) {}
    virtual void cmdSplitin(Text /*spbuffer*/, Text /*totalbuffer*/) {}
    virtual void cmdSplitgotLength(std::int32_t /*length*/) {}
    virtual void cmdSplitProgress(std::int32_t /*current*/, std::int32_t /*total*/) {}

    // Outcome notices (notices.h), outside the published events.
    virtual void loginDone(const LoginOutcome& /*outcome*/) {}
    virtual void webFlowDone(const WebFlowOutcome& /*outcome*/) {}
};

}  // namespace parleybot
