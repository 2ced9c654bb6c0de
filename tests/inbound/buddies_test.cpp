// Buddy statuses and the palList they keep, buddy lists and server adverts.
#include <utility>

#include "inbound_test_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

struct Rig : InboundRig<> {
    Rig() { s.chat.sidMine = {9, 8, 7, 6}; }
};

const std::string kToBot = bytesOf({0, 29, 0, 9, 8, 7, 6, 0, 0, 2, 154, 0});

std::string buddyStatus(int status, std::string_view name, const std::string& sidBytes) {
    return frameOf(1, kToBot + bytesOf({111, 0, 0, 0, 0, 0, status, 0}) + lp16(name) + sidBytes);
}

// --- palList ---

struct Step {
    std::string command;
    Names names;
    Args args;
    int entry;         // the palList index to check afterwards (-1: none)
    userRef expected;  // what that entry holds then
};

// One session through the sequence: each step sees what the earlier left.
TEST(InboundBuddyStatus, ThePalListSequence) {
    const std::vector<Step> steps = {
        {buddyStatus(12, "Alice", sid(1, 2, 3, 4)), {"palUserOnline"}, Args{"Alice", "1 2 3 4"},
         0, userRef{"alice", "1 2 3 4"}},
        {buddyStatus(12, "Bob", sid(5, 5, 5, 5)), {"palUserOnline"}, Args{"Bob", "5 5 5 5"},
         1, userRef{"bob", "5 5 5 5"}},
        // The stored SID is reported, not the one received; the entry is freed.
        {buddyStatus(3, "ALICE", sid(9, 9, 9, 9)), {"palUserOffline"}, Args{"ALICE", "1 2 3 4"},
         0, userRef{}},
        {buddyStatus(5, "Nobody", sid(5, 6, 7, 8)), {"palUserOffline"}, Args{"Nobody", "5 6 7 8"},
         1, userRef{"bob", "5 5 5 5"}},
        {buddyStatus(10, "Bob", sid(5, 5, 5, 5)), {}, Args{}, 1, userRef{"bob", "5 5 5 5"}},
        // The first free entry is taken again; a second report of a name takes another.
        {buddyStatus(12, "Carol", sid(7, 7, 7, 7)), {"palUserOnline"}, Args{"Carol", "7 7 7 7"},
         0, userRef{"carol", "7 7 7 7"}},
        {buddyStatus(12, "BOB", sid(6, 6, 6, 6)), {"palUserOnline"}, Args{"BOB", "6 6 6 6"},
         2, userRef{"bob", "6 6 6 6"}},
        {buddyStatus(0, "bob", sid(0, 0, 0, 0)), {"palUserOffline"}, Args{"bob", "5 5 5 5"},
         1, userRef{}},
        {buddyStatus(8, "Bob", sid(0, 0, 0, 0)), {"palUserOffline"}, Args{"Bob", "6 6 6 6"},
         2, userRef{}},
        // An empty name never matches a free entry: the received SID is reported.
        {buddyStatus(4, "", sid(4, 4, 4, 4)), {"palUserOffline"}, Args{"", "4 4 4 4"}, 1, userRef{}},
        // No status byte (23 bytes): nothing is reported.
        {frameOf(1, kToBot + bytesOf({111, 0, 0, 0, 0, 0})), {}, Args{}, 0,
         userRef{"carol", "7 7 7 7"}},
    };
    ASSERT_EQ(steps.back().command.size(), 23u);
    Rig r;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        r.events.clear();
        inbound::buddyStatus(r.s, r.io, step.command);
        ASSERT_EQ(r.events.names(), step.names);
        if (!step.names.empty()) {
            EXPECT_EQ(r.events.events[0].args, step.args);
        }
        EXPECT_EQ(r.s.buddies[step.entry], step.expected);
    }
}

TEST(InboundBuddyStatus, AFullListStillReportsButStoresNothing) {
    Rig r;
    for (int i = 0; i < 100; ++i) {
        inbound::buddyStatus(r.s, r.io, buddyStatus(12, "B" + std::to_string(i), sid(0, 0, 0, i)));
    }
    const auto full = r.s.buddies;
    EXPECT_EQ(full[99], (userRef{"b99", "0 0 0 99"}));
    r.events.clear();
    inbound::buddyStatus(r.s, r.io, buddyStatus(12, "Extra", sid(1, 1, 1, 1)));
    EXPECT_EQ(r.events.names(), Names{"palUserOnline"});
    EXPECT_EQ(r.events.events[0].args, (Args{"Extra", "1 1 1 1"}));
    EXPECT_EQ(r.s.buddies, full);
}

// A session holds entries only as far as one was taken: none before any
// buddy is online; a freed entry, and every entry never taken, reads free,
// so a list whose buddies all went offline equals a fresh one.
TEST(InboundBuddyStatus, EntriesAreStoredOnlyAsFarAsOneWasTaken) {
    Rig r;
    EXPECT_EQ(r.s.buddies.begin(), r.s.buddies.end());
    inbound::buddyStatus(r.s, r.io, buddyStatus(12, "Alice", sid(1, 2, 3, 4)));
    inbound::buddyStatus(r.s, r.io, buddyStatus(12, "Bob", sid(5, 5, 5, 5)));
    EXPECT_EQ(r.s.buddies.end() - r.s.buddies.begin(), 2);
    EXPECT_EQ(std::as_const(r.s.buddies)[57], userRef{});
    EXPECT_FALSE(r.s.buddies == detail::PalList{});
    inbound::buddyStatus(r.s, r.io, buddyStatus(3, "Alice", sid(0, 0, 0, 0)));
    inbound::buddyStatus(r.s, r.io, buddyStatus(3, "Bob", sid(0, 0, 0, 0)));
    EXPECT_TRUE(r.s.buddies == detail::PalList{});
}

// --- buddy lists and adverts ---

class InboundBuddyNotices : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(InboundBuddyNotices, RaiseTheirEventsAndLeaveThePalListAlone) {
    Rig r;
    r.s.buddies[0] = {"zed", "3 3 3 3"};
    const auto before = r.s.buddies;
    expectRaised(r, GetParam());
    EXPECT_EQ(r.s.buddies, before);
}

std::string buddyList(int count, const std::string& entries) {
    return frameOf(1, kToBot + bytesOf({117, 0, 0, 0, 0, 0, 0, 0, count}) + entries);
}

std::string advert(const std::string& rest) {
    return frameOf(1, bytesOf({0, 7, 0, 9, 8, 7, 6}) + rest);
}

const std::string kPic = "GIF89a" + bytesOf({0, 1});
const std::string kAdFields =
    lp16("http://ad.test/") + lp16("Buy now") + lp16("http://ad.test/p.gif") + bytesOf({0, 0}) + lp16(kPic);

const Names kOnlineTwice = {"palUserOnline", "palUserOnline"};
const Names kAdvert = {"serverAdvert"};

INSTANTIATE_TEST_SUITE_P(
    Cases, InboundBuddyNotices,
    ::testing::Values(
        HandlerCase{"ListOfTwo", inbound::buddyList,
                    buddyList(2, lp16("Alice") + sid(1, 2, 3, 4) + lp16("Bob") + sid(5, 6, 7, 8)),
                    kOnlineTwice, {Args{"Alice", "1 2 3 4"}, Args{"Bob", "5 6 7 8"}}},
        HandlerCase{"ListOfNone", inbound::buddyList, buddyList(0, ""), {}, {}},
        HandlerCase{"ListAnnouncingMoreThanItHolds", inbound::buddyList,
                    buddyList(2, lp16("Alice") + sid(1, 2, 3, 4)), kOnlineTwice,
                    {Args{"Alice", "1 2 3 4"}, Args{"", ""}}},
        HandlerCase{"Advert", inbound::serverAdvert, advert(kAdFields + bytesOf({1, 2, 3})), kAdvert,
                    {Args{"http://ad.test/", "Buy now", "http://ad.test/p.gif", kPic, bytesOf({1, 2, 3})}}},
        HandlerCase{"AdvertWithoutBehaviour", inbound::serverAdvert, advert(kAdFields), kAdvert,
                    {Args{"http://ad.test/", "Buy now", "http://ad.test/p.gif", kPic, ""}}},
        HandlerCase{"AdvertEmpty", inbound::serverAdvert, advert(""), kAdvert,
                    {Args{"", "", "", "", ""}}}),
    ByName{});

}  // namespace
