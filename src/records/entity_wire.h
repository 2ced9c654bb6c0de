// The encoded entity, both ways, for Getuser, BuildUser and the room
// listings. An entity is: kind and second type byte, SID (4), position block
// (count c, 2c+1 bytes), name (16-bit length + bytes), avatar number (2),
// parameter block; then for a user (kind 1) nickname, location, e-mail and
// version texts, 4 address bytes and a 3-byte end code; for a group (kind 2)
// size, type and nested count k (16 bits each), k nested entities in this
// same layout, and an owner block (count m, 4m bytes). Other kinds end after
// the parameter block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot::records {

// Getuser over a view: decodes the entity at the front of `rest` and moves
// `rest` past it. Same results and failures as Getuser; used where a listing
// holds many entities, so that taking each costs only its own bytes.
Entity takeEntity(std::string_view& rest);

namespace wire {

// The highest position any byte of an entity may have: an encoded entity is
// at most 32,766 bytes long.
inline constexpr std::size_t kLastPosition = 32767;

struct Decoded {
    Entity entity;  // Fullstring and grpkidstring are left to the caller
    std::size_t length = 0;      // bytes consumed
    std::size_t kidsAt = 0;      // offset of the nested entities in the input
    std::size_t kidsLength = 0;  // their bytes
};

// Decodes one entity from the front of `in`. `outerOffset` is how many bytes
// of the outermost entity lie before `in` (0 at the top): positions are
// counted within the outermost entity, so a nested entity that would carry
// it past 32,766 bytes fails as soon as it gets there, and nesting depth is
// bounded by the length limit. When `rebuilt` is given, the entity's
// re-encoding (BuildUser of it) is appended to it as it is decoded.
Decoded decode(std::string_view in, std::size_t outerOffset, std::string* rebuilt);

// Everything BuildUser writes before a group's nested entities: the common
// fields and then the user part or the group's three numbers.
void encodeHead(const Entity& e, std::string& out);

}  // namespace wire
}  // namespace parleybot::records
