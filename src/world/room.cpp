/*
 * Geometry, name and lookup helpers for rooms: a guest is recognised purely by how the name ends,
 * and both occupant lookups scan the list in order and give null when nothing matches.
 */
#include <algorithm>
#include <utility>
#include <cctype>
#include <cmath>

#include "parleybot/world.h"

namespace parleybot {

namespace {

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // std::tolower is undefined for negative values other than EOF, so the char becomes unsigned
    // first.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

double distance(const Position& a, const Position& b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

bool isGuestName(std::string_view name) {
    constexpr std::string_view mark = "_guest";
    // Keeps both substr calls in range: the ending takes ten characters, so "_guest1234" passes
    // and "_guest123" fails here.
    if (name.size() < mark.size() + 4) return false;
    const std::string_view digits = name.substr(name.size() - 4);
    return name.substr(name.size() - 4 - mark.size(), mark.size()) == mark &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Occupant* Room::find(const Sid& sid) const {
    auto it = std::find_if(occupants.begin(), occupants.end(), [&](const Occupant& o) { return o.sid == sid; });
    return it == occupants.end() ? nullptr : &*it;
}

Occupant* Room::find(const Sid& sid) {
    // Reuses the const search; casting const away is allowed because this overload is chosen for a
    // non-const Room.
    return const_cast<Occupant*>(std::as_const(*this).find(sid));
}

const Occupant* Room::findByName(std::string_view name) const {
    for (const Occupant& o : occupants) {
        if (sameIgnoringAsciiCase(o.name, name)) return &o;
    }
    return nullptr;
}

std::string_view channelName(Said::Channel channel) {
    return channel == Said::Channel::Room ? "room" : "im";
}

}  // namespace parleybot
