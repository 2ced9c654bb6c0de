// The encoded entity, both ways, for Getuser, BuildUser and the room
// listings. An entity is: kind and second type byte, SID (4), position block
// (count c, 2c+1 bytes), name (16-bit length + bytes), avatar number (2),
// parameter block; then for a user (kind 1) nickname, location, e-mail and
// version texts, 4 address bytes and a 3-byte end code; for a group (kind 2)
// size, type and nested count k (16 bits each), k nested entities in this
// same layout, and an owner block (count m, 4m bytes). Other kinds end after
// the parameter block.
//
// Decoding gives views into the input, not copies: a nested entity is only
// walked for its length, and a listing of many entities fills one record
// per entity from those views.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot::records {

// Getuser over a view: decodes the entity at the front of `rest` and moves
// `rest` past it. Same results and failures as Getuser; used where a listing
// holds many entities, so that taking each costs only its own bytes. The
// second form fills every field of `into` (a record reused for a whole
// listing keeps the memory its fields already hold).
Entity takeEntity(std::string_view& rest);
void takeEntity(std::string_view& rest, Entity& into);
// Moves `rest` past the entity at its front, failing where takeEntity fails:
// for a listing nobody hears, whose records nobody reads.
void skipEntity(std::string_view& rest);

namespace wire {

// The highest position any byte of an entity may have: an encoded entity is
// at most 32,766 bytes long.
inline constexpr std::size_t kLastPosition = 32767;

// One decoded entity as views into the bytes it was decoded from.
struct View {
    std::string_view whole;  // Fullstring
    std::string_view type;
    sidNo sID;
    std::string_view XY, name, avnum;
    // The parameter block's re-encoding: the bytes as found, unless entries
    // are missing at the end of the input; then it is written out here.
    std::string_view paramAsFound;
    bool paramIsAsFound = true;
    std::string paramRebuilt;
    std::string_view idNick, idLoc, idEmail, idversion;
    std::string_view address;  // up to 4 bytes; idIP is their notation
    std::string_view endCode;
    std::int32_t grpsize = 0;
    std::int16_t grptype = 0;
    std::int16_t grpkids = 0;
    std::string_view kids;   // grpkidstring
    records_detail::NestedEnds kidEnds;  // within `kids`, the first ones
    std::string_view owner;  // grpowner
    std::size_t length = 0;  // bytes consumed
    bool foundWhole = false;  // no field was cut by the end of the input

    std::string_view param() const { return paramIsAsFound ? paramAsFound : paramRebuilt; }
};

// Decodes one entity from the front of `in`. `outerOffset` is how many bytes
// of the outermost entity lie before `in` (0 at the top): positions are
// counted within the outermost entity, so a nested entity that would carry
// it past 32,766 bytes fails as soon as it gets there, and nesting depth is
// bounded by the length limit. When `rebuilt` is given, the entity's
// re-encoding (BuildUser of it) is appended to it as it is decoded.
View decode(std::string_view in, std::size_t outerOffset, std::string* rebuilt);
// decode(in, outerOffset, nullptr) read field by field, without the one pass
// over the lengths that decode takes for a user the input holds whole: the
// reading that pass must agree with.
View decodeFieldByField(std::string_view in, std::size_t outerOffset);
// decode(in, outerOffset, rebuilt).length, and the same bytes appended to
// `rebuilt`; a user entity the input holds whole is only measured, not
// decoded field by field (it re-encodes to its own bytes).
std::size_t decodeLength(std::string_view in, std::size_t outerOffset, std::string* rebuilt);

// BuildUser's nested entities: the first `count` entities of `kids`, each
// taken as Getuser takes it, re-encoded to `out`. `guessed` are where the
// first ones might end (any values at all: each is checked before use).
void appendNested(std::string_view kids, std::int16_t count,
                  const records_detail::NestedEnds& guessed, std::string& out);

// Every field of `e` from the view; the second form all but Fullstring.
void fill(const View& v, Entity& e);
void fillAllButWhole(const View& v, Entity& e);
// fill(decode(in, 0, nullptr), e) for a user entity that `in` holds whole,
// in one pass: its length; 0, with `e` untouched, for every other entity.
std::size_t fillWholeUser(std::string_view in, Entity& e);

// Everything BuildUser writes before a group's nested entities: the common
// fields and then the user part or the group's three numbers.
void encodeHead(const Entity& e, std::string& out);

}  // namespace wire
}  // namespace parleybot::records
