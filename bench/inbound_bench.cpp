// Inbound throughput through a logged-in control on a fake socket, with a
// sink that ignores every event: a stream of talk frames, one long avatar
// frame in 1 KiB chunks beside a plain memcpy of the same size, and a room
// listing of 200 users. Each case first checks, once, with a sink that
// records, that the control raised exactly what the bytes say.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fakes.h"
#include "logged_in.h"
#include "talk_stream.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::Entity;
using parleybot::bench::require;
using parleybot::bench::LoggedIn;
using parleybot::testing::bytesOf;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::frameOf;
using parleybot::testing::lp16;
using parleybot::testing::sid;
using parleybot::testing::u16;
using Text = std::string_view;

// The frames built below carry the count that LoggedIn defines, so that frame and control agree on
// the room.
constexpr std::int16_t kRoomCount = LoggedIn::kRoomCount;


// --- inbound_talk_stream ---

using parleybot::bench::kTalkGesture;
using parleybot::bench::kTalkMessage;

// Tallies events instead of stopping at the first bad one. The two counters work together: talks
// shows a lost or repeated event, wrong shows one with altered values.
struct TalkCheck : parleybot::ParleyBotEvents {
    std::int64_t talks = 0, wrong = 0;
    void actTalking(Text from, Text to, Text message, Text gesture) override {
        ++talks;
        // The whole condition is one bool, so an event adds at most 1 however many of its values
        // differ.
        wrong += from != "9 9 9 9" || to != "1 2 3 4" || message != kTalkMessage ||
                 gesture != kTalkGesture;
    }
};

void inbound_talk_stream(benchmark::State& state) {
    const parleybot::bench::TalkStream talks;
    const std::string& talk = talks.talk;
    const std::string& stream = talks.bytes;
    const std::int64_t frames = talks.frames;
    constexpr std::size_t kChunk = 64 * 1024;
    LoggedIn control;
    {
        TalkCheck check;
        control.bot.setEvents(&check);
        control.arriveInChunks(stream, kChunk);
        // The control outlives check, so the sink must be detached before this scope ends;
        // otherwise the timed loop would raise events on a destroyed object.
        control.bot.setEvents(nullptr);
        require(talk.size() == 60, "inbound_talk_stream", "the talk frame is not 60 bytes");
        require(check.talks == frames && check.wrong == 0, "inbound_talk_stream",
                "not every frame raised actTalking with its values");
    }
    for (auto _ : state) control.arriveInChunks(stream, kChunk);
    // One iteration delivers the whole stream, so the rate is iterations times the frames in it.
    parleybot::bench::reportRate(state, "frames/s", frames);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(inbound_talk_stream)->Unit(benchmark::kMillisecond);

// --- inbound_large_frame, memcpy_reference ---

constexpr std::int16_t kAvatarNumber = 3;

// One avatar-data frame of `total` bytes: the image (as long as its 16-bit
// length allows), then bytes no field reads.
std::string avatarFrame(std::size_t total, std::string& image) {
    // 65,535 is the largest length a 16-bit prefix can hold.
    image = parleybot::bench::randomBytes(65535);
    std::string payload = bytesOf({0, 15, 0}) + u16(kRoomCount) + sid(9, 9, 9, 9) +
                          bytesOf({0, 21}) + u16(kAvatarNumber) + bytesOf({0, 0}) + lp16(image);
    // The five bytes taken off are the header that frameOf adds, which brings the finished frame
    // to total bytes. The total must leave room for the image and the fields before it, or resize
    // would cut them off instead of adding filler.
    payload.resize(total - 5, 'x');
    return frameOf(1, payload);
}

// Compares the loaded avatar with the image that went into the frame. The image pointer is
// borrowed and has to be set before the first event, since idAVloaded dereferences it without a
// test.
struct AvatarCheck : parleybot::ParleyBotEvents {
    const std::string* image = nullptr;
    std::int64_t loaded = 0, wrong = 0;
    void idAVloaded(Text from, std::int16_t number, Text data) override {
        ++loaded;
        wrong += from != "9 9 9 9" || number != kAvatarNumber || data != *image;
    }
};

void inbound_large_frame(benchmark::State& state, std::size_t total) {
    constexpr std::size_t kChunk = 1024;
    std::string image;
    const std::string frame = avatarFrame(total, image);
    LoggedIn control;
    {
        AvatarCheck check;
        check.image = &image;
        control.bot.setEvents(&check);
        control.arriveInChunks(frame, kChunk);
        control.bot.setEvents(nullptr);
        // bytesHeld must be 0 as well: a remainder in the receive buffer would be joined to the
        // next frame, and the timed passes would no longer start on a frame boundary.
        require(frame.size() == total && check.loaded == 1 && check.wrong == 0 &&
                    parleybot::testing::bytesHeld(control.bot) == 0,
                "inbound_large_frame", "the avatar frame was not cut and raised once");
    }
    for (auto _ : state) control.arriveInChunks(frame, kChunk);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
}
BENCHMARK_CAPTURE(inbound_large_frame, 1MiB, std::size_t{1} << 20)->Unit(benchmark::kMillisecond);
// The size includes the header, so the payload is 16,777,216 - 5 = 16,777,211 bytes, which still
// fits a three-byte length (at most 16,777,215).
BENCHMARK_CAPTURE(inbound_large_frame, 16MiB, std::size_t{16} << 20)->Unit(benchmark::kMillisecond);

void memcpy_reference(benchmark::State& state) {
    // The same size as the 16MiB frame case, so the two byte rates can be read side by side.
    constexpr std::size_t kSize = std::size_t{16} << 20;
    const std::string from = parleybot::bench::randomBytes(kSize);
    std::string to(kSize, '\0');
    std::memcpy(to.data(), from.data(), kSize);
    require(to == from, "memcpy_reference", "the copy differs");
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kSize);
        // Makes the compiler treat the written memory as observed, so that it does not drop copies
        // whose result is not used in the loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}
BENCHMARK(memcpy_reference)->Unit(benchmark::kMillisecond);

// --- inbound_room_listing ---

constexpr int kOccupants = 200;

// Three padded digits keep the texts equally long for the indexes used here: 7 gives guest007 and
// 199 gives guest199. The fixed listing size checked below depends on this.
std::string numbered(const char* lead, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d", lead, i);
    return buf;
}

// A user as the reference server writes one: a position block of one point
// and the byte after it, name, avatar number, one parameter, the four texts,
// an address and the end code.
std::string occupant(int i) {
    // The 2 counts coordinates, not points: two 16-bit values make up the one point, and the zero
    // after them closes the block.
    return bytesOf({1, 0}) + sid(10, 0, 1, i) + bytesOf({2}) + u16(100 + i) + u16(200) +
           bytesOf({0}) + lp16(numbered("guest", i)) + u16(i) + u16(1) + bytesOf({0, 0, 5}) +
           lp16("v") + lp16(numbered("Nick ", i)) + lp16("") + lp16("") + lp16("pbot/1") +
           bytesOf({127, 0, 0, 1, 0, 0, 0});
}

// A form-1 listing of a public room 1 7 with kOccupants users.
std::string listingFrame() {
    // The bytes 1, 7 are a length of one and the room number 7. The 12 zero bytes and the user
    // count after them form one 14-byte block, so the count has to stay directly before the first
    // user.
    std::string payload = bytesOf({0, 15, 0}) + u16(kRoomCount) + sid(9, 9, 9, 9) +
                          bytesOf({0, 1}) + lp16("lounge") + bytesOf({0}) + bytesOf({1, 7}) +
                          sid(30, 31, 32, 33) + bytesOf({8, 0}) + sid(10, 11, 12, 13) +
                          sid(20, 21, 22, 23) + std::string(12, '\0') + u16(kOccupants);
    for (int i = 0; i < kOccupants; ++i) payload += occupant(i);
    return frameOf(1, payload);
}

// Checks the room and each user against the values the frame was built from. Users are matched by
// arrival order, so a swapped pair counts as wrong even if both are decoded correctly.
struct ListingCheck : parleybot::ParleyBotEvents {
    int changes = 0, entered = 0, wrong = 0;
    void roomChange(Text corridor, Text out, Text in, Text, Text url, bool isPrivate, Text,
                    std::int16_t type, Text number, Text) override {
        ++changes;
        // The frame holds the corridor, type, in and out in that order, while the event passes out
        // before in. The type bytes 8, 0 read as 8 * 256 = 2048, and the number keeps its leading
        // space.
        wrong += corridor != "30 31 32 33" || out != "20 21 22 23" || in != "10 11 12 13" ||
                 url != "lounge [7]" || isPrivate || type != 2048 || number != " 1 7";
    }
    void usrEnterance(const Entity& e) override {
        const int i = entered++;
        // Fullstring is compared with the complete encoding, which also catches a user cut one
        // byte too early or too late.
        wrong += e.name != numbered("guest", i) || e.idNick != numbered("Nick ", i) || !e.idLoc.empty() ||
                 e.idversion != "pbot/1" || e.idIP != "127 0 0 1" ||
                 e.sID != parleybot::sidNo{10, 0, 1, static_cast<std::int16_t>(i)} ||
                 e.Fullstring != occupant(i);
    }
};

void inbound_room_listing(benchmark::State& state) {
    const std::string frame = listingFrame();
    LoggedIn control;
    {
        ListingCheck check;
        control.bot.setEvents(&check);
        control.socket.arrive(frame);
        control.bot.setEvents(nullptr);
        // The header takes 5 bytes, the room fields 50 and each user 61: 5 + 50 + 200 * 61 =
        // 12,255. A changed text in occupant or listingFrame changes this number.
        require(frame.size() == 12255, "inbound_room_listing", "the listing is not 12,255 bytes");
        require(check.changes == 1 && check.entered == kOccupants && check.wrong == 0,
                "inbound_room_listing", "the listing did not raise its room and 200 users");
    }
    // The whole listing arrives in one call, so this case includes no reassembly from chunks.
    for (auto _ : state) control.socket.arrive(frame);
    parleybot::bench::reportRate(state, "listings/s", 1);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(inbound_room_listing);

}  // namespace
