// Getuser and BuildUser: the public decoder and encoder of room occupants.
//
// BuildUser rebuilds exactly grpkids nested entities from grpkidstring, the
// count Getuser reads, each with its own nested entities: re-encoding gives
// back the decoded bytes at any depth. Fullstring is not read.
#include "records/entity.h"

#include "records/entity_wire.h"

namespace parleybot::records {

void takeEntity(std::string_view& rest, Entity& into) {
    if (const std::size_t length = wire::fillWholeUser(rest, into); length != 0) {
        rest.remove_prefix(length);
        return;
    }
    const wire::View v = wire::decode(rest, 0, nullptr);
    wire::fill(v, into);
    rest.remove_prefix(v.length);
}

void skipEntity(std::string_view& rest) { rest.remove_prefix(wire::decodeLength(rest, 0, nullptr)); }

Entity takeEntity(std::string_view& rest) {
    Entity e;
    takeEntity(rest, e);
    return e;
}

Entity Getuser(std::string& usrList) {
    const wire::View v = wire::decode(usrList, 0, nullptr);
    Entity e;
    wire::fillAllButWhole(v, e);
    if (v.length == usrList.size()) {
        // The entity is all there was: its bytes change hands instead of
        // being copied (the views above are no longer needed).
        e.Fullstring = std::move(usrList);
        usrList.clear();
    } else {
        e.Fullstring.assign(v.whole);
        usrList.erase(0, v.length);
    }
    return e;
}

std::string BuildUser(const Entity& User) {
    std::string out;
    out.reserve(64 + User.name.size() + User.param.size() + User.grpkidstring.size() +
                User.grpowner.size());
    wire::encodeHead(User, out);
    if (!User.type.empty() && static_cast<unsigned char>(User.type[0]) == 2) {
        // Each nested entity is taken from the front of what is left of
        // grpkidstring, as Getuser would take it, and re-encoded on the way.
        wire::appendNested(User.grpkidstring, User.grpkids, User.nestedEnds, out);
        out.append(User.grpowner);
    }
    return out;
}

}  // namespace parleybot::records
