// The reference chat server's groups, hooks, ejects, conferences, buddy lists
// and statuses and server adverts, driven through its sans-I/O World. Every
// frame the server queues is checked against the control's inbound catalogue
// (which of its 19 tests the recipient would run) as well as field by field.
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

// The catalogue tests a recipient with SID `me` would run for a frame (the
// talk test is left out).
std::vector<int> catalogue(std::string_view f, const Sid& me) {
    return catalogueTests(f, me, std::nullopt);
}

// A group start (or hook start) read the way the control reads it.
struct Started {
    Sid from, group;
    std::string name;
    std::vector<std::pair<std::uint32_t, std::string>> params;
    std::uint16_t size = 0;
    std::uint8_t type = 0;
    std::vector<Sid> members;
};

// Reads from offset 10: five bytes of frame header, then five of payload up to and including the
// room counter, so the starter's SID comes first. The min keeps substr from throwing on a shorter
// frame, and the checks at the end report it instead.
Started readGroupStart(std::string_view frame) {
    Started s;
    Cursor in(frame.substr(std::min<std::size_t>(10, frame.size())));
    s.from = in.sid();
    // The command number takes two of these bytes. The third, at offset 16 of the frame, is the
    // marker the hook test looks at.
    in.take(3);
    s.name = in.lp16();
    in.u16();
    std::uint16_t n = in.u16();
    for (std::uint16_t i = 0; i < n; ++i) {
        std::uint32_t ref = in.u24();
        s.params.emplace_back(ref, std::string(in.lp16()));
    }
    s.size = in.u16();
    in.take(3);
    s.type = in.u8();
    s.group = in.sid();
    in.take(2);
    std::uint8_t k = in.u8();
    for (std::uint8_t i = 0; i < k; ++i) s.members.push_back(in.sid());
    // The two checks together pin the length: ok fails when a read ran past the end, left when
    // bytes remain that no field accounts for. They are EXPECTs because an ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.left(), 0u);
    return s;
}

// Fixture for clients that are already logged in. The builders below return payloads, and those
// for room commands read the client's room counter and room when they are called, so compose them
// after the client has entered and again after it moves.
class SocialServer : public WorldFixture {
protected:
    // Tests keep the returned reference across later logins, so the World must not move its
    // clients in memory when another one is added.
    Client& login(const std::string& name) {
        Client& c = loginGuest({.name = name, .version = "v"});
        framesTo(c);  // its own handshake; what the others were told stays queued
        return c;
    }

    void enter(Client& c, const std::string& address) { goToRoom(c, address, 1); }

    // Each client enters the room in turn; what that told anyone is dropped.
    void enterAll(const std::string& address, std::initializer_list<Client*> clients) {
        for (Client* c : clients) enter(*c, address);
        // Empties the queue of every client, including those not in the list, so call it only when
        // no earlier frame is still to be checked.
        w.outbox.clear();
    }

    // The control's commands, composed as the control composes them.
    std::string inRoom(const Client& c, const Sid& actor, int sub, std::string_view body) {
        // The actor is separate from the sending client so that a test can name somebody else,
        // either as a forged sender or as the one to be ejected.
        return inRoomEvent(c.roomCount, actor, static_cast<std::uint16_t>(sub), body);
    }
    // The client must be in a room, since its room's out SID goes into the command. The params go
    // in raw, with their own count in front, which lets a test pass a broken block. The guest
    // count is one byte, so at most 255 guests fit.
    std::string spawn(const Client& c, std::string_view name, std::string_view params,
                      std::uint16_t amount, const std::vector<Sid>& guests) {
        std::string g = u8(guests.size());
        for (const Sid& s : guests) g += s.bytes();
        return inRoom(c, c.sid, 10,
                      u8(1) + lp16(name) + bytes({0, 1, 0, 0}) + lp16("pic") + std::string(params) +
                          u16(amount) + bytes({0, 5, 2, 6}) + w.roomOf(c)->out.bytes() +
                          bytes({0, 2}) + g + bytes({2, 0, 10, 0, 20, 0}));
    }
    // Same command number as spawn, but with no parameters and exactly one guest, the target. Here
    // too the client must already be in a room.
    std::string hook(const Client& c, const Sid& target, std::string_view name,
                     std::uint16_t size) {
        return inRoom(c, c.sid, 10,
                      u8(1) + lp16(name) + bytes({0, 0, 0, 0}) + u16(size) + bytes({0, 7, 2, 2}) +
                          w.roomOf(c)->out.bytes() + bytes({0, 1, 1}) + target.bytes());
    }
    // The second length covers both texts and the marker byte before each: for "uid-0001" and
    // "talks" it is 8 + 5 + 2 = 15. It has to follow the sizes of the texts, or the server would
    // split them in the wrong place.
    static std::string conference(const Client& c, std::string_view uid, std::string_view name) {
        auto n = static_cast<std::uint32_t>(name.size()), u = static_cast<std::uint32_t>(uid.size());
        return directPayload(28, c.sid.bytes() + bytes({0, 0, 0, 1, 0, 4, 0, 0, 0}) + u24(n + 26) +
                                     std::string(7, '\0') + u24(n + u + 2) + u8(30) +
                                     std::string(uid) + u8(10) + std::string(name) + u8(7));
    }
    // A zero conf stands for a conference that does not exist yet, and the server then answers
    // with a new SID.
    static std::string invitation(const Client& c, const Sid& conf, const Sid& to) {
        return directPayload(28, c.sid.bytes() + bytes({0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 18}) +
                                     conf.bytes() + bytes({0, 4, 0, 0, 0, 0, 0, 0, 0, 1}) +
                                     to.bytes() + u8(7));
    }
    // The names are counted and length-prefixed, and the whole list is wrapped in a 16-bit length
    // once more, so all names together must stay below 64 KiB.
    static std::string buddyList(const Client& c, const std::vector<std::string>& names) {
        std::string users;
        for (const auto& n : names) users += lp16(n);
        std::string list = bytes({0, 0, 0, 1, 1}) + u16(static_cast<std::uint32_t>(names.size())) +
                           users + bytes({1, 0, 0});
        return directPayload(28, c.sid.bytes() + bytes({0, 0, 0, 0, 0, 83, 0, 0, 0, 0}) +
                                     lp16(list) + bytes({0, 0, 19, 6}));
    }
};

TEST_F(SocialServer, SpawnAnnouncesTheGroupToTheRoomWithItsMembers) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    Client& elsewhere = login("Cid");
    enterAll("hall", {&a, &b});
    enterAll("yard", {&elsewhere});
    std::string params = u16(2) + u24(1) + lp16("x") + u24(9) + lp16("yz");
    // Three kinds of guest: one in the room, one logged in but in another room, and a SID that
    // nobody holds. Only the first may become a member, and the starter is put ahead of it without
    // being named as a guest.
    send(a, spawn(a, "chess", params, 4, {b.sid, elsewhere.sid, Sid::of(9, 9, 9, 9)}));

    auto toA = framesTo(a), toB = framesTo(b);
    ASSERT_EQ(toA.size(), 1u);
    ASSERT_EQ(toB.size(), 1u);
    EXPECT_TRUE(framesTo(elsewhere).empty());
    EXPECT_EQ(catalogue(toB[0], b.sid), std::vector<int>{14});  // never read as a hook
    EXPECT_EQ(catalogue(toA[0], a.sid), std::vector<int>{14});
    Started s = readGroupStart(toB[0]);
    EXPECT_EQ(s.from, a.sid);
    EXPECT_EQ(s.name, "chess");
    EXPECT_EQ(s.params, (std::vector<std::pair<std::uint32_t, std::string>>{{1, "x"}, {9, "yz"}}));
    EXPECT_EQ(s.size, 4);
    EXPECT_FALSE(s.group.zero());
    EXPECT_EQ(s.members, (std::vector<Sid>{a.sid, b.sid}));  // only those in the room
    // The starter learns the SID of its own group from its copy of the announcement, so both
    // copies must carry the same one.
    EXPECT_EQ(readGroupStart(toA[0]).group, s.group);
}

TEST_F(SocialServer, SpawnStarterIsTheSessionAndBadParametersAreLeftOut) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    enterAll("hall", {&a, &b});
    // The count promises three parameters, but only the first reference number is there, so
    // reading the block runs on into the fields behind it.
    std::string body = spawn(a, "g", u16(3) + u24(1), 1, {b.sid});  // a block cut short
    // Offset 11 is where the body starts: five bytes up to the counter, four of SID, two of
    // command number. The same body is then sent by Ann under Bob's SID.
    std::string forged = inRoom(a, b.sid, 10, std::string_view(body).substr(11));
    send(a, forged);
    auto toB = framesTo(b);
    ASSERT_EQ(toB.size(), 1u);
    Started s = readGroupStart(toB[0]);
    EXPECT_EQ(s.from, a.sid);
    EXPECT_TRUE(s.params.empty());
    // Bob was named as a guest, yet only the starter is left once the parameters cannot be read.
    // Bob still gets the frame because he is in the room.
    EXPECT_EQ(s.members, std::vector<Sid>{a.sid});
}

TEST_F(SocialServer, HookReachesItsTargetAloneAsAHookStart) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    Client& c = login("Cid");
    enterAll("hall", {&a, &b, &c});
    send(a, hook(a, b.sid, "hug", 0));
    EXPECT_TRUE(framesTo(a).empty());
    EXPECT_TRUE(framesTo(c).empty());
    auto toB = framesTo(b);
    ASSERT_EQ(toB.size(), 1u);
    // A hook start must pass the hook test as well as the group test, while the spawn above may
    // pass only the group test.
    EXPECT_EQ(catalogue(toB[0], b.sid), (std::vector<int>{3, 14}));
    Started s = readGroupStart(toB[0]);
    EXPECT_EQ(s.from, a.sid);
    EXPECT_EQ(s.name, "hug");
    EXPECT_EQ(s.size, 2);  // size 0 means the default 2
    EXPECT_FALSE(s.group.zero());
    // Unlike a spawn, the starter is not listed: the target is the only member.
    EXPECT_EQ(s.members, std::vector<Sid>{b.sid});
    EXPECT_EQ(std::string_view(toB[0]).substr(16, 1), u8(0));  // byte 17: the hook marker
}

TEST_F(SocialServer, HookNeedsATargetInTheSameRoom) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    enter(a, "hall");
    enter(b, "yard");
    w.outbox.clear();
    // Three targets that must be refused without a word to anyone: a client in another room, the
    // sender itself, and a SID that nobody holds.
    send(a, hook(a, b.sid, "hug", 5));
    send(a, hook(a, a.sid, "me", 5));
    send(a, hook(a, Sid::of(9, 9, 9, 9), "who", 5));
    EXPECT_TRUE(w.outbox.empty());
}

TEST_F(SocialServer, JoinAndEjectAreSeenAsMovements) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    Client& c = login("Cid");
    enterAll("hall", {&a, &b, &c});
    send(a, spawn(a, "g", u16(0), 3, {b.sid}));
    Sid group = readGroupStart(framesTo(b).at(0)).group;
    // Kept for its out SID, which is where an ejected member is shown to go.
    const Room& hall = *w.roomOf(a);
    w.outbox.clear();

    send(c, inRoom(c, c.sid, 6, group.bytes() + u8(1) + u16(3) + bytes({0, 0, 0})));  // grpJoin
    auto joined = framesTo(b);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(catalogue(joined[0], b.sid), std::vector<int>{4});
    // Offset 16 follows the header, the counter, the actor and the command number, and holds the
    // SID the occupant moves to, here the group.
    EXPECT_EQ(Sid::of(std::string_view(joined[0]).substr(16, 4)), group);
    w.outbox.clear();

    send(c, inRoom(c, b.sid, 25, group.bytes() + u8(0)));  // not the starter: refused
    EXPECT_TRUE(w.outbox.empty());
    // Command 25 names the one to be ejected as its actor, so the server has to judge the right to
    // do it by the session that sent it. The five bytes after the group are a position, which must
    // reach the others unchanged.
    send(a, inRoom(a, b.sid, 25, group.bytes() + bytes({2, 0, 5, 0, 6})));
    auto ejected = framesTo(c);
    ASSERT_EQ(ejected.size(), 1u);
    EXPECT_EQ(catalogue(ejected[0], c.sid), std::vector<int>{4});
    // The eject goes out as an ordinary movement, command 6, from Bob to the room's out SID. It
    // carries the counter of the recipient, not that of Ann who sent the command.
    EXPECT_EQ(ejected[0].substr(5), inRoomEvent(c.roomCount, b.sid, 6,
                                                 hall.out.bytes() + bytes({2, 0, 5, 0, 6})));
    w.outbox.clear();
    send(b, inRoom(b, b.sid, 25, group.bytes() + u8(0)));  // a member may leave by itself
    EXPECT_EQ(framesTo(c).size(), 1u);
    send(a, inRoom(a, b.sid, 25, Sid::of(9, 9, 9, 9).bytes() + u8(0)));  // no such group
    EXPECT_TRUE(framesTo(c).empty());
}

TEST_F(SocialServer, ConferenceCommandsGetAConferenceReply) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    send(a, conference(a, "uid-0001", "talks"));
    auto toA = framesTo(a);
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(catalogue(toA[0], a.sid), std::vector<int>{8});
    // Offset 28 is the header's 5 bytes, 3 of direct message prefix, 4 of SID and 16 fixed bytes.
    // The checks below read the conference SID from the same place.
    Sid conf = Sid::of(std::string_view(toA[0]).substr(28, 4));
    EXPECT_FALSE(conf.zero());
    EXPECT_EQ(toA[0].substr(5), directPayload(29, a.sid.bytes() + bytes({0, 0, 0, 1, 0}) +
                                                      std::string(11, '\0') + conf.bytes() +
                                                      lp16("talks")));

    send(b, conference(b, "uid-0001", "talks"));  // the same conference, the same SID
    EXPECT_EQ(Sid::of(std::string_view(framesTo(b).at(0)).substr(28, 4)), conf);

    send(a, invitation(a, conf, b.sid));
    // Inviter and invited each get one reply, both with the SID of the conference that was named.
    for (Client* c : {&a, &b}) {
        auto f = framesTo(*c);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(catalogue(f[0], c->sid), std::vector<int>{8});
        EXPECT_EQ(Sid::of(std::string_view(f[0]).substr(28, 4)), conf);
    }
    send(a, invitation(a, Sid{}, b.sid));  // no conference yet: a fresh one
    Sid fresh = Sid::of(std::string_view(framesTo(a).at(0)).substr(28, 4));
    EXPECT_FALSE(fresh.zero());
    EXPECT_NE(fresh, conf);
}

TEST_F(SocialServer, BuddyListThenStatusesAtLogoutAndLogin) {
    Client& ann = login("Ann");
    Client& bob = login("Bob");
    w.outbox.clear();
    // One buddy is named twice in different case and one is not logged in. The reply must hold a
    // single entry, with the name as the server spells it and the SID of the session.
    send(bob, buddyList(bob, {"ANN", "nobody", "ann"}));
    auto list = framesTo(bob);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(catalogue(list[0], bob.sid), std::vector<int>{19});
    EXPECT_EQ(list[0].substr(5), directPayload(29, bob.sid.bytes() +
                                                       bytes({0, 0, 2, 154, 0, 117}) +
                                                       std::string(6, '\0') + u16(1) +
                                                       lp16("Ann") + ann.sid.bytes()));

    // Copied before the disconnect, because the offline status still has to name the SID of the
    // session that ended.
    Sid oldSid = ann.sid;
    w.disconnect(ann.id);
    auto offline = framesTo(bob);
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(catalogue(offline[0], bob.sid), std::vector<int>{18});
    EXPECT_EQ(offline[0].substr(5), directPayload(29, bob.sid.bytes() +
                                                          bytes({0, 0, 2, 154, 0, 111}) +
                                                          std::string(5, '\0') + bytes({0, 0}) +
                                                          lp16("Ann") + oldSid.bytes()));

    // A new session under another spelling of the name still counts as the buddy coming online,
    // and the status ends with the new SID instead of the old one.
    Client& again = login("ann");
    auto online = framesTo(bob);
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(catalogue(online[0], bob.sid), std::vector<int>{18});
    EXPECT_EQ(online[0][23], 12);  // byte 24: the status
    EXPECT_EQ(online[0].substr(online[0].size() - 4), again.sid.bytes());
    EXPECT_TRUE(framesTo(again).empty());  // nobody watches the watcher
}

TEST_F(SocialServer, BuddyListsAreBounded) {
    Client& bob = login("Bob");
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("user" + std::to_string(i));
    names.insert(names.begin(), std::string(300, 'x'));  // too long for a name
    send(bob, buddyList(bob, names));
    // The list sent has 150 usable names behind one that is too long. The long one is skipped and
    // takes no place, so user0 comes first. The test needs kMaxBuddies to be at most 150; a higher
    // limit needs more names here.
    EXPECT_EQ(bob.buddies.size(), kMaxBuddies);
    EXPECT_EQ(bob.buddies.front(), "user0");
}

TEST_F(SocialServer, ServerAdvertToANamedClient) {
    Client& a = login("Ann");
    w.outbox.clear();
    // The picture bytes are given with an explicit length. They come last in the frame and have no
    // length in front, so they reach to its end.
    ServerAdvert ad{"http://ad", "Buy", "http://pic", "GIF", std::string("\x01\x02", 2)};
    EXPECT_TRUE(w.sendAdvert("ann", ad));
    // A name that is not logged in gives false and queues nothing, which is why a single frame is
    // expected below.
    EXPECT_FALSE(w.sendAdvert("nobody", ad));
    auto f = framesTo(a);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(catalogue(f[0], a.sid), std::vector<int>{17});
    EXPECT_EQ(f[0].substr(5), directPayload(7, a.sid.bytes() + lp16("http://ad") + lp16("Buy") +
                                                   lp16("http://pic") + bytes({0, 0}) +
                                                   lp16("GIF") + bytes({1, 2})));
}

TEST_F(SocialServer, GroupsEndWithTheirStarterAndStayBounded) {
    Client& a = login("Ann");
    enter(a, "hall");
    // Five spawns more than the limit. The count must stop exactly at the limit, and the end of
    // the session must then remove every group it started.
    for (std::size_t i = 0; i < kMaxGroupsPerStarter + 5; ++i) send(a, spawn(a, "g", u16(0), 1, {}));
    EXPECT_EQ(w.extension<SocialState>().groups.size(), kMaxGroupsPerStarter);
    w.disconnect(a.id);
    EXPECT_TRUE(w.extension<SocialState>().groups.empty());
}

TEST_F(SocialServer, EveryCutOfACommandIsHandledWithoutHarm) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    enterAll("hall", {&a, &b});
    send(a, spawn(a, "g", u16(0), 3, {b.sid}));
    // A group that exists, so that the uncut eject command below gets past the lookup of its
    // group.
    Sid group = readGroupStart(framesTo(b).at(0)).group;
    std::vector<std::string> commands = {
        spawn(a, "chess", u16(1) + u24(1) + lp16("x"), 4, {b.sid}),
        hook(a, b.sid, "hug", 2),
        inRoom(a, b.sid, 25, group.bytes() + bytes({2, 0, 5, 0, 6})),
        conference(a, "uid", "name"),
        invitation(a, group, b.sid),
        buddyList(a, {"Bob", "Cid"}),
    };
    for (const std::string& c : commands) sendEveryCutAndHostileLengths(a, c, 16);
    // Broken commands must not cost the sender its session: nobody is marked for closing and Ann
    // is still fully logged in.
    EXPECT_TRUE(w.toClose.empty());
    EXPECT_EQ(a.stage, LoginStage::ready);
}

}  // namespace
