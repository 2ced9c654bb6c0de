// Room listings (forms 3 and 1), arrivals and departures, through their
// handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/sid.h"
#include "control/session.h"
#include "control_rig.h"
#include "fakes.h"
#include "inbound/handlers.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;  // the fakes, the rig and the wire field builders

namespace {

using Names = std::vector<std::string>;


// A user entity as a listing carries it.
std::string user(std::string_view name) {
    // Apart from the name the entity is fixed; the 10 0 0 1 near its end is what is reported as
    // idIP. With "Ann" or "Bob" it takes 32 bytes.
    return bytesOf({1, 0, 7, 7, 7, 7, 0, 0}) + lp16(name) + bytesOf({0, 1}) + u16(0) + lp16("") +
           lp16("") + lp16("") + lp16("") + bytesOf({10, 0, 0, 1, 0, 0, 0});
}

// Snapshots the room members as roomChange is raised.
struct RoomEvents : RecordingEvents {
    const Session* s = nullptr;
    Session atRoomChange;
    void roomChange(Text a, Text b, Text c, Text d, Text e, bool f, Text g, std::int16_t h, Text i,
                    Text j) override {
        // A full copy, taken before the event is recorded, so what the handler writes afterwards
        // cannot slip into it.
        atRoomChange = *s;
        RecordingEvents::roomChange(a, b, c, d, e, f, g, h, i, j);
    }
};

struct Rig : SessionRig<RoomEvents> {
    Rig() { events.s = &s; }
};

const std::string kCorridor = sid(30, 31, 32, 33);
const std::string kInner = sid(10, 11, 12, 13);
const std::string kOuter = sid(20, 21, 22, 23);

std::string properties(std::size_t occupants) {
    // 14 bytes in all, a size the cut cases below count on. The 12 values differ so that a shifted
    // read shows in the last roomChange text.
    return bytesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) + u16(occupants);
}

// The fields of a listing in either form; the writer puts them in the
// form's order.
struct Room {
    int form = 3;
    int instance = 0;
    std::string address = "vp://lobby";
    std::string positions = bytesOf({0});  // form 1: flag byte, then the block
    std::string number = bytesOf({1, 7});  // the room number block
    std::string privateName;               // written when the block is the zero byte
    std::string type = bytesOf({8, 0});
    std::size_t occupants = 0;
    // For the default room type the name is the length-prefixed text at byte 4, after three bytes
    // of filler. When occupants are announced, their entities take the body's place.
    std::string body = "abc" + lp16("Lobby");
};

std::string listing(const Room& r) {
    // A number block of the single zero byte means a private room, and only then does a name
    // follow it.
    const std::string numberAndName = r.number + (r.number == bytesOf({0}) ? lp16(r.privateName) : "");
    std::string payload = bytesOf({0, 15, 0}) + u16(r.instance) + sid(9, 9, 9, 9) + bytesOf({0, r.form});
    if (r.form == 3) {
        payload += kCorridor + r.type + lp16(r.address) + numberAndName + kInner + kOuter;
    } else {
        // Form 1 has the position block ahead of the number block, and the corridor SID and type
        // after both, so their place depends on several fields of varying length. Form 3 has them
        // at fixed offsets.
        payload += lp16(r.address) + r.positions + numberAndName + kCorridor + r.type + kInner + kOuter;
    }
    return frameOf(1, payload + properties(r.occupants) + r.body);
}

void handle(Rig& rig, const Room& r) {
    if (r.form == 3) {
        inbound::roomListingForm3(rig.s, rig.io, listing(r));
    } else {
        inbound::roomListingForm1(rig.s, rig.io, listing(r));
    }
}

struct Expected {
    std::string roomName, roomURL;
    bool isitpr;
    std::string prName;
    std::int32_t roomType;
    std::string roomNum;
};

struct ListingCase {
    const char* what;
    Room room;
    Expected expected;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
Room with(void (*change)(Room&)) {
    Room r;
    change(r);
    return r;
}

std::vector<ListingCase> listingCases() {
    // roomNum writes each byte of the number block with a space in front, and the URL shows the
    // byte after the count, so 3 200 1 2 ends in "[200]". A private room's URL is its name, then
    // the address in "[PR:...]"; without a name it begins with the space. Types are signed 16-bit:
    // 8 129 is 8 * 256 + 129 = 2,177, and 129 0 is 33,024 - 65,536 = -32,512. In form 1, flag 1
    // and count 2 bring two 16-bit values, so six bytes must be skipped to reach the number.
    return {
        {"form 3, public room 1 7", Room{},
         {"Lobby", "vp://lobby [7]", false, "", 2048, " 1 7"}},
        {"form 3, private room x",
         with([](Room& r) { r.number = bytesOf({0}); r.privateName = "x"; }),
         {"Lobby", "x [PR:vp://lobby]", true, "x", 2048, " 0"}},
        {"form 3, private room without a name",
         with([](Room& r) { r.number = bytesOf({0}); }),
         {"Lobby", " [PR:vp://lobby]", true, "", 2048, " 0"}},
        {"room number block of three bytes",
         with([](Room& r) { r.number = bytesOf({3, 200, 1, 2}); }),
         {"Lobby", "vp://lobby [200]", false, "", 2048, " 3 200 1 2"}},
        {"room type 8 129 names the room by B's second text",
         with([](Room& r) { r.type = bytesOf({8, 129}); r.body = "1234567" + lp16("first") + lp16("Hall"); }),
         {"Hall", "vp://lobby [7]", false, "", 2177, " 1 7"}},
        {"room type 8 32 names the room by the text at B's byte 4",
         with([](Room& r) { r.type = bytesOf({8, 32}); r.body = "xyz" + lp16("Den") + lp16("other"); }),
         {"Den", "vp://lobby [7]", false, "", 2080, " 1 7"}},
        {"room type 129 0 carries its two's complement",
         with([](Room& r) { r.type = bytesOf({129, 0}); }),
         {"Lobby", "vp://lobby [7]", false, "", -32512, " 1 7"}},
        {"form 1 with flag 0",
         with([](Room& r) { r.form = 1; }),
         {"Lobby", "vp://lobby [7]", false, "", 2048, " 1 7"}},
        {"form 1 with flag 1 and count 2",
         with([](Room& r) { r.form = 1; r.positions = bytesOf({1, 2, 0, 9, 0, 9}); }),
         {"Lobby", "vp://lobby [7]", false, "", 2048, " 1 7"}},
        {"form 1, private room x",
         with([](Room& r) { r.form = 1; r.number = bytesOf({0}); r.privateName = "x"; }),
         {"Lobby", "x [PR:vp://lobby]", true, "x", 2048, " 0"}},
    };
}

}  // namespace

TEST(RoomListing, RoomChangeFields) {
    for (const auto& c : listingCases()) {
        Rig rig;
        handle(rig, c.room);
        ASSERT_EQ(rig.events.names(), Names{"roomChange"}) << c.what;
        const auto& args = rig.events.events[0].args;
        const auto& x = c.expected;
        // The event's order is corridor, outer, inner, while the command carries the inner SID
        // before the outer one.
        EXPECT_EQ(std::get<std::string>(args[0]), "30 31 32 33") << c.what;
        EXPECT_EQ(std::get<std::string>(args[1]), "20 21 22 23") << c.what;
        EXPECT_EQ(std::get<std::string>(args[2]), "10 11 12 13") << c.what;
        EXPECT_EQ(std::get<std::string>(args[3]), x.roomName) << c.what;
        EXPECT_EQ(std::get<std::string>(args[4]), x.roomURL) << c.what;
        EXPECT_EQ(std::get<bool>(args[5]), x.isitpr) << c.what;
        EXPECT_EQ(std::get<std::string>(args[6]), x.prName) << c.what;
        EXPECT_EQ(std::get<std::int32_t>(args[7]), x.roomType) << c.what;
        EXPECT_EQ(std::get<std::string>(args[8]), x.roomNum) << c.what;
        EXPECT_EQ(std::get<std::string>(args[9]), " 1 2 3 4 5 6 7 8 9 10 11 12 0 0") << c.what;
    }
}

TEST(RoomListing, MembersAreWrittenBeforeRoomChange) {
    Rig rig;
    // 9 is not the listing's instance, so a 3 in the snapshot shows that the session was updated
    // before the event went out.
    rig.s.chat.botRoomCount = 9;
    handle(rig, with([](Room& r) { r.form = 1; r.instance = 3; }));
    const Session& seen = rig.events.atRoomChange;
    EXPECT_EQ(seen.chat.botRoomCount, 3);
    EXPECT_EQ(codec::sidText(seen.chat.RoomSidcorridor), "30 31 32 33");
    EXPECT_EQ(codec::sidText(seen.chat.RoomSidin), "10 11 12 13");
    EXPECT_EQ(codec::sidText(seen.chat.RoomSidout), "20 21 22 23");
    EXPECT_EQ(rig.s.chat.botRoomCount, 3);
}

TEST(RoomListing, Form3LeavesTheRoomCounterAlone) {
    Rig rig;
    rig.s.chat.botRoomCount = 9;
    handle(rig, with([](Room& r) { r.instance = 3; }));
    EXPECT_EQ(rig.s.chat.botRoomCount, 9);
    EXPECT_EQ(codec::sidText(rig.s.chat.RoomSidin), "10 11 12 13");
}

TEST(RoomListing, Form1InstanceNumberCarriesItsTwosComplement) {
    Rig rig;
    handle(rig, with([](Room& r) { r.form = 1; r.instance = 0x8001; }));
    EXPECT_EQ(rig.s.chat.botRoomCount, -32767);
}

TEST(RoomListing, OccupantsFollowRoomChangeFromTheBodysFirstByte) {
    for (int form : {3, 1}) {
        Rig rig;
        Room r;
        r.form = form;
        r.occupants = 2;
        // The entities begin at the very first byte of the body, where the default body has its
        // filler. The count of 2 ends the reading, so "trailing" is not taken for a third.
        r.body = user("Ann") + user("Bob") + "trailing";
        handle(rig, r);
        ASSERT_EQ(rig.events.names(), (Names{"roomChange", "usrEnterance", "usrEnterance"})) << form;
        EXPECT_EQ(std::get<Entity>(rig.events.events[1].args[0]).Fullstring, user("Ann")) << form;
        EXPECT_EQ(std::get<Entity>(rig.events.events[2].args[0]).name, "Bob") << form;
    }
}

TEST(RoomListing, MoreOccupantsAnnouncedThanPresentEndsAfterTheLastOne) {
    Rig rig;
    Room r;
    r.occupants = 2;
    r.body = user("Ann");
    // The listing is not checked as a whole up front: roomChange and Ann's arrival have already
    // been raised when the missing second entity throws.
    EXPECT_THROW(handle(rig, r), InvalidArgument);
    EXPECT_EQ(rig.events.names(), (Names{"roomChange", "usrEnterance"}));
}

// With no sink the occupants are only measured: the listing still fails
// where the third one is missing and sets the room; a sink the host sets
// in a yield while the room event's texts are written hears every occupant
// whole.
TEST(RoomListing, OccupantsHeardOrNotEndAlike) {
    struct Case {
        const char* what;
        bool sinkAtStart;
        bool hostSetsSink;
        Names heard;
    };
    const Case cases[] = {
        {"a sink throughout", true, false, {"roomChange", "usrEnterance", "usrEnterance"}},
        {"no sink", false, false, {}},
        {"a sink set by the host in a yield", false, true, {"roomChange", "usrEnterance", "usrEnterance"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (!c.sinkAtStart) rig.gate.setSink(nullptr);
        if (c.hostSetsSink) {
            // Runs on each yield and sets the same sink again; the first yield comes before
            // roomChange is raised. So the handler cannot settle at its start whether anyone is
            // listening: this case must hear the same three events as the first.
            rig.host.duringYield = [&] {
                rig.gate.setSink(&rig.events);
                return false;
            };
        }
        Room r;
        r.number = bytesOf({250}) + std::string(250, '\x05');  // long enough to yield
        // One more than the body holds, so each case ends in InvalidArgument, with or without a
        // sink.
        r.occupants = 3;
        r.body = user("Ann") + user("Bob");
        EXPECT_THROW(handle(rig, r), InvalidArgument) << c.what;
        ASSERT_EQ(rig.events.names(), c.heard) << c.what;
        // The room stays set although the call threw; nothing is rolled back.
        EXPECT_EQ(rig.s.chat.RoomSidin, codec::sidSet(kInner)) << c.what;
        if (c.heard.empty()) continue;
        EXPECT_EQ(std::get<Entity>(rig.events.events[1].args[0]).Fullstring, user("Ann")) << c.what;
        EXPECT_EQ(std::get<Entity>(rig.events.events[2].args[0]).Fullstring, user("Bob")) << c.what;
        EXPECT_EQ(std::get<Entity>(rig.events.events[2].args[0]).idIP, "10 0 0 1") << c.what;
    }
}

TEST(RoomListing, TooShortForItsSidsChangesNothing) {
    // The default room: header and room event 16 bytes, then form 3 has the
    // corridor SID at 17, the type at 21, the address (2 + 10 bytes) at 23
    // and the number block 1 7 at 35; form 1 has the address at 17, the flag
    // at 29, the number block at 30 and the corridor SID at 32.
    struct Case {
        const char* what;
        int form;
        std::size_t keep;  // bytes of the command left
    };
    // Behind the outer SID lie the 14 property bytes and the body, so whole3 less these two is
    // where that SID ends. Taking 6 more off leaves 2 bytes of the inner SID; taking 1 off leaves
    // 3 of the outer.
    const std::size_t whole3 = listing(Room{}).size();
    // Positions count from 1, so keeping 35 bytes in form 3 leaves the number block's length byte
    // and nothing of its value. In form 1 the inner SID starts at 38, after the corridor SID (32
    // to 35) and the type (36 and 37), and keeping 40 leaves three of its bytes.
    const Case cases[] = {
        {"form 3, cut inside the corridor SID", 3, 18},
        {"form 3, cut after the number block's length byte", 3, 35},
        {"form 3, cut inside the inner SID", 3, whole3 - Room{}.body.size() - 14 - 6},
        {"form 3, cut inside the outer SID", 3, whole3 - Room{}.body.size() - 14 - 1},
        {"form 1, cut after the number block's length byte", 1, 30},
        {"form 1, cut inside the corridor SID", 1, 33},
        {"form 1, cut inside the inner SID", 1, 32 + 4 + 2 + 2},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.s.chat.botRoomCount = 9;
        Room r;
        r.form = c.form;
        // The command says 3 and the session holds 9, so a form 1 handler that stored the counter
        // before all SIDs were read would be caught.
        r.instance = 3;
        std::string command = listing(r);
        command.resize(c.keep);
        auto run = c.form == 3 ? inbound::roomListingForm3 : inbound::roomListingForm1;
        EXPECT_THROW(run(rig.s, rig.io, command), InvalidArgument) << c.what;
        EXPECT_TRUE(rig.events.events.empty()) << c.what;
        EXPECT_EQ(rig.s.chat.botRoomCount, 9) << c.what;
        EXPECT_EQ(rig.s.chat.RoomSidcorridor, sidNo{}) << c.what;
        EXPECT_EQ(rig.s.chat.RoomSidin, sidNo{}) << c.what;
    }
}

TEST(RoomListing, LongRoomNumberBlockLetsTheHostRunOncePerByte) {
    Rig rig;
    handle(rig, with([](Room& r) { r.number = bytesOf({250}) + std::string(250, '\x05'); }));
    // The block is 1 + 250 = 251 bytes long, and each of them yields once while the block is
    // written as text. The URL still takes just the byte after the count, 5.
    EXPECT_EQ(rig.host.yields, 251u);
    EXPECT_EQ(rig.events.text(DispatchId::roomChange, 4), "vp://lobby [5]");
}

TEST(Arrival, OneEntityAndExtraBytesIgnored) {
    Rig rig;
    // Unlike a listing, an arrival carries no count of entities: one is read, and the bytes of the
    // second are left alone.
    const std::string command =
        frameOf(1, bytesOf({0, 15, 0, 0, 1}) + sid(7, 7, 7, 7) + bytesOf({0, 4}) + user("Ann") + user("Bob"));
    inbound::arrival(rig.s, rig.io, command);
    ASSERT_EQ(rig.events.names(), Names{"usrEnterance"});
    const auto& e = std::get<Entity>(rig.events.events[0].args[0]);
    EXPECT_EQ(e.Fullstring, user("Ann"));
    EXPECT_EQ(e.name, "Ann");
}

TEST(Departure, SidAndUrl) {
    struct Case {
        const char* what;
        std::string url;
    };
    // 40,000 is above 32,767, so the URL's 16-bit length must be read as unsigned, unlike the room
    // type and instance number, which are reported as signed.
    const Case cases[] = {{"a short URL", "vp://lobby"}, {"a URL of 40,000 bytes", std::string(40000, 'u')}};
    for (const auto& c : cases) {
        Rig rig;
        const std::string command =
            frameOf(1, bytesOf({0, 15, 0, 0, 1}) + sid(5, 6, 7, 8) + bytesOf({0, 5}) + lp16(c.url));
        inbound::departure(rig.s, rig.io, command);
        ASSERT_EQ(rig.events.names(), Names{"roomExiting"}) << c.what;
        EXPECT_EQ(rig.events.text(DispatchId::roomExiting, 0), "5 6 7 8") << c.what;
        EXPECT_EQ(rig.events.text(DispatchId::roomExiting, 1), c.url) << c.what;
    }
}
