// Getuser and BuildUser: the public decoder and encoder of room occupants.
//
// BuildUser rebuilds exactly grpkids nested entities from grpkidstring, the
// count Getuser reads, each with its own nested entities: re-encoding gives
// back the decoded bytes at any depth. Fullstring is not read.
#include "records/entity.h"

#include "records/entity_wire.h"

namespace parleybot::records {

Entity takeEntity(std::string_view& rest) {
    wire::Decoded d = wire::decode(rest, 0, nullptr);
    d.entity.Fullstring = rest.substr(0, d.length);
    d.entity.grpkidstring = rest.substr(d.kidsAt, d.kidsLength);
    rest.remove_prefix(d.length);
    return std::move(d.entity);
}

Entity Getuser(std::string& usrList) {
    std::string_view rest(usrList);
    Entity e = takeEntity(rest);
    usrList.erase(0, usrList.size() - rest.size());
    return e;
}

std::string BuildUser(const Entity& User) {
    std::string out;
    wire::encodeHead(User, out);
    if (!User.type.empty() && static_cast<unsigned char>(User.type[0]) == 2) {
        // Each nested entity is taken from the front of what is left of
        // grpkidstring, as Getuser would take it, and re-encoded on the way.
        std::string_view working(User.grpkidstring);
        for (std::int16_t i = 0; i < User.grpkids; ++i) {
            working.remove_prefix(wire::decode(working, 0, &out).length);
        }
        out.append(User.grpowner);
    }
    return out;
}

}  // namespace parleybot::records
