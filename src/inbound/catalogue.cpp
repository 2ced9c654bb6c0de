// The inbound catalogue.
//
// Rules:
// - Positions count from 1 at the first header byte; the payload starts at
//   byte 6, its kind is bytes 6-7 and most kinds also need byte 8 = 0.
// - Every comparison is exact, byte for byte, on the command as it arrived;
//   a range the command does not wholly contain never matches. Nothing is
//   rendered as text to be tested.
// - The tests run in table order and are independent: a command is handled
//   by every test it passes, and each test sees the session as the handlers
//   before it left it (a member test reads sidMine or botRoomCount then).
// - There is no default: a command that passes nothing has raised cmdIn and
//   that is all.
//
// Theory of operation: each row is data (up to two fixed byte ranges and at
// most one member comparison) plus the handler to run. Two outcomes are not
// in the rows' shape and live in code: the member comparisons (below the
// table) and the one early end, a search reply without results, whose
// handler returns true so that tests 10 to 19 do not run for it.
//
// Overlap: a hook start (3) whose byte 8 is 0 also passes the group start
// (14); both handlers run, grpHookStart first. Tests 1/2, 6/7 and 8/18/19
// exclude each other through their fixed bytes.
#include "inbound/catalogue.h"

#include <bit>
#include <cstring>
#include <utility>

#include "inbound/handlers.h"

namespace parleybot::inbound {

namespace {

template <void (*Handle)(Session&, const Io&, Text)>
bool run(Session& s, const Io& io, Text command) {
    Handle(s, io, command);
    return false;
}

using enum MemberTest;

constexpr std::array<CatalogueEntry, 19> kCatalogue{{
    // #   name                         fixed bytes                                                   member
    {1, "room listing, form 3", bytesAt(6, {0, 15}), bytesAt(15, {0, 3}), none, run<roomListingForm3>},
    {2, "room listing, form 1", bytesAt(6, {0, 15}), bytesAt(15, {0, 1}), none, run<roomListingForm1>},
    {3, "hook start", bytesAt(6, {0, 15}), bytesAt(15, {0, 10, 0}), sidMineLast4, run<hookStart>},
    {4, "movement", bytesAt(6, {0, 15, 0, 0}), bytesAt(15, {0, 6}), none, run<movement>},
    {5, "talk", bytesAt(6, {0, 15, 0}), bytesAt(15, {0, 17}), roomCountAt9, run<talk>},
    {6, "instant message", bytesAt(6, {0, 5, 0}), differsAt(13, {0, 0}), none, run<instantMessage>},
    {7, "more-information request", bytesAt(6, {0, 5, 0}), bytesAt(13, {0, 0, 0, 0, 0, 2, 2, 0}), none, run<moreInfoRequest>},
    {8, "conference reply", bytesAt(6, {0, 29, 0}), bytesAt(14, {0, 0, 1, 0}), none, run<conferenceReply>},
    {9, "search reply", bytesAt(6, {0, 10, 0}), bytesAt(13, {0, 0, 0, 1}), sidMineAt9, searchReply},
    {10, "SID information reply", bytesAt(6, {0, 21, 0}), {}, none, run<sidInfoReply>},
    {11, "arrival", bytesAt(6, {0, 15, 0}), bytesAt(15, {0, 4}), none, run<arrival>},
    {12, "departure", bytesAt(6, {0, 15, 0}), bytesAt(15, {0, 5}), none, run<departure>},
    {13, "identity change", bytesAt(6, {0, 15, 0, 0}), bytesAt(15, {0, 23}), none, run<identityChange>},
    {14, "group start", bytesAt(6, {0, 15, 0}), bytesAt(15, {0, 10}), none, run<groupStart>},
    {15, "avatar data", bytesAt(6, {0, 15, 0}), bytesAt(15, {0, 21}), none, run<avatarData>},
    {16, "information avatar", bytesAt(6, {0, 19, 0}), {}, none, run<infoAvatar>},
    {17, "server advertisement", bytesAt(6, {0, 7, 0}), {}, sidMineAt9, run<serverAdvert>},
    {18, "buddy status", bytesAt(6, {0, 29, 0}), bytesAt(13, {0, 0, 2, 154, 0, 111}), sidMineAt9, run<buddyStatus>},
    {19, "buddy list", bytesAt(6, {0, 29, 0}), bytesAt(13, {0, 0, 2, 154, 0, 117}), sidMineAt9, run<buddyList>},
}};

// The bytes at 1-based position `at`, or nothing when the command does not
// hold all `size` of them.
bool range(std::string_view command, std::size_t at, std::size_t size, std::string_view& out) {
    if (at == 0 || at - 1 + size > command.size()) return false;
    out = command.substr(at - 1, size);
    return true;
}

// The `size` bytes at `from` in the low bytes of a word (first byte lowest);
// eight are read at once when the command holds them.
std::uint64_t wordAt(std::string_view command, std::size_t from, std::size_t size) {
    std::uint64_t word = 0;
    if (from + 8 <= command.size()) {
        std::memcpy(&word, command.data() + from, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return word;
    }
    for (std::size_t i = 0; i < size; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(command[from + i])} << (8 * i);
    }
    return word;
}

bool holds(std::string_view command, const ByteMatch& m) {
    if (m.size == 0) return true;
    if (m.at == 0 || m.at - 1u + m.size > command.size()) return false;
    const bool equal = (wordAt(command, m.at - 1u, m.size) & m.mask) == m.word;
    return equal != m.differs;
}

// --- the member comparisons ---

// sidMine's components are bytes (they come from the wire); the low eight
// bits are what the comparison can ever match.
std::array<char, 4> sidMineBytes(const Session& s) {
    auto b = [](std::int16_t v) { return static_cast<char>(v & 0xFF); };
    return {b(s.chat.sidMine.SidNo1), b(s.chat.sidMine.SidNo2), b(s.chat.sidMine.SidNo3), b(s.chat.sidMine.SidNo4)};
}

bool sidMineAt(std::string_view command, std::size_t at, const Session& s) {
    std::string_view got;
    const auto mine = sidMineBytes(s);
    return range(command, at, 4, got) && got == std::string_view(mine.data(), 4);
}

bool sidMineLast(std::string_view command, const Session& s) {
    return command.size() >= 4 && sidMineAt(command, command.size() - 3, s);
}

// botRoomCount as the 16 bits the wire carries: a counter that holds a two's
// complement (a room number of 32,768 or more) still matches its bytes.
bool roomCountAt(std::string_view command, std::size_t at, const Session& s) {
    std::string_view got;
    const auto bits = static_cast<std::uint16_t>(s.chat.botRoomCount);
    const char count[2] = {static_cast<char>(bits >> 8), static_cast<char>(bits & 0xFF)};
    return range(command, at, 2, got) && got == std::string_view(count, 2);
}

bool memberHolds(MemberTest test, const Session& s, std::string_view command) {
    switch (test) {
        case none: return true;
        case sidMineAt9: return sidMineAt(command, 9, s);
        case sidMineLast4: return sidMineLast(command, s);
        case roomCountAt9: return roomCountAt(command, 9, s);
    }
    return false;
}

}  // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

bool passes(const CatalogueEntry& test, const Session& s, std::string_view command) {
    return holds(command, test.first) && holds(command, test.second) &&
           memberHolds(test.member, s, command);
}

std::vector<int> classify(const Session& s, std::string_view command) {
    std::vector<int> numbers;
    for (const auto& test : kCatalogue) {
        if (passes(test, s, command)) numbers.push_back(test.number);
    }
    return numbers;
}

namespace {

constexpr CatalogueIndex kIndex{kCatalogue};

// One row's test and handler, compiled with that row's constants: its byte
// compares become immediate ones and its handler a direct call.
template <std::size_t Row>
bool runRow(Session& s, const Io& io, std::string_view command) {
    constexpr const CatalogueEntry& test = kCatalogue[Row];
    return passes(test, s, command) && test.run(s, io, command);
}

constexpr auto kRowRunners = []<std::size_t... Row>(std::index_sequence<Row...>) {
    return std::array<Handler, sizeof...(Row)>{&runRow<Row>...};
}(std::make_index_sequence<kCatalogue.size()>{});

}  // namespace

const CatalogueIndex& catalogueIndex() { return kIndex; }

void runCatalogue(Session& s, const Io& io, std::string_view command) {
    for (std::uint64_t left = kIndex.candidates(command); left != 0; left &= left - 1) {
        if (kRowRunners[static_cast<std::size_t>(__builtin_ctzll(left))](s, io, command)) return;
    }
}

void runCatalogue(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table, const CatalogueIndex& index) {
    for (std::uint64_t left = index.candidates(command); left != 0; left &= left - 1) {
        const auto& test = table[static_cast<std::size_t>(__builtin_ctzll(left))];
        if (passes(test, s, command) && test.run(s, io, command)) return;
    }
}

void runCatalogue(Session& s, const Io& io, std::string_view command,
                  std::span<const CatalogueEntry> table) {
    runCatalogue(s, io, command, table, CatalogueIndex(table));
}

}  // namespace parleybot::inbound
