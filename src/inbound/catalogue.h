// The inbound catalogue: the 19 byte tests that classify a command once the
// session is logged in, each with the handler that runs when it passes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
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
    // The same bytes as one word, first byte lowest, and the mask of `size`
    // bytes, so that a test is one compare.
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
};

constexpr ByteMatch bytesAt(std::uint8_t at, std::initializer_list<std::uint8_t> value,
                            bool differs = false) {
    ByteMatch m{at, static_cast<std::uint8_t>(value.size()), differs, {}, 0, 0};
    std::size_t i = 0;
    for (auto v : value) {
        m.word |= std::uint64_t{v} << (8 * i);
        m.mask |= std::uint64_t{0xFF} << (8 * i);
        m.value[i++] = v;
    }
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

// Which entries of a table (at most 64) a command can pass, judged by its
// kind byte (7) and sub-code byte (16) alone: a necessary condition drawn
// from the entries' own fixed bytes, so that the full tests run only for the
// few entries that meet it, still in table order.
class CatalogueIndex {
public:
    static constexpr std::size_t kKindAt = 7;
    static constexpr std::size_t kSubAt = 16;

    constexpr explicit CatalogueIndex(std::span<const CatalogueEntry> table) {
        if (table.size() > 64) throw std::length_error("a catalogue holds at most 64 tests");
        for (std::size_t i = 0; i < table.size(); ++i) {
            add(kind_, i, needAt(table[i], kKindAt));
            add(sub_, i, needAt(table[i], kSubAt));
        }
    }
    // Bit i: entry i may pass.
    constexpr std::uint64_t candidates(std::string_view command) const {
        return kind_[slot(command, kKindAt)] & sub_[slot(command, kSubAt)];
    }

private:
    static constexpr int kAny = -1;
    static constexpr std::size_t kMissing = 256;  // the command is too short

    // The byte an entry's equal-matches need at position p, or kAny.
    static constexpr int needAt(const CatalogueEntry& e, std::size_t p) {
        for (const ByteMatch* m : {&e.first, &e.second}) {
            if (m->size != 0 && !m->differs && m->at <= p && p < std::size_t{m->at} + m->size) {
                return m->value[p - m->at];
            }
        }
        return kAny;
    }
    static constexpr void add(std::array<std::uint64_t, 257>& bySlot, std::size_t i, int need) {
        for (std::size_t v = 0; v < bySlot.size(); ++v) {
            if (need == kAny || static_cast<std::size_t>(need) == v) bySlot[v] |= std::uint64_t{1} << i;
        }
    }
    static constexpr std::size_t slot(std::string_view command, std::size_t p) {
        return p <= command.size() ? static_cast<unsigned char>(command[p - 1]) : kMissing;
    }

    std::array<std::uint64_t, 257> kind_{};
    std::array<std::uint64_t, 257> sub_{};
};

// The index of catalogue().
const CatalogueIndex& catalogueIndex();

// Runs the tests of `table` in order, each against the state the previous
// handlers left, and the handler of each that passes, until one ends it.
// Entries the index rules out are not tested (they could not pass).
// Without a table: catalogue(), each row's test compiled with its constants.
void runCatalogue(Session& s, const Io& io, std::string_view command);
void runCatalogue(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table, const CatalogueIndex& index);
void runCatalogue(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table);

// dispatchCommand over a given table (tests put in recording handlers).
void dispatchWith(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table);
void dispatchWith(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table, const CatalogueIndex& index);

}  // namespace parleybot::inbound
