// Server messages addressed to the bot: buddy statuses, buddy lists and
// advertisements.
//
// palList holds the buddies reported online: 100 entries, a free entry has
// an empty userName, an occupied one a name and a SID text in lower case.
// Only a buddy status writes it: online takes the first free entry (no
// check for the same name; with none free nothing is stored), offline frees
// the first entry of that name, compared without regard to case, and reports
// the SID stored there.
#include <string>

#include "codec/reader.h"
#include "inbound/handlers.h"

namespace parleybot::inbound {

namespace {

constexpr std::size_t kStatusAt = 24;
constexpr std::uint8_t kLastOffline = 8, kOnline = 12;

std::string lowerCase(Text text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only occupied entries hold a buddy: an empty name never matches a free one.
userRef* storedEntry(Session& s, const std::string& lowerName) {
    for (auto& entry : s.buddies) {
        if (!entry.userName.empty() && lowerCase(entry.userName) == lowerName) return &entry;
    }
    return nullptr;
}

}  // namespace

void buddyStatus(Session& s, const Io& io, Text command) {
    const Reader in(command);
    if (in.size() < kStatusAt) return;  // no status byte: nothing to report
    const std::uint8_t status = in.byte(kStatusAt);
    const auto name = in.text(26);
    std::string sid = in.sidText(name.next);
    if (status <= kLastOffline) {
        if (userRef* entry = storedEntry(s, lowerCase(name.text))) {
            sid = std::move(entry->userSID);
            *entry = userRef{};
        }
        (void)io.raise(events::palUserOffline{name.text, sid});
    } else if (status == kOnline) {
        // COMPAT: no check for an entry of the same name: a buddy reported
        // online twice takes two (held by InboundBuddyStatus.ThePalListSequence).
        if (userRef* entry = s.buddies.firstFree()) *entry = userRef{lowerCase(name.text), lowerCase(sid)};
        (void)io.raise(events::palUserOnline{name.text, sid});
    }
}

void buddyList(Session&, const Io& io, Text command) {
    const Reader in(command);
    const std::int32_t count = in.u16(25);
    std::size_t p = 27;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto name = in.text(p);
        const std::string sid = in.sidText(name.next);
        p = name.next + in.bytes(name.next, 4).size();
        if (!io.raise(events::palUserOnline{name.text, sid})) return;
    }
}

void serverAdvert(Session&, const Io& io, Text command) {
    const Reader in(command);
    const auto url = in.text(13);
    const auto text = in.text(url.next);
    const auto picUrl = in.text(text.next);
    const auto picture = in.text(picUrl.next + in.bytes(picUrl.next, 2).size());
    (void)io.raise(events::serverAdvert{url.text, text.text, picUrl.text, picture.text, in.from(picture.next)});
}

}  // namespace parleybot::inbound
