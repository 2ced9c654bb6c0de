// The reference chat server's indexes (clients by SID and by name, buddy
// watchers by the name they watch, groups by their starter) through the
// changes that could leave one stale: a client leaving, two sessions under
// one name, a new identity, a replaced buddy list, a deserted room's crowd
// going, and a starter's oldest group giving way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/social.h"
#include "chat/world.h"
#include "server_test_support.h"

using namespace parley::server;
using namespace parley::server::chat;
using namespace parley::server::chat::support;

namespace {

// A buddy status as a watcher reads it: online or not, and whose SID.
struct Status {
    bool online;
    Sid sid;
    bool operator==(const Status&) const = default;
};

class Indexes : public WorldFixture {
protected:
    // Returns the id rather than a reference, so a test can still name the client after
    // disconnecting it. framesTo is called for its side effect: it takes the login's own frames
    // out of the outbox, and later reads see just what the test provokes.
    ClientId login(const std::string& name) {
        ClientId id = loginGuest({.name = name, .version = "v"}).id;
        framesTo(*w.client(id));
        return id;
    }
    // Dereferences without a check, so the id must belong to a client that is still connected. A
    // test that needs a SID after a disconnect copies it beforehand.
    Client& at(ClientId id) { return *w.client(id); }

    // Sends the watcher's whole buddy list as one type 28 command, with the list nested in its own
    // length prefix. A second call therefore stands for a replacement, not an addition.
    void submitBuddies(ClientId watcher, const std::vector<std::string>& names) {
        std::string users;
        for (const auto& n : names) users += lp16(n);
        // The 16-bit count must agree with the names that follow it. For {"ann", "bob"} the list
        // is 5 fixed bytes, a count of 2, two names of 2 + 3 bytes and 3 closing bytes: 20 in all.
        std::string list = bytes({0, 0, 0, 1, 1}) + u16(static_cast<std::uint32_t>(names.size())) +
                           users + bytes({1, 0, 0});
        send(at(watcher), directPayload(28, at(watcher).sid.bytes() +
                                                bytes({0, 0, 0, 0, 0, 83, 0, 0, 0, 0}) +
                                                lp16(list) + bytes({0, 0, 19, 6})));
        framesTo(at(watcher));  // the list of who is online now
    }

    // The buddy statuses queued for a client, taken out of the outbox.
    std::vector<Status> statusesTo(ClientId id) {
        std::vector<Status> out;
        for (const std::string& f : framesTo(at(id))) {
            // Any frame other than a buddy status fails here, so a stray message can't pass
            // unnoticed as a status. The room count is left out because these checks don't depend
            // on it.
            EXPECT_EQ(catalogueTests(f, at(id).sid, std::nullopt), std::vector<int>{18});
            // Byte 23 holds 12 for a buddy who is online, and the SID is the frame's last four
            // bytes, whatever the length of the name before it.
            out.push_back({f[23] == 12, Sid::of(std::string_view(f).substr(f.size() - 4))});
        }
        return out;
    }

    // Compares ids in the outbox without looking the client up, so it also works for a client that
    // has left, where at() would dereference nothing.
    bool queuedFor(ClientId id) const {
        for (const auto& o : w.outbox)
            if (o.to == id) return true;
        return false;
    }

    // Keeps the order loggedIn() gives, which the tests compare as well as the membership.
    std::vector<ClientId> loggedInIds() {
        std::vector<ClientId> ids;
        for (Client* c : w.loggedIn()) ids.push_back(c->id);
        return ids;
    }
};

TEST_F(Indexes, ALeaverIsFoundByNoIndex) {
    ClientId ann = login("Ann");
    ClientId bob = login("Bob");
    Sid annSid = at(ann).sid;
    ASSERT_EQ(w.bySid(annSid), &at(ann));
    w.disconnect(ann);
    EXPECT_EQ(w.bySid(annSid), nullptr);
    EXPECT_EQ(w.byName("ann"), nullptr);
    EXPECT_EQ(loggedInIds(), std::vector<ClientId>{bob});
    // Found under another spelling, which shows that a plain lookup ignores case: the miss for
    // "ann" above is due to her leaving, not to the lower-case letters.
    EXPECT_EQ(w.byName("BOB"), &at(bob));
}

TEST_F(Indexes, TwoSessionsUnderOneNameAreFoundInTheOrderTheyConnected) {
    ClientId first = login("Bob");
    ClientId second = login("bob");
    // Without the second argument case is ignored and the earlier session wins. With true the
    // spelling must match exactly, so "BOB" finds neither "Bob" nor "bob".
    EXPECT_EQ(w.byName("BOB"), &at(first));
    EXPECT_EQ(w.byName("bob", true), &at(second));
    EXPECT_EQ(w.byName("Bob", true), &at(first));
    EXPECT_EQ(w.byName("BOB", true), nullptr);
    EXPECT_EQ(loggedInIds(), (std::vector<ClientId>{first, second}));

    w.disconnect(first);
    // Removing one session must take out its own entry and leave the others under that name;
    // dropping the whole name would lose the second session.
    EXPECT_EQ(w.byName("Bob"), &at(second));
    EXPECT_EQ(w.byName("Bob", true), nullptr);
    ClientId third = login("BOB");
    // The third session queues behind the second, and is found once the second has gone.
    EXPECT_EQ(w.byName("bob"), &at(second));
    w.disconnect(second);
    EXPECT_EQ(w.byName("bob"), &at(third));
}

TEST_F(Indexes, ASessionThatNeverCompletedItsLoginIsFoundByNoName) {
    ClientId half = w.connect();
    w.receive(half, keyAnswer());
    w.receive(half, guestLogin("Ann"));  // has a SID now, but no identity yet
    ASSERT_NE(w.client(half), nullptr);
    Sid sid = at(half).sid;
    EXPECT_EQ(w.bySid(sid), &at(half));
    EXPECT_EQ(w.byName("Ann"), nullptr);
    EXPECT_TRUE(loggedInIds().empty());
    // The session sits in the SID index but not the name index, so the disconnect has to clean up
    // the one without counting on an entry in the other.
    w.disconnect(half);
    EXPECT_EQ(w.bySid(sid), nullptr);
}

TEST_F(Indexes, WatchersOfANameThatLogsInTwiceHearOfEachSession) {
    ClientId watcher = login("Wes");
    submitBuddies(watcher, {"bob"});
    ClientId first = login("Bob");
    Sid firstSid = at(first).sid;
    ClientId second = login("BOB");
    Sid secondSid = at(second).sid;
    // statusesTo empties the queue, so each check below sees just the one departure before it.
    EXPECT_EQ(statusesTo(watcher), (std::vector<Status>{{true, firstSid}, {true, secondSid}}));

    w.disconnect(first);
    // The name is still online through the second session, yet the watcher hears that this SID has
    // gone: statuses follow sessions, not names.
    EXPECT_EQ(statusesTo(watcher), (std::vector<Status>{{false, firstSid}}));
    w.disconnect(second);
    EXPECT_EQ(statusesTo(watcher), (std::vector<Status>{{false, secondSid}}));
}

TEST_F(Indexes, AReplacedBuddyListWatchesOnlyItsNewNames) {
    ClientId watcher = login("Wes");
    submitBuddies(watcher, {"ann", "bob"});
    // Drops "ann", adds "cid" and keeps "bob" in another spelling, so both a leftover and a
    // doubled watch would show.
    submitBuddies(watcher, {"cid", "BOB"});
    login("Ann");
    EXPECT_TRUE(statusesTo(watcher).empty());
    ClientId bob = login("Bob");
    ClientId cid = login("Cid");
    // Bob appears once. Had his watch from the first list survived beside the new one, a second
    // status for him could turn up here.
    EXPECT_EQ(statusesTo(watcher),
              (std::vector<Status>{{true, at(bob).sid}, {true, at(cid).sid}}));
}

TEST_F(Indexes, AWatcherThatLeftIsToldNothingMoreAndItsSuccessorStartsUnwatched) {
    ClientId watcher = login("Wes");
    submitBuddies(watcher, {"ann"});
    w.disconnect(watcher);
    ClientId again = login("Wes");  // the same name, a new session with no list yet
    // Clears what the earlier logins and the departure queued, so that the check on the old id is
    // about Ann's login alone.
    w.outbox.clear();
    login("Ann");
    EXPECT_FALSE(queuedFor(watcher));
    EXPECT_TRUE(statusesTo(again).empty());
}

TEST_F(Indexes, EveryWatcherOfANameIsToldAndNobodyIsToldOfItself) {
    std::vector<ClientId> watchers;
    for (const char* name : {"W1", "W2", "W3"}) {
        watchers.push_back(login(name));
        submitBuddies(watchers.back(), {"ann", "w1"});
    }
    ClientId ann = login("Ann");
    // Each list names two people, but only Ann has logged in since the lists were sent, so one
    // status is due to each watcher.
    for (ClientId id : watchers)
        EXPECT_EQ(statusesTo(id), (std::vector<Status>{{true, at(ann).sid}})) << id;
    w.disconnect(watchers[0]);  // W1 watches itself: the others hear it go, it hears nothing
    EXPECT_FALSE(queuedFor(watchers[0]));
    for (ClientId id : {watchers[1], watchers[2]})
        EXPECT_EQ(statusesTo(id).size(), 1u) << id;
}

TEST_F(Indexes, ANewIdentityKeepsTheNameAndTheSid) {
    ClientId ann = login("Ann");
    goToRoom(at(ann), "hall", 1);
    Sid sid = at(ann).sid;
    // Event 23 changes the identity shown to others. It sets idName to "Annie", while the name
    // index stays keyed by the name given at login.
    send(at(ann), inRoomEvent(at(ann).roomCount, sid, 23,
                              lp16("Annie") + lp16("elsewhere") + lp16("x@y")));
    EXPECT_EQ(at(ann).idName, "Annie");
    EXPECT_EQ(w.byName("ann"), &at(ann));
    EXPECT_EQ(w.byName("Annie"), nullptr);  // the nickname is not a login name
    EXPECT_EQ(w.bySid(sid), &at(ann));
}

TEST_F(Indexes, ACrowdIsFoundBySidUntilItsRoomIsDeserted) {
    // The crowd option is given when a World is built, so this test makes its own World and drives
    // the login by hand instead of through the fixture's login.
    World crowded{accounts, WorldOptions{.crowd = true}};
    ClientId id = crowded.connect();
    crowded.receive(id, keyAnswer());
    crowded.receive(id, guestLogin("Ann"));
    crowded.receive(id, identityFrame({.name = "Ann"}));
    Client& ann = *crowded.client(id);
    crowded.receive(id, serverFrame(129, inRoomEvent(0, ann.sid, 0,
                                                     u16(1) + lp16("hall") + bytes({0, 1, 1, 0, 0}))));
    std::vector<Sid> crowd;
    // Copies the SIDs rather than the pointers, since the simulated clients are gone by the time
    // the last loop looks them up.
    for (Client* c : crowded.occupants(*crowded.roomOf(ann)))
        if (c->simulated) crowd.push_back(c->sid);
    ASSERT_EQ(crowd.size(), 3u);
    for (const Sid& s : crowd) EXPECT_NE(crowded.bySid(s), nullptr);
    EXPECT_EQ(crowded.byName("Mara"), nullptr);  // the crowd logs in under no name
    // Ann is the room's one real client, so her leaving deserts it and the crowd's SIDs must leave
    // the index too.
    crowded.disconnect(id);
    for (const Sid& s : crowd) EXPECT_EQ(crowded.bySid(s), nullptr);
}

TEST_F(Indexes, AStartersOldestGroupGivesWayAndOthersGroupsOutliveItsLogout) {
    ClientId ann = login("Ann");
    ClientId bob = login("Bob");
    auto spawn = [&](ClientId id) {
        Client& c = at(id);
        send(c, inRoomEvent(c.roomCount, c.sid, 10,
                            u8(1) + lp16("g") + bytes({0, 1, 0, 0}) + lp16("pic") + u16(0) +
                                u16(1) + bytes({0, 5, 2, 6}) + w.roomOf(c)->out.bytes() +
                                bytes({0, 2, 0, 2, 0, 10, 0, 20, 0})));
    };
    goToRoom(at(ann), "hall", 1);
    goToRoom(at(bob), "hall", 1);
    auto& s = w.extension<SocialState>();
    // Bob's group is made before any of Ann's. If the limit evicted the oldest group overall
    // instead of the starter's own oldest, his would go and the final check would fail.
    spawn(bob);
    for (std::size_t i = 0; i < kMaxGroupsPerStarter; ++i) spawn(ann);
    // Lists Ann's groups in the map's own order. The checks on front() and back() below treat that
    // order as the order of creation.
    auto annGroups = [&] {
        std::vector<Sid> sids;
        for (const auto& [sid, g] : s.groups)
            if (g.starter == ann) sids.push_back(sid);
        return sids;
    };
    std::vector<Sid> full = annGroups();
    ASSERT_EQ(full.size(), kMaxGroupsPerStarter);
    spawn(ann);
    std::vector<Sid> after = annGroups();
    ASSERT_EQ(after.size(), kMaxGroupsPerStarter);
    EXPECT_EQ(std::count(after.begin(), after.end(), full.front()), 0);  // the oldest went
    EXPECT_EQ(std::count(after.begin(), after.end(), full.back()), 1);

    w.disconnect(ann);
    // Ann's logout takes all of her groups with it, leaving the one Bob started.
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups.begin()->second.starter, bob);
}

}  // namespace
