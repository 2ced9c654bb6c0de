// `parleybot fleet`: what a fleet is before anything connects. The bots'
// names, which room each enters, the text each talks, how many talks the
// fleet should hear, and how many open files it needs: plain values, so the
// whole plan is checked without a socket.
//
// Names: the control appends "_guest" and a suffix of 999 values to a guest's
// base name, and every control draws the same suffixes in the same order, so
// the base names alone keep the fleet's bots apart: PREFIX then the bot's
// index, zero-padded to one width (fleet00000 ... fleet09999).
//
// Talks: each bot in a room says "fleet talk INDEX" once. The reference
// server relays a talk to everyone in the room, the speaker included; the
// fleet counts what each bot hears from the other bots of its room, so a
// room of n bots of which t talked should hear t x (n - 1) talks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parleybot::cli::fleet {

inline constexpr std::size_t kBotsPerRoom = 100;     // the default spread
inline constexpr std::size_t kSpareDescriptors = 64; // stdio, the loop, the resolver
// Logins under way at once by default: a whole fleet of the usual size. Paced
// logins spread the arrivals in a room over time, so every arrival notice
// reaches each bot in a send and a receive of its own; started together, the
// server's busy turns gather the notices a bot is sent into a few writes. On
// loopback 10,000 bots take about 2 s so and 5 to 6 s with 200 in flight.
inline constexpr std::size_t kDefaultInFlight = 10000;
// Connects the server has not yet spoken to, at most; 0, the default: no
// bound. Those wait in its accept queue, whose size the kernel caps
// (somaxconn, 4096 on most systems): a connect arriving at a full queue is
// dropped and retried by the kernel only after 1 s (then 3 s). A bound keeps
// the queue from overflowing when the server is slow to accept, but every
// bound below the fleet's size spreads the logins out (the bots past it start
// only as the first ones are greeted), which costs the batching above: on
// loopback 10,000 bots took 2.5 to 3.1 s with 2,048 and 2.3 to 2.9 s with
// 8,192, against 1.9 to 2.8 s with none, and the reference server drains its
// queue at every readiness, so none overflowed either way.
inline constexpr std::size_t kDefaultUngreeted = 0;

struct Plan {
    std::string host;
    std::uint16_t port = 0;
    std::size_t count = 0;
    std::size_t rooms = 0;          // 0: one room per kBotsPerRoom bots
    bool talk = false;
    std::size_t inFlight = kDefaultInFlight;  // connects started and not yet logged in
    std::size_t ungreeted = kDefaultUngreeted;  // of them, not yet spoken to by the server; 0: any
    std::string namePrefix = "fleet";
};

// The number of rooms the bots spread over (at least 1, at most count).
std::size_t roomCount(const Plan& plan);
// The room a bot enters: bots are dealt to the rooms in turn.
std::size_t roomOf(const Plan& plan, std::size_t bot);
// The address of a room: its own page, room number 1.
std::string roomUrl(std::size_t room);
// The base name a bot logs in under.
std::string baseName(const Plan& plan, std::size_t bot);

// The open files a fleet uses: one per bot, twice that with the server in
// the same process, and a few to spare.
std::size_t descriptorsNeeded(std::size_t count, bool embedded);

std::string talkText(std::size_t bot);
// The bot whose talk this is, or nullopt for any other text.
std::optional<std::size_t> talkFrom(std::string_view text);

// What a room should hear: every talk of it, by every other bot in it.
struct RoomTalks {
    std::size_t present = 0;   // bots in the room when the talks went out
    std::size_t talked = 0;    // of them, those that talked
};
std::uint64_t expectedDeliveries(const std::vector<RoomTalks>& rooms);

}  // namespace parleybot::cli::fleet
