// A sink that turns every event into one generic record: its dispatch id and
// its arguments as values, in published order. Tests (RecordingEvents) and the
// JSON-lines host both build on it, so the event table lives in one place.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "parleybot/events.h"

namespace parleybot {

using EventValue =
    std::variant<std::string, std::int32_t, bool, Group, LocatedUser, Entity>;

struct EventRecord {
    DispatchId id;
    std::vector<EventValue> args;
};

class GenericEvents : public ParleyBotEvents {
public:
    // Every event arrives here, in the order it is raised.
    virtual void raised(const EventRecord& record) = 0;

    void Connected(Text a, Text b, Text c, Text d) override;
    void AccountPassword(Text a, Text b, Text c) override;
    void accountSignedUp(Text a, Text b) override;
    void Changestatus() override;
    void palUserOnline(Text a, Text b) override;
    void palUserOffline(Text a, Text b) override;
    void serverAdvert(Text a, Text b, Text c, Text d, Text e) override;
    void roomChange(Text a, Text b, Text c, Text d, Text e, bool f, Text g, std::int16_t h,
                    Text i, Text j) override;
    void roomExiting(Text a, Text b) override;
    void grpHookStart(Text a, Text b, std::int16_t c, Text d) override;
    void grpHookEnd(Text a) override;
    void grpStarted(Text a, Text b, const Group& c) override;
    void actMovement(Text a, Text b, Text c) override;
    void actTalking(Text a, Text b, Text c, Text d) override;
    void idMoreinforequest(Text a, Text b) override;
    void idsIDInfoReturn(Text a) override;
    void idFounduser(std::int16_t a, std::int16_t b, const LocatedUser& c) override;
    void idChange(Text a, Text b, Text c, Text d) override;
    void idAVloaded(Text a, std::int16_t b, Text c) override;
    void idParamChange(Text a, Text b) override;
    void infoAVLoaded(Text a, Text b) override;
    void usrIM(Text a, Text b, Text c, Text d, std::int16_t e, Text f, Text g) override;
    void usrEnterance(const Entity& a) override;
    void cmdIn(Text a) override;
    void cmdSplitin(Text a, Text b) override;
    void cmdSplitgotLength(std::int32_t a) override;
    void cmdSplitProgress(std::int32_t a, std::int32_t b) override;
};

}  // namespace parleybot
