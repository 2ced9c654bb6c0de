// The parameter block that entities, search entries and group starts carry:
// a 16-bit count n, then n entries of a 24-bit reference number, a 16-bit
// value length v and v value bytes (all big-endian).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace parleybot::records {

// Reads the block at 1-based position p of `in` and re-encodes it into `out`:
// the count bytes as found, then for each entry a zero byte, the reference
// number in 16 bits, the length of the value bytes actually found in 16 bits
// and those bytes. A well-formed block comes out as it went in. Returns the
// position after the block (advanced by 2 for the count, then by 5 plus the
// value bytes taken per entry). Throws Overflow when a position would pass
// `lastPosition`.
//
// A reference number above 65,535 has only two bytes in that re-encoding:
// the decoders of records fail on it (InvalidArgument); a search reply keeps
// its three bytes as received instead, so that one odd parameter does not
// cost the whole reply.
enum class WideReference { fail, keep };
std::size_t readParamBlock(std::string_view in, std::size_t p, std::string& out,
                           std::size_t lastPosition = std::numeric_limits<std::size_t>::max(),
                           WideReference wide = WideReference::fail);

// The same walk without writing: the position after the block, and whether
// the re-encoding is the block's bytes as found (true unless an entry is cut
// short or missing at the end of the input). Fails as readParamBlock does.
struct ParamBlockSpan {
    std::size_t next;
    bool asFound;
};
ParamBlockSpan scanParamBlock(std::string_view in, std::size_t p,
                              std::size_t lastPosition = std::numeric_limits<std::size_t>::max(),
                              WideReference wide = WideReference::fail);

}  // namespace parleybot::records
