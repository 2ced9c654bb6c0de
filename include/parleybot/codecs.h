// The control's byte codecs as free functions, for programs that read the
// values of events and records: SID texts, decimal byte notation and the
// big-endian integers. They are the conversions the control itself uses
// (and the same as its published methods of these names), without a
// control object. None of them yields to a host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot {

// "1 0 200 7": the text form of a SID record.
std::string sidText(const sidNo& theSidNo);
// The SID record from the first four bytes of the wire form; throws
// InvalidArgument when fewer than four bytes are given.
sidNo sidSet(std::string_view theSidNo);
// The SID text of four raw bytes, as usrIM carries its SIDs.
std::string sidTextOfBytes(std::string_view fourBytes);

// Bytes as decimal byte notation, each number with its leading space.
std::string AsctoHex(std::string_view St);
// Decimal byte notation to bytes; throws InvalidArgument for a value outside
// 0..255 and Overflow beyond the 32-bit range.
std::string Vpdata(std::string_view St);
// Up to three bytes, big-endian, as a number.
std::int32_t base10(std::string_view str);
std::string Base256(std::int32_t nm);
std::string Base256256(std::int32_t nm);
std::string Base256Char(std::int32_t nm, std::int16_t Part);
// Upper-case hexadecimal digit pairs to bytes.
std::string hextobyte(std::string_view St);
// Txt with its length in front: one byte (stringlen 1) or two (stringlen 2).
std::string vpString(std::int16_t stringlen, std::string_view Txt, bool dropifEmpty = false);

}  // namespace parleybot
