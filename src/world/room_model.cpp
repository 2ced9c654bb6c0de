/*
 * Turns control events into a room state and a list of changes. onEvent picks a handler by event
 * type; the handler updates the shared room, own SID and listing count, then appends what a bot
 * should hear. While a listing is open, entrances only fill the room, and a single EnteredRoom
 * closes it. Events naming a SID that can't be parsed are ignored, and a login starts over with an
 * empty room.
 */
#include "world/room_model.h"

#include <algorithm>
#include <charconv>

#include "parleybot/errors.h"

namespace parleybot::world {

namespace {

// The numbers of a decimal byte notation text; a piece that is no number
// ends the list.
std::vector<int> numbersOf(std::string_view text) {
    std::vector<int> out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        // Trailing spaces end here; from_chars skips no whitespace itself, hence the loop above.
        // "12 x 5" yields just 12.
        if (p == end) break;
        int v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc()) break;
        out.push_back(v);
        p = next;
    }
    return out;
}

std::optional<Position> positionOf(const std::vector<int>& n) {
    // The leading 2 counts the coordinates, each sent high byte first: "2 1 44 0 200" gives x = 1
    // * 256 + 44 = 300 and y = 200.
    if (n.size() < 5 || n[0] != 2) return std::nullopt;
    return Position{n[1] * 256 + n[2], n[3] * 256 + n[4]};
}

// The occupant count a listing announces: bytes 13-14 of its properties.
std::size_t announcedOccupants(std::string_view properties) {
    const std::vector<int> p = numbersOf(properties);
    // Bytes are counted from 1, so indexes 12 and 13; 0 and 12 there mean 12 occupants. Properties
    // that are too short count as 0.
    return p.size() >= 14 ? static_cast<std::size_t>(p[12] * 256 + p[13]) : 0;
}

std::optional<Sid> sidOfText(std::string_view text) {
    // A malformed SID becomes nullopt here, so one bad event is skipped instead of throwing out of
    // onEvent.
    try {
        return Sid::fromText(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

Occupant occupantOf(const Entity& e) {
    Occupant o;
    o.name = e.name;
    o.sid = Sid(e.sID);
    o.position = positionOfBytes(e.XY);
    o.avatar = e.avnum;
    o.nick = e.idNick;
    o.guest = isGuestName(e.name);
    return o;
}

// A sender who is not in the room: a name and a SID, no position.
Occupant knownBy(std::string name, const Sid& sid) {
    Occupant o;
    o.name = std::move(name);
    o.sid = sid;
    o.guest = isGuestName(o.name);
    return o;
}

// "url [7]" or "name [PR:url]": the address without the bracket.
std::string addressOf(const events::roomChange& ev) {
    const std::string_view url = ev.roomURL;
    if (ev.isitpr) {
        const auto open = url.find(" [PR:");
        // " [PR:" is five characters and the closing bracket one more: in "Den [PR:abc]" open is 3
        // and the size 12, so three characters from index 8 give "abc".
        if (open != std::string_view::npos && url.ends_with(']'))
            return std::string(url.substr(open + 5, url.size() - open - 6));
        return std::string(url);
    }
    // Searching from the end drops just the last bracket, leaving an earlier " [" in the address.
    const auto open = url.rfind(" [");
    return std::string(open == std::string_view::npos ? url : url.substr(0, open));
}

}  // namespace

std::optional<Position> positionOfNotation(std::string_view xy) { return positionOf(numbersOf(xy)); }

std::optional<Position> positionOfBytes(std::string_view xy) {
    std::vector<int> n;
    // The cast keeps bytes above 127 positive. Five bytes hold the count and both coordinates, so
    // the rest is not read.
    for (std::size_t i = 0; i < xy.size() && i < 5; ++i) n.push_back(static_cast<unsigned char>(xy[i]));
    return positionOf(n);
}

std::vector<Change> RoomModel::onEvent(const Event& event) {
    std::vector<Change> out;
    std::visit(
        [&](const auto& ev) {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, events::Connected>) loggedIn(ev.sID);
            else if constexpr (std::is_same_v<E, LoginOutcome>) {
                // A failed login leaves the room and the known SID untouched.
                if (ev.loggedIn) loggedIn(ev.sid);
            } else if constexpr (std::is_same_v<E, events::cmdIn>) unitBegins(out);
            else if constexpr (std::is_same_v<E, events::roomChange>) {
                listingBegins(ev);
                // With nobody announced, no entrance would come to complete the count, so the
                // listing closes at once.
                if (listing_ == 0u) listingRead(out);
            } else if constexpr (std::is_same_v<E, events::usrEnterance>) entered(ev.User, out);
            else if constexpr (std::is_same_v<E, events::roomExiting>) left(ev.idSid, out);
            else if constexpr (std::is_same_v<E, events::actMovement>) moved(ev, out);
            else if constexpr (std::is_same_v<E, events::idChange>) renamed(ev, out);
            else if constexpr (std::is_same_v<E, events::actTalking>) talked(ev, out);
            else if constexpr (std::is_same_v<E, events::usrIM>) messaged(ev, out);
        },
        event);
    return out;
}

void RoomModel::loggedIn(std::string_view sid) {
    self_ = sidOfText(sid);
    room_ = Room{};
    inRoom_ = false;
    listing_.reset();
}

void RoomModel::unitBegins(std::vector<Change>& out) {
    // A listing's own cmdIn comes before its roomChange, so a count still set here belongs to an
    // earlier unit that fell short.
    if (listing_) listingRead(out);
}

void RoomModel::listingBegins(const events::roomChange& ev) {
    // Starting from a fresh Room drops the previous room's occupants, which would otherwise count
    // towards this listing.
    room_ = Room{};
    room_.address = addressOf(ev);
    const std::vector<int> number = numbersOf(ev.roomNum);
    room_.number = number.size() >= 2 ? number[1] : 0;
    room_.name = ev.roomName;
    room_.isPrivate = ev.isitpr;
    room_.privateName = ev.prName;
    inRoom_ = true;
    listing_ = announcedOccupants(ev.roomProperties);
}

void RoomModel::listingRead(std::vector<Change>& out) {
    // Clearing the count stops the next unit from reporting the same listing again.
    listing_.reset();
    out.emplace_back(EnteredRoom{});
}

void RoomModel::entered(const Entity& who, std::vector<Change>& out) {
    Occupant o = occupantOf(who);
    if (Occupant* known = room_.find(o.sid)) {
        *known = o;  // listed twice, or back without a departure
    } else {
        room_.occupants.push_back(o);
    }
    if (listing_) {
        // A repeated SID replaces its entry above, so it brings the count no nearer.
        if (room_.occupants.size() >= *listing_) listingRead(out);
        return;
    }
    if (inRoom_ && !isSelf(o.sid)) out.emplace_back(Arrived{std::move(o)});
}

void RoomModel::left(std::string_view sidText, std::vector<Change>& out) {
    const std::optional<Sid> sid = sidOfText(sidText);
    if (!sid) return;
    if (isSelf(*sid)) {
        // The bot's own departure yields no change; the room's address and name stay until the
        // next listing or login.
        inRoom_ = false;
        room_.occupants.clear();
        return;
    }
    auto& all = room_.occupants;
    auto it = std::find_if(all.begin(), all.end(), [&](const Occupant& o) { return o.sid == *sid; });
    if (it == all.end()) return;
    // Moved out before the erase, which destroys the element and invalidates the iterator.
    Occupant gone = std::move(*it);
    all.erase(it);
    out.emplace_back(Departed{std::move(gone)});
}

void RoomModel::moved(const events::actMovement& ev, std::vector<Change>& out) {
    const std::optional<Sid> sid = sidOfText(ev.sidFrom);
    const std::optional<Position> at = positionOfNotation(ev.XY);
    if (!sid || !at) return;
    Occupant* who = room_.find(*sid);
    if (!who) return;
    who->position = at;
    out.emplace_back(Moved{*who});
}

void RoomModel::renamed(const events::idChange& ev, std::vector<Change>& out) {
    const std::optional<Sid> sid = sidOfText(ev.sidFrom);
    Occupant* who = sid ? room_.find(*sid) : nullptr;
    if (!who) return;
    // Just the nick changes; the name and the guest flag stay as listed.
    who->nick = ev.tmNick;
    out.emplace_back(Renamed{*who});
}

void RoomModel::talked(const events::actTalking& ev, std::vector<Change>& out) {
    const std::optional<Sid> sid = sidOfText(ev.sidFrom);
    if (!sid || isSelf(*sid)) return;
    const Occupant* who = room_.find(*sid);
    // A speaker missing from the list is still reported, with an empty name and no position.
    out.emplace_back(Said{who ? *who : knownBy({}, *sid), std::string(ev.Messagetxt), Said::Channel::Room});
}

void RoomModel::messaged(const events::usrIM& ev, std::vector<Change>& out) {
    // No try block surrounds fromBytes as it does fromText, so a sender field under four bytes is
    // dropped first.
    if (ev.sidFrom.size() < 4) return;
    const Sid sid = Sid::fromBytes(ev.sidFrom);
    if (isSelf(sid)) return;
    const Occupant* who = room_.find(sid);
    Occupant author = who ? *who : knownBy(std::string(ev.nameFrom), sid);
    out.emplace_back(Said{std::move(author), std::string(ev.Msg), Said::Channel::Im});
}

}  // namespace parleybot::world
