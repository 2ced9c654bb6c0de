// A form-1 room listing of 200 user occupants pushed through the program's
// own Socket, beside the literal reading of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "literal/literal.h"
#include "public_program.h"

namespace {

using namespace parleybot;
using namespace parleybot::publicbench;

// One frame is built by hand and delivered to both the control and a literal receiver. Checking
// handlers first compare the events each raises with the values that went into the frame; they are
// then replaced by plain counters, or by none, so the comparisons on occupants are not part of the
// timed work. The timed loop covers the control alone, and the slices after it give the ratio to
// the literal receiver. The same receiver and bot take the listing over and over, so both must
// accept a repeated listing.
constexpr int kOccupants = 200;
constexpr int kListingRoom = 7;

// Three digits keep each name the same length, as in guest007, so every occupant encodes to 61
// bytes.
std::string numbered(const char* lead, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d", lead, i);
    return buf;
}

std::string u16(int v) { return bytes({(v >> 8) & 0xFF, v & 0xFF}); }

std::string occupant(int i) {
    return bytes({1, 0, 10, 0, 1, i, 2}) + u16(100 + i) + u16(200) + bytes({0}) +
           lp16(numbered("guest", i)) + u16(i) + u16(1) + bytes({0, 0, 5}) + lp16("v") +
           lp16(numbered("Nick ", i)) + lp16("") + lp16("") + lp16("pbot/1") +
           bytes({127, 0, 0, 1, 0, 0, 0});
}

// The url check expects the name and room number joined as "lounge [7]", so a change to
// kListingRoom must reach both handlers that compare it. The bytes 8 0 are the type, 8 * 256 =
// 2048. The final u16 announces how many occupants follow.
std::string listingFrame() {
    std::string payload = bytes({0, 15, 0}) + u16(kListingRoom) + bytes({9, 9, 9, 9, 0, 1}) +
                          lp16("lounge") + bytes({0, 1, 7, 30, 31, 32, 33, 8, 0, 10, 11, 12, 13, 20, 21, 22, 23}) +
                          std::string(12, '\0') + u16(kOccupants);
    for (int i = 0; i < kOccupants; ++i) payload += occupant(i);
    return frame(1, payload);
}

struct ListingCheck : ParleyBotEvents {
    int changes = 0, entered = 0, wrong = 0;
    void roomChange(Text corridor, Text out, Text in, Text, Text url, bool, Text, std::int16_t type,
                    Text, Text) override {
        ++changes;
        wrong += corridor != "30 31 32 33" || out != "20 21 22 23" || in != "10 11 12 13" ||
                 url != "lounge [7]" || type != 2048;
    }
    // The running count doubles as the expected index, so an occupant that is missing or out of
    // order makes the later ones count as wrong.
    void usrEnterance(const Entity& e) override {
        const int i = entered++;
        wrong += e.name != numbered("guest", i) || e.idNick != numbered("Nick ", i) ||
                 e.idIP != "127 0 0 1" || e.Fullstring != occupant(i);
    }
};

struct EntryCount : ParleyBotEvents {
    std::int64_t entered = 0;
    void usrEnterance(const Entity&) override { ++entered; }
};

// With `heard`, the timed loop has the program's sink counting every
// usrEnterance and the literal reading's handler counting its entities;
// without, neither has one.
void roomListing(benchmark::State& state, bool heard) {
    Program program;
    const std::string listing = listingFrame();
    {
        ListingCheck check;
        program.bot.setEvents(&check);
        program.socket.receive(listing, 64 * 1024);
        program.bot.setEvents(nullptr);
        // The size is 5 bytes of header, 50 of room fields and 200 * 61 of occupants, 12255 in
        // all. That is below the 64 KiB chunk, so the listing arrives in one piece.
        bench::require(listing.size() == 12255 && check.changes == 1 && check.entered == kOccupants &&
                           check.wrong == 0,
                       "public_inbound_room_listing", "the listing did not raise its room and 200 users");
    }
    literal::Receiver reference;
    int rooms = 0, entered = 0, wrong = 0;
    reference.onRoom = [&](const literal::Room& r) {
        ++rooms;
        wrong += r.corridor != "30 31 32 33" || r.out != "20 21 22 23" || r.url != "lounge [7]";
    };
    reference.onEnter = [&](const literal::Entity& e) { wrong += e.fullstring != occupant(entered++ % kOccupants); };
    reference.arrive(listing);
    bench::require(rooms == 1 && entered == kOccupants && wrong == 0, "public_inbound_room_listing",
                   "the literal reading did not raise the room and its 200 users");
    // Drops the comparing handler, which rebuilds an occupant for each entity and would slow the
    // literal side's slices.
    reference.onEnter = {};
    EntryCount counting;
    std::int64_t literalEntered = 0;
    if (heard) {
        program.bot.setEvents(&counting);
        reference.onEnter = [&](const literal::Entity&) { ++literalEntered; };
    }
    const auto oursPass = [&] { program.socket.receive(listing, 64 * 1024); };
    for (auto _ : state) oursPass();
    reportAgainstLiteral(state, 1, oursPass, 1, [&] { reference.arrive(listing); });
    // The sink comes off before the function returns, because counting is destroyed before
    // program.
    program.bot.setEvents(nullptr);
    // Only a count above zero can be required, as the number of passes depends on the speed of the
    // machine.
    bench::require(!heard || (counting.entered > 0 && literalEntered > 0), "public_inbound_room_listing",
                   "the sinks did not hear the occupants");
    bench::reportRate(state, "listings/s", 1);
}

void public_inbound_room_listing(benchmark::State& state) { roomListing(state, true); }
BENCHMARK(public_inbound_room_listing);

void public_inbound_room_listing_unheard(benchmark::State& state) { roomListing(state, false); }
BENCHMARK(public_inbound_room_listing_unheard);

}  // namespace
