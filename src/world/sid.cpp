/*
 * Each way of making a Sid ends in the record constructor, which derives the text from the record.
 */
#include "parleybot/sid.h"

#include "codec/sid.h"

namespace parleybot {

Sid::Sid(const sidNo& record) : record_(record), text_(codec::sidText(record)) {}

Sid Sid::fromText(std::string_view text) { return Sid(codec::sidFromText(text)); }

Sid Sid::fromBytes(std::string_view fourBytes) { return Sid(codec::sidSet(fourBytes)); }

}  // namespace parleybot
