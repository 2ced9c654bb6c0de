// Each event, as one EventRecord with its arguments in published order.
#include "parleybot/event_values.h"

namespace parleybot {

namespace {
std::string s(std::string_view v) { return std::string(v); }
std::int32_t n(std::int32_t v) { return v; }
}  // namespace

using Id = DispatchId;

void GenericEvents::Connected(Text a, Text b, Text c, Text d) {
    raised({Id::Connected, {s(a), s(b), s(c), s(d)}});
}
void GenericEvents::AccountPassword(Text a, Text b, Text c) {
    raised({Id::AccountPassword, {s(a), s(b), s(c)}});
}
void GenericEvents::accountSignedUp(Text a, Text b) { raised({Id::accountSignedUp, {s(a), s(b)}}); }
void GenericEvents::Changestatus() { raised({Id::Changestatus, {}}); }
void GenericEvents::palUserOnline(Text a, Text b) { raised({Id::palUserOnline, {s(a), s(b)}}); }
void GenericEvents::palUserOffline(Text a, Text b) { raised({Id::palUserOffline, {s(a), s(b)}}); }
void GenericEvents::serverAdvert(Text a, Text b, Text c, Text d, Text e) {
    raised({Id::serverAdvert, {s(a), s(b), s(c), s(d), s(e)}});
}
void GenericEvents::roomChange(Text a, Text b, Text c, Text d, Text e, bool f, Text g,
                               std::int16_t h, Text i, Text j) {
    raised({Id::roomChange, {s(a), s(b), s(c), s(d), s(e), f, s(g), n(h), s(i), s(j)}});
}
void GenericEvents::roomExiting(Text a, Text b) { raised({Id::roomExiting, {s(a), s(b)}}); }
void GenericEvents::grpHookStart(Text a, Text b, std::int16_t c, Text d) {
    raised({Id::grpHookStart, {s(a), s(b), n(c), s(d)}});
}
void GenericEvents::grpHookEnd(Text a) { raised({Id::grpHookEnd, {s(a)}}); }
void GenericEvents::grpStarted(Text a, Text b, const Group& c) {
    raised({Id::grpStarted, {s(a), s(b), c}});
}
void GenericEvents::actMovement(Text a, Text b, Text c) {
    raised({Id::actMovement, {s(a), s(b), s(c)}});
}
void GenericEvents::actTalking(Text a, Text b, Text c, Text d) {
    raised({Id::actTalking, {s(a), s(b), s(c), s(d)}});
}
void GenericEvents::idMoreinforequest(Text a, Text b) {
    raised({Id::idMoreinforequest, {s(a), s(b)}});
}
void GenericEvents::idsIDInfoReturn(Text a) { raised({Id::idsIDInfoReturn, {s(a)}}); }
void GenericEvents::idFounduser(std::int16_t a, std::int16_t b, const LocatedUser& c) {
    raised({Id::idFounduser, {n(a), n(b), c}});
}
void GenericEvents::idChange(Text a, Text b, Text c, Text d) {
    raised({Id::idChange, {s(a), s(b), s(c), s(d)}});
}
void GenericEvents::idAVloaded(Text a, std::int16_t b, Text c) {
    raised({Id::idAVloaded, {s(a), n(b), s(c)}});
}
void GenericEvents::idParamChange(Text a, Text b) { raised({Id::idParamChange, {s(a), s(b)}}); }
void GenericEvents::infoAVLoaded(Text a, Text b) { raised({Id::infoAVLoaded, {s(a), s(b)}}); }
void GenericEvents::usrIM(Text a, Text b, Text c, Text d, std::int16_t e, Text f, Text g) {
    raised({Id::usrIM, {s(a), s(b), s(c), s(d), n(e), s(f), s(g)}});
}
void GenericEvents::usrEnterance(const Entity& a) { raised({Id::usrEnterance, {a}}); }
void GenericEvents::cmdIn(Text a) { raised({Id::cmdIn, {s(a)}}); }
void GenericEvents::cmdSplitin(Text a, Text b) { raised({Id::cmdSplitin, {s(a), s(b)}}); }
void GenericEvents::cmdSplitgotLength(std::int32_t a) { raised({Id::cmdSplitgotLength, {a}}); }
void GenericEvents::cmdSplitProgress(std::int32_t a, std::int32_t b) {
    raised({Id::cmdSplitProgress, {a, b}});
}

}  // namespace parleybot
