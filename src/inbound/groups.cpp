// The bot's one group and its conference: hook starts, group starts and
// conference replies. The membership lives in sidGroup (the group) and
// groupStarterSid (who put the bot there: the hooking user, or the bot
// itself when it started the group); a movement of that user ends it
// (occupants.cpp).
//
// A hook start is read with the positions of a group start without
// parameters. One whose byte 8 is 0 also passes the group-start test, and the
// group-start handler then runs on the same bytes after this one.
#include <string>

#include "codec/reader.h"
#include "codec/sid.h"
#include "inbound/handlers.h"
#include "inbound/sid_field.h"

namespace parleybot::inbound {

namespace {

// Positions within a group start's tail, counted from 1 at its first byte.
constexpr std::size_t kTailSize = 1, kTailResponse = 4, kTailType = 6, kTailSid = 7,
                      kTailMemberCount = 13, kTailMembers = 14;

// Reads the parameter entries from p into the record (index i for entry i;
// index 0 stays blank). Entries beyond the record's last index are still
// consumed so that the tail is found. Returns where the tail starts.
std::size_t readParameters(const Reader& in, std::size_t p, std::int32_t count, Group& g) {
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t refNum = in.u16(p + 1);  // the low 16 bits of the 24-bit number
        const Text value = in.text(p + 3).text;
        if (static_cast<std::size_t>(i) < g.paramenters.size()) {
            g.paramenters[i] = groupParam{asInteger(refNum), std::string(value)};
        }
        p += 5 + value.size();
    }
    return p;
}

// True when one of the k member SIDs listed at `at` is the bot's.
bool listsBot(const Reader& in, std::size_t at, std::size_t k, const std::string& mine) {
    for (std::size_t j = 0; j < k; ++j) {
        if (in.sidText(at + 4 * j) == mine) return true;
    }
    return false;
}

}  // namespace

void hookStart(Session& s, const Io& io, Text command) {
    const Reader in(command);
    const std::string target = in.sidText(11);
    s.chat.groupStarterSid = target;  // the event gets its own copy: a handler may change members
    const Text name = in.text(18).text;
    const std::int32_t size = in.u16(24 + name.size());
    const std::size_t hookAt = 30 + name.size();
    s.chat.sidGroup = sidAt(in, hookAt);
    (void)io.raise(events::grpHookStart{target, name, asInteger(size), in.sidText(hookAt)});
}

void groupStart(Session& s, const Io& io, Text command) {
    const Reader in(command);
    const std::string from = in.sidText(11);
    const Text name = in.text(18).text;
    const std::size_t L = name.size();

    Group g;
    g.groupName = name;
    g.avnum = asInteger(in.u16(20 + L));
    const std::size_t tail = readParameters(in, 24 + L, in.u16(22 + L), g) - 1;
    g.groupSize = in.u16(tail + kTailSize);
    g.groupResponse = in.byte(tail + kTailResponse) == 0 ? -1 : 0;
    g.groupType = in.byte(tail + kTailType);
    const std::string gsid = in.sidText(tail + kTailSid);

    const std::string mine = codec::sidText(s.chat.sidMine);
    if (from == mine) {
        s.chat.sidGroup = sidAt(in, tail + kTailSid);
        s.chat.groupStarterSid = from;
    }
    if (listsBot(in, tail + kTailMembers, in.byte(tail + kTailMemberCount), mine)) {
        s.chat.sidGroup = sidAt(in, tail + kTailSid);
    }
    (void)io.raise(events::grpStarted{from, gsid, g});
}

void conferenceReply(Session& s, const Io&, Text command) {
    s.chat.sidConference = sidAt(Reader(command), 29);
}

}  // namespace parleybot::inbound
