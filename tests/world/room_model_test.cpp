// The room model fed events in the order the control raises them: each
// inbound unit begins with cmdIn; a listing is roomChange and one
// usrEnterance per occupant in one unit, an arrival a unit of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parleybot/errors.h"
#include "world/room_model.h"

namespace parleybot::world {
namespace {

// login() announces this SID as the bot's own, and enter() lists it, which is how the model can
// tell the bot from the others.
const std::string kSelf = "1 0 0 9";

Entity entity(const std::string& name, const std::string& sid, int x = 0, int y = 0) {
    Entity e;
    e.name = name;
    e.sID = Sid::fromText(sid).record();
    // Each coordinate takes two bytes, high byte first: x = 300 is stored as 1 and 44. A low byte
    // above 127 may turn negative as a char but keeps its bits.
    e.XY = {2, static_cast<char>(x / 256), static_cast<char>(x % 256), static_cast<char>(y / 256),
            static_cast<char>(y % 256), 0};
    return e;
}

// The 14 property bytes in spaced notation, the occupant count last.
std::string properties(int occupants) { return " 1 2 3 4 5 6 7 8 9 10 11 12 0 " + std::to_string(occupants); }

// How a room is entered, and what the control's roomChange says of it.
struct Entry {
    // change is what the model is fed; address, number and isPrivate are what its Room must say
    // afterwards.
    const char* name;
    owned::roomChange change;
    std::string address;
    int number;
    bool isPrivate;
};

std::vector<Entry> entries() {
    // properties(3) announces three occupants, and the two copies below keep that count. A test
    // that wants the listing complete therefore enters the bot and two others.
    owned::roomChange form3{"30 31 32 33", "20 21 22 23", "10 11 12 13", "Lobby", "vp://lobby [7]", false, "", 2048,
                            " 1 7", properties(3)};
    owned::roomChange form1 = form3;  // same fields; the server counts instances beside them
    form1.roomURL = "vp://hall [2]";
    form1.roomNum = " 1 2";
    // The address expected for a private room is the one inside the brackets after "PR:", not the
    // name in front, and its number is 0.
    owned::roomChange privateRoom = form3;
    privateRoom.roomURL = "den [PR:vp://lobby]";
    privateRoom.isitpr = true;
    privateRoom.prName = "den";
    privateRoom.roomNum = " 0";
    return {{"listing form 3", form3, "vp://lobby", 7, false},
            {"listing form 1", form1, "vp://hall", 2, false},
            {"private room", privateRoom, "vp://lobby", 0, true}};
}

// changes gathers what every feed returned, in order, until a test clears it. The helpers keep to
// the order the model depends on: login first, and a cmdIn before the events of each unit.
struct ModelRig {
    RoomModel model;
    std::vector<Change> changes;

    void feed(const OwnedEvent& e) {
        for (Change& c : model.onEvent(view(e))) changes.push_back(std::move(c));
    }
    void unit() { feed(owned::cmdIn{"(frame)"}); }
    void login() {
        unit();
        feed(owned::Connected{"bot", "", "passy", kSelf});
    }
    // One unit: the listing and its occupants, the bot among them.
    void enter(const owned::roomChange& change, const std::vector<Entity>& others) {
        // One cmdIn covers the listing and all its occupants. A second one in between would end
        // the listing early.
        unit();
        feed(change);
        feed(owned::usrEnterance{entity("bot", kSelf, 5, 5)});
        for (const Entity& e : others) feed(owned::usrEnterance{e});
    }
    // The cmdIn makes this a unit of its own; without it the newcomer could be taken for a late
    // part of the listing.
    void arrive(const Entity& e) {
        unit();
        feed(owned::usrEnterance{e});
    }
    std::vector<std::string> arrivals() const {
        std::vector<std::string> out;
        for (const Change& c : changes) {
            // get_if gives null for the other kinds of change, which are skipped.
            if (auto* a = std::get_if<Arrived>(&c)) out.push_back(a->who.name);
        }
        return out;
    }
    int entered() const {
        return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                              [](const Change& c) { return std::holds_alternative<EnteredRoom>(c); }));
    }
};

TEST(RoomModel, ArrivalsAreTheNewcomersNotTheListedOnEveryKindOfEntry) {
    for (const Entry& entry : entries()) {
        SCOPED_TRACE(entry.name);
        ModelRig rig;
        rig.login();
        // Three were announced, and the bot, Alice and Bob make three, so the listing is complete
        // with the last of them.
        rig.enter(entry.change, {entity("Alice", "1 0 0 1", 10, 20), entity("Bob", "1 0 0 2")});
        EXPECT_EQ(rig.entered(), 1) << "the listing is read once all it announced is there";
        EXPECT_TRUE(rig.model.inRoom());
        EXPECT_EQ(rig.arrivals(), std::vector<std::string>{});
        rig.arrive(entity("Carol", "1 0 0 3", 40, 50));
        EXPECT_EQ(rig.arrivals(), std::vector<std::string>{"Carol"});

        const Room& room = rig.model.room();
        EXPECT_EQ(room.address, entry.address);
        EXPECT_EQ(room.number, entry.number);
        EXPECT_EQ(room.isPrivate, entry.isPrivate);
        // The three listed and Carol. The pointers found below are used unchecked, so the count is
        // asserted first.
        ASSERT_EQ(room.occupants.size(), 4u);
        // The lower-case name finds "Alice", so the lookup ignores case.
        EXPECT_EQ(room.findByName("alice")->position, (Position{10, 20}));
        EXPECT_EQ(room.find(Sid::fromText("1 0 0 3"))->name, "Carol");
        ASSERT_NE(rig.model.me(), nullptr);
        EXPECT_EQ(rig.model.me()->name, "bot");
    }
}

TEST(RoomModel, ANewRoomReplacesTheOldOnesOccupants) {
    const std::vector<Entry> all = entries();
    ModelRig rig;
    rig.login();
    rig.enter(all[0].change, {entity("Alice", "1 0 0 1")});
    rig.arrive(entity("Carol", "1 0 0 3"));
    // No departures are fed before the second listing. The new room alone has to drop Alice and
    // Carol, and Dave and Erin, being listed, do not count as arrivals.
    rig.enter(all[1].change, {entity("Dave", "1 0 0 4"), entity("Erin", "1 0 0 5")});
    EXPECT_EQ(rig.arrivals(), std::vector<std::string>{"Carol"});
    EXPECT_EQ(rig.entered(), 2);
    EXPECT_EQ(rig.model.room().findByName("Carol"), nullptr);
    EXPECT_NE(rig.model.room().findByName("Erin"), nullptr);
}

TEST(RoomModel, AListingShorterThanAnnouncedIsReadWhenTheNextUnitBegins) {
    ModelRig rig;
    rig.login();
    rig.enter(entries()[0].change, {entity("Alice", "1 0 0 1")});  // 2 of 3 announced
    EXPECT_EQ(rig.entered(), 0);
    // The cmdIn in arrive() closes the short listing before Carol's own event is read. She is then
    // an arrival, not the third occupant announced.
    rig.arrive(entity("Carol", "1 0 0 3"));
    EXPECT_EQ(rig.entered(), 1);
    EXPECT_EQ(rig.arrivals(), std::vector<std::string>{"Carol"});
}

TEST(RoomModel, AnEmptyListingIsReadAtOnce) {
    ModelRig rig;
    rig.login();
    owned::roomChange empty = entries()[0].change;
    // With none announced there is nothing to wait for, so the listing counts as read without a
    // further event, not even the bot's own entry.
    empty.roomProperties = properties(0);
    rig.unit();
    rig.feed(empty);
    EXPECT_EQ(rig.entered(), 1);
}

TEST(RoomModel, DeparturesMovesIdentitiesAndWhatIsSaid) {
    ModelRig rig;
    rig.login();
    owned::roomChange change = entries()[0].change;
    // Matches the bot and Alice. With the 3 from entries() the listing would stay open until the
    // next unit.
    change.roomProperties = properties(2);
    rig.enter(change, {entity("Alice", "1 0 0 1", 10, 20)});
    // Drops the changes from entering, so the indexes below start at the first event of this unit.
    rig.changes.clear();

    rig.unit();
    // The place reads as 1 * 256 + 44 = 300 across and 0 * 256 + 200 = 200 down.
    rig.feed(owned::actMovement{"1 0 0 1", "30 31 32 33", "2 1 44 0 200"});
    rig.feed(owned::idChange{"1 0 0 1", "Ally", "here", ""});
    rig.feed(owned::actTalking{"1 0 0 1", "30 31 32 33", "hello", ""});
    rig.feed(owned::actTalking{kSelf, "30 31 32 33", "my own talk", ""});
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    // "\11" is octal for 9, so the receiver is kSelf.
    rig.feed(owned::usrIM{std::string("\1\0\0\1", 4), std::string("\1\0\0\11", 4), "Ally", "Alice", 1, "psst", ""});
    rig.feed(owned::usrIM{std::string("\1\0\0\7", 4), std::string("\1\0\0\11", 4), "", "Faraway", 1, "hi", ""});
    rig.feed(owned::usrIM{std::string("\1\0\0\11", 4), std::string("\1\0\0\11", 4), "", "bot", 1, "me", ""});
    rig.feed(owned::roomExiting{"1 0 0 1", "vp://elsewhere"});
    rig.feed(owned::roomExiting{"1 0 0 8", "vp://elsewhere"});  // nobody we know

    // Nine events after the cmdIn give six changes: the bot's own talk, its message to itself and
    // the exit of an unknown SID give none.
    ASSERT_EQ(rig.changes.size(), 6u);
    EXPECT_EQ(std::get<Moved>(rig.changes[0]).who.position, (Position{300, 200}));
    EXPECT_EQ(std::get<Renamed>(rig.changes[1]).who.nick, "Ally");
    const Said& talk = std::get<Said>(rig.changes[2]);
    EXPECT_EQ(talk.author.name, "Alice");
    EXPECT_EQ(talk.text, "hello");
    EXPECT_EQ(talk.channel, Said::Channel::Room);
    const Said& im = std::get<Said>(rig.changes[3]);
    EXPECT_EQ(im.author.name, "Alice");
    // The message carries no place; this one comes from the occupant with the same SID, as the
    // movement above left it.
    EXPECT_EQ(im.author.position, (Position{300, 200}));
    EXPECT_EQ(im.channel, Said::Channel::Im);
    const Said& far = std::get<Said>(rig.changes[4]);
    EXPECT_EQ(far.author.name, "Faraway");
    EXPECT_EQ(far.author.sid, Sid::fromText("1 0 0 7"));
    // A sender who is not in the room is described from the message alone, so name and SID are
    // known but no place.
    EXPECT_EQ(far.author.position, std::nullopt);
    EXPECT_EQ(std::get<Departed>(rig.changes[5]).who.name, "Alice");
    EXPECT_EQ(rig.model.room().occupants.size(), 1u);
}

// "_guest" must be followed by digits: four are enough, two are too few, and a letter among them
// spoils the match.
TEST(RoomModel, GuestsAreKnownByTheirNames) {
    EXPECT_TRUE(isGuestName("visitor_guest1234"));
    EXPECT_FALSE(isGuestName("visitor_guest12"));
    EXPECT_FALSE(isGuestName("visitor1234"));
    EXPECT_FALSE(isGuestName("_guest12a4"));
}

// The three ways to build a Sid give equal values. Text needs four numbers that each fit in a
// byte, so "1 2 3" and 400 throw, and so do fewer than four raw bytes.
TEST(Sid, TextRecordAndBytesAgree) {
    const Sid a = Sid::fromText("1 2 3 4");
    EXPECT_EQ(a.str(), "1 2 3 4");
    EXPECT_EQ(a, Sid(sidNo{1, 2, 3, 4}));
    EXPECT_EQ(a, Sid::fromBytes("\1\2\3\4"));
    EXPECT_EQ(std::string_view(a), "1 2 3 4");
    EXPECT_FALSE(a == Sid::fromText("1 2 3 5"));
    EXPECT_TRUE(Sid().isZero());
    EXPECT_THROW(Sid::fromText("1 2 3"), InvalidArgument);
    EXPECT_THROW(Sid::fromText("1 2 3 400"), InvalidArgument);
    EXPECT_THROW(Sid::fromBytes("\1\2"), InvalidArgument);
}

}  // namespace
}  // namespace parleybot::world
