// The inbound catalogue: the 19 byte tests that classify a command once the
// session is logged in, each with the handler that runs when it passes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "control/session.h"

namespace parleybot::inbound {

// Fixed bytes at a 1-based position (the first header byte is 1). The range
// must lie wholly inside the command; then it must equal the bytes, or, for
// a `differs` match, not equal them. A match of size 0 is unused.
struct ByteMatch {
    std::uint8_t at = 0;
    std::uint8_t size = 0;
    bool differs = false;
    std::array<std::uint8_t, 8> value{};
};

constexpr ByteMatch bytesAt(std::uint8_t at, std::initializer_list<std::uint8_t> value,
                            bool differs = false) {
    ByteMatch m{at, static_cast<std::uint8_t>(value.size()), differs, {}};
    std::size_t i = 0;
    for (auto v : value) m.value[i++] = v;
    return m;
}
constexpr ByteMatch differsAt(std::uint8_t at, std::initializer_list<std::uint8_t> value) {
    return bytesAt(at, value, true);
}

// The few tests that compare with a member at the moment of the test.
enum class MemberTest : std::uint8_t {
    none,
    sidMineAt9,     // bytes 9-12 = the bytes of sidMine
    sidMineLast4,   // the last 4 bytes of the command = the bytes of sidMine
    roomCountAt9,   // bytes 9-10 = the 16 bits of botRoomCount
};

// Runs one test's handler; true ends the dispatch of this command.
using Handler = bool (*)(Session& s, const Io& io, std::string_view command);

struct CatalogueEntry {
    int number;
    std::string_view name;
    ByteMatch first;
    ByteMatch second;
    MemberTest member;
    Handler run;
};

// The 19 tests, in the order they are run.
std::span<const CatalogueEntry> catalogue();

// Whether the command passes one test, given the session as it is now.
bool passes(const CatalogueEntry& test, const Session& s, std::string_view command);

// The numbers of every test the command passes against this one session
// state, in catalogue order. Pure: runs no handler.
std::vector<int> classify(const Session& s, std::string_view command);

// Runs the tests of `table` in order, each against the state the previous
// handlers left, and the handler of each that passes, until one ends it.
void runCatalogue(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table);

// dispatchCommand over a given table (tests put in recording handlers).
void dispatchWith(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table);

}  // namespace parleybot::inbound
