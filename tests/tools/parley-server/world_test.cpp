// The reference chat server's World, driven without sockets: the login
// exchange from the server's side, and what a room move and a talk send to
// whom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/framer.h"
#include "chat/world.h"
#include "fakes.h"
#include "server_test_support.h"

namespace parley::server::chat {
namespace {

using namespace support;
using parleybot::testing::bytesOf;
using parleybot::testing::frameOf;

// One frame taken apart: its first byte, and what follows the five-byte header.
struct Frame {
    std::uint8_t kind;
    std::string payload;
};

// Fixture with two accounts and a World on top of them. Tests hand units to receive and read the
// answers from the outbox, so each step runs to its end on the test's own thread and nothing has
// to be waited for.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        accounts.add({"Alice", "wonderland", {}});
        accounts.add({"Bob", "builder", {}});
    }

    // The frames queued for one client since the last call.
    std::vector<Frame> framesFor(ClientId id) {
        // Takes out the frames of one client and puts the rest back in their order, so a test can
        // read its clients one after another. Each outbox entry gets a Framer of its own and must
        // therefore hold whole frames; bytes left over fail the test.
        std::vector<Frame> out;
        std::vector<World::Outgoing> keep;
        for (auto& o : world.outbox) {
            if (o.to != id) {
                keep.push_back(o);
                continue;
            }
            Framer f;
            f.feed(o.bytes);
            while (auto u = f.next()) {
                out.push_back({static_cast<std::uint8_t>((*u)[0]), u->substr(5)});
            }
            EXPECT_EQ(f.buffered(), 0u) << "a frame was cut short";
        }
        world.outbox = keep;
        return out;
    }

    // The identity frame with the texts these tests read back, after a key.
    static std::string identity(std::string_view name, std::string_view avatar) {
        return identityFrame({.name = name, .avatar = avatar, .nick = "Nick", .location = "Town",
                              .email = "a@b", .version = "version",
                              .tail = bytesOf({1, 2, 3, 4}) + std::string(8, '\0')});
    }
    // The same answer serves every connection, although each one is greeted with a key of its own.
    const std::string answer129 = keyAnswer();

    // A client through the whole login; returns its id.
    ClientId loggedIn(std::string_view name, std::string_view passy) {
        // The order is fixed: key answer, login, identity. Only after the identity does the World
        // list the client. The passy "guest" selects a guest login, and any other value goes out
        // as an account's. The outcome is not checked here, so a refused login also returns an id.
        ClientId id = world.connect();
        world.receive(id, answer129);
        world.receive(id, passy == "guest" ? guestLogin(name) : accountLogin(name, passy));
        world.receive(id, identity(name, "GIF89a"));
        framesFor(id);
        return id;
    }
    // rmgotoURL as the bot sends it: own move, not entering, public room.
    static std::string gotoRoom(const Sid& me, std::uint16_t counter, std::string_view url,
                                int number) {
        // The move carries the current counter and announces the next one, which the room's frames
        // to this client then use: a move sent with 4 is followed by frames with 5. The URL length
        // and the room number take one byte each here, so both must stay below 256.
        std::string p = bytesOf({0, 15, 0, counter >> 8, counter & 0xFF}) + me.bytes() +
                        bytesOf({0, 0, (counter + 1) >> 8, (counter + 1) & 0xFF}) +
                        bytesOf({0, int(url.size())}) + std::string(url) +
                        bytesOf({0, 1, number, 0, 0});
        return frameOf(129, p);
    }
    // The actor is a parameter of its own, so a test can let one client speak under another's SID.
    // The text length is one byte here, and the gesture is always "wave".
    static std::string talk(const Sid& actor, std::uint16_t counter, std::string_view text) {
        std::string p = bytesOf({0, 15, 0, counter >> 8, counter & 0xFF}) + actor.bytes() +
                        bytesOf({0, 17, 2, 0, 0, 1, 0, 5, 0, int(text.size())}) +
                        std::string(text) + bytesOf({0, 0, 0, 0, 0, 1, 0, 4}) + "wave";
        return frameOf(130, p);
    }

    // Declared before the World, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the store outlives the World.
    AccountStore accounts;
    World world{accounts};
};

TEST_F(WorldTest, ServerSpeaksFirstWithKind129AndAKey) {
    // Connecting alone queues the greeting; the client has sent nothing yet.
    ClientId id = world.connect();
    auto frames = framesFor(id);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 129);
    EXPECT_EQ(frames[0].payload.size(), 4u);
    world.receive(id, answer129);
    frames = framesFor(id);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 130);
    EXPECT_TRUE(frames[0].payload.empty());
}

TEST(WorldKeys, GreetingKeysDifferFromOneStartToTheNext) {
    // Two servers with the same options stand for two starts of one.
    AccountStore accounts;
    // Builds a fresh World on each call and joins the keys of its first two clients, four bytes
    // each. Keys that depended only on the options or on the client's number would come out the
    // same in both calls.
    auto firstKeys = [&] {
        World w(accounts);
        std::string keys;
        for (int i = 0; i < 2; ++i) keys += w.client(w.connect())->serverKey;
        return keys;
    };
    const std::string one = firstKeys();
    EXPECT_EQ(one.size(), 8u);
    EXPECT_NE(one, firstKeys());
}

TEST_F(WorldTest, GoodAccountLoginGets131WithSidAndServerSpellingThen132) {
    ClientId id = world.connect();
    world.receive(id, answer129);
    framesFor(id);
    world.receive(id, accountLogin("alice", AccountStore::passyOf("Alice", "wonderland")));
    auto frames = framesFor(id);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, 131);
    // The SID starts five bytes into the payload of a 131 frame, and the account's name follows
    // it.
    Cursor in(frames[0].payload, 5);
    Sid sid = in.sid();
    EXPECT_FALSE(sid.zero());
    // The login said "alice"; the answer gives the name as the account store spells it.
    EXPECT_EQ(in.lp16(), "Alice");
    EXPECT_EQ(frames[1].kind, 132);

    EXPECT_TRUE(world.loggedIn().empty());  // not before the identity
    world.receive(id, identity("Alice", "GIF89a-bytes"));
    ASSERT_EQ(world.loggedIn().size(), 1u);
    // Lookup by name ignores case, here with a third spelling.
    Client* c = world.byName("ALICE");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sid, sid);
    EXPECT_EQ(c->avatar, "GIF89a-bytes");
    EXPECT_EQ(c->idName, "Nick");
    EXPECT_EQ(c->idEmail, "a@b");
}

TEST_F(WorldTest, LoginsAreRefusedWithAZeroSidAndNothingMore) {
    struct Case {
        const char* what;
        std::string login;
    } cases[] = {
        {"wrong passy", accountLogin("Alice", "nope")},
        {"another account's passy", accountLogin("Alice", AccountStore::passyOf("Bob", "builder"))},
        {"unknown account", accountLogin("Carol", AccountStore::passyOf("Carol", "x"))},
        {"empty passy", accountLogin("Alice", "")},
        {"guest under an account's name", guestLogin("alice")},
        {"truncated login", frameOf(130, bytesOf({0, 11, 0, 0, 0, 0, 9, 'a'}))},
    };
    // Each case gets a connection of its own in the same World, so the final check that nobody is
    // logged in also covers the cases before it.
    for (const auto& c : cases) {
        ClientId id = world.connect();
        world.receive(id, answer129);
        framesFor(id);
        world.receive(id, c.login);
        auto frames = framesFor(id);
        // One frame only: an accepted login gets a 132 after the 131, a refused one does not.
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0].kind, 131) << c.what;
        EXPECT_TRUE(Cursor(frames[0].payload, 5).sid().zero()) << c.what;
        // Whatever follows gets no answer and logs nobody in.
        world.receive(id, identity("Alice", ""));
        world.receive(id, answer129);
        EXPECT_TRUE(framesFor(id).empty()) << c.what;
        EXPECT_TRUE(world.loggedIn().empty()) << c.what;
    }
}

TEST_F(WorldTest, GuestsAreAcceptedAndEverySessionGetsItsOwnSid) {
    ClientId a = loggedIn("visitor_guest1234", "guest");
    ClientId b = loggedIn("Alice", AccountStore::passyOf("Alice", "wonderland"));
    // A second login to the same account does not end the first. Both sessions stay listed, so a
    // SID belongs to a session and not to an account.
    ClientId c = loggedIn("Alice", AccountStore::passyOf("Alice", "wonderland"));
    ASSERT_EQ(world.loggedIn().size(), 3u);
    EXPECT_TRUE(world.client(a)->guest);
    EXPECT_NE(world.client(a)->sid, world.client(b)->sid);
    EXPECT_NE(world.client(b)->sid, world.client(c)->sid);
}

TEST_F(WorldTest, WhenEveryListedSidIsInUseALoginIsRefusedAndTheServerGoesOn) {
    auto guestIn = [&](const std::string& name) {
        ClientId id = world.connect();
        world.receive(id, answer129);
        world.receive(id, guestLogin(name));
        world.receive(id, identity(name, "GIF89a"));
        return id;
    };
    // 255 values of X times 256 values of Y make 65280. The count must match the range the World
    // hands out, or the late login below would still find a free SID.
    constexpr int kListedSids = 65280;  // X 0 0 Y, X from 1 to 255
    std::vector<ClientId> present;
    for (int i = 0; i < kListedSids; ++i) {
        present.push_back(guestIn("g" + std::to_string(i)));
        // guestIn leaves its frames in the outbox, so it is emptied after every login to keep it
        // from growing over the 65280 rounds.
        world.outbox.clear();
    }
    ASSERT_EQ(world.loggedIn().size(), static_cast<std::size_t>(kListedSids));

    ClientId late = world.connect();
    world.receive(late, answer129);
    // Takes the greeting and the reply to the key out of the queue, so that the refusal is the
    // only frame counted below.
    framesFor(late);
    world.receive(late, guestLogin("late"));
    auto frames = framesFor(late);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 131);
    EXPECT_TRUE(Cursor(frames[0].payload, 5).sid().zero()) << "refused, not crashed";

    // Copied before the disconnect, after which the client can no longer be asked. With every
    // other SID taken, the next login can only get this one, in whatever order the World searches.
    const Sid freed = world.client(present.front())->sid;
    world.disconnect(present.front());
    ClientId next = guestIn("next");
    EXPECT_EQ(world.client(next)->sid, freed) << "the released SID comes back";
    // One guest left and one came in, and the refused one was never counted, so the total is
    // unchanged.
    EXPECT_EQ(world.loggedIn().size(), static_cast<std::size_t>(kListedSids));
}

TEST_F(WorldTest, HostileUnitsNeverCrashOrAnswer) {
    ClientId id = world.connect();
    framesFor(id);
    // A single byte is shorter than a frame header, and the next unit has no bytes at all. Both
    // arrive before the key answer.
    world.receive(id, "\x80");
    world.receive(id, "");
    world.receive(id, answer129);
    framesFor(id);
    // Broken logins: no payload, half a command number, a command number alone, a name length of
    // 255 with nothing behind it, and a login whose later lengths run past the end.
    for (const std::string& junk :
         {frameOf(1, ""), frameOf(1, bytesOf({0})), frameOf(1, bytesOf({0, 11})),
          frameOf(1, bytesOf({0, 11, 0, 0, 0, 0, 255})),
          frameOf(1, bytesOf({0, 11, 0, 0, 0, 0, 1, 'x', 2, 1, 0, 0, 0, 0, 9, 0, 200}))}) {
        world.receive(id, junk);
    }
    // A proper login still works after the junk on the other connection. Its real SID is used
    // below, so that the broken room commands fail on their own contents and not on the actor.
    ClientId ok = loggedIn("Bob", AccountStore::passyOf("Bob", "builder"));
    Sid sid = world.client(ok)->sid;
    for (const std::string& junk :
         {frameOf(1, bytesOf({0, 15})), frameOf(1, bytesOf({0, 15, 0, 0, 0, 1, 0, 0, 1, 0, 0})),
          frameOf(1, bytesOf({0, 15, 0, 0, 0}) + sid.bytes() + bytesOf({0, 0, 0, 1, 255, 255})),
          frameOf(1, bytesOf({0, 15, 0, 0, 0}) + sid.bytes() + bytesOf({0, 17, 1})),
          frameOf(1, bytesOf({0, 15, 0, 0, 0}) + sid.bytes() + bytesOf({0, 22, 1, 1, 0, 255, 255, 255})),
          frameOf(1, bytesOf({0, 15, 0, 0, 0}) + sid.bytes() + bytesOf({0, 6}))}) {
        world.receive(ok, junk);
    }
    EXPECT_TRUE(framesFor(ok).empty());
}

TEST_F(WorldTest, RoomMoveListsEveryoneAndTellsTheOthers) {
    ClientId a = loggedIn("Alice", AccountStore::passyOf("Alice", "wonderland"));
    ClientId b = loggedIn("Bob", AccountStore::passyOf("Bob", "builder"));
    Sid sa = world.client(a)->sid, sb = world.client(b)->sid;
    world.receive(a, gotoRoom(sa, 0, "http://lobby/", 7));
    framesFor(a);
    // Bob moves with counter 4 while Alice moved with 0, so their counters differ from here on (5
    // and 1) and a frame carrying the wrong client's counter shows.
    world.receive(b, gotoRoom(sb, 4, "http://lobby/", 7));

    auto forB = framesFor(b);
    ASSERT_EQ(forB.size(), 1u);
    // The listing goes to the one who arrives. It is read in order with a Cursor, so a field of
    // the wrong width would shift every check after it.
    Cursor l(forB[0].payload);
    EXPECT_EQ(l.take(3), bytesOf({0, 15, 0}));
    EXPECT_EQ(l.u16(), 5);           // the counter Bob announced
    l.sid();
    EXPECT_EQ(l.u16(), 1);           // form 1
    EXPECT_EQ(l.lp16(), "http://lobby/");
    EXPECT_EQ(l.take(3), bytesOf({0, 1, 7}));  // no position block; public room 7
    Sid corridor = l.sid();
    l.u16();
    Sid in = l.sid(), out = l.sid();
    EXPECT_FALSE(corridor.zero() || in.zero() || out.zero());
    l.take(12);
    EXPECT_EQ(l.u16(), 2);           // Alice and Bob

    auto forA = framesFor(a);
    ASSERT_EQ(forA.size(), 1u);      // Bob's arrival
    Cursor arr(forA[0].payload);
    arr.take(3);
    EXPECT_EQ(arr.u16(), 1);         // Alice's own counter
    EXPECT_EQ(arr.sid(), sb);
    // Command 4 is an arrival; the departure at the end of the test is command 5.
    EXPECT_EQ(arr.u16(), 4);

    // A talk reaches both, from the speaker's own SID, whatever it claims.
    world.receive(b, talk(sa, 5, "hello"));
    for (ClientId id : {a, b}) {
        auto f = framesFor(id);
        ASSERT_EQ(f.size(), 1u);
        Cursor t(f[0].payload);
        t.take(3);
        EXPECT_EQ(t.u16(), id == a ? 1 : 5);
        EXPECT_EQ(t.sid(), sb);
        EXPECT_EQ(t.u16(), 17);
        t.sid();
        t.take(2);
        EXPECT_EQ(t.lp16(), "hello");
        // The control reads the gesture from the last byte of its length on.
        std::string rest(t.rest());
        ASSERT_GE(rest.size(), 4u);
        EXPECT_EQ(rest.substr(4), "wave");
    }

    // Leaving (the session ends): the other sees a departure.
    world.disconnect(b);
    auto gone = framesFor(a);
    ASSERT_EQ(gone.size(), 1u);
    Cursor d(gone[0].payload);
    // Skips the three fixed bytes and the two of Alice's counter to reach the SID of the one who
    // left.
    d.take(5);
    EXPECT_EQ(d.sid(), sb);
    EXPECT_EQ(d.u16(), 5);
}

TEST_F(WorldTest, RoomEventsFollowTheCounterTheClientLastShowed) {
    ClientId a = loggedIn("Alice", AccountStore::passyOf("Alice", "wonderland"));
    Sid sa = world.client(a)->sid;
    world.receive(a, gotoRoom(sa, 0, "http://lobby/", 7));
    framesFor(a);
    // Alice's counter ran one ahead of the listing's: her talk shows it.
    world.receive(a, talk(sa, 2, "hi"));
    auto f = framesFor(a);
    ASSERT_EQ(f.size(), 1u);
    Cursor t(f[0].payload, 3);
    EXPECT_EQ(t.u16(), 2);
}

TEST_F(WorldTest, RoomSidsStayFixedPerInstance) {
    ClientId a = loggedIn("Alice", AccountStore::passyOf("Alice", "wonderland"));
    ClientId b = loggedIn("Bob", AccountStore::passyOf("Bob", "builder"));
    world.receive(a, gotoRoom(world.client(a)->sid, 0, "http://lobby/", 7));
    // Same URL but number 8 instead of 7. The two together name an instance, so this is another
    // room with its own SIDs.
    world.receive(b, gotoRoom(world.client(b)->sid, 0, "http://lobby/", 8));
    Room* ra = world.roomOf(*world.client(a));
    Room* rb = world.roomOf(*world.client(b));
    ASSERT_TRUE(ra && rb);
    EXPECT_NE(ra, rb);
    EXPECT_NE(ra->corridor, rb->corridor);
    // Copied before Bob moves. Alice stays in room 7, so Bob must find the same instance there
    // with the corridor SID it had when she entered.
    Sid before = ra->corridor;
    world.receive(b, gotoRoom(world.client(b)->sid, 1, "http://lobby/", 7));
    EXPECT_EQ(world.roomOf(*world.client(b))->corridor, before);
}


// A user's entity, field by field, as listings and arrivals carry it: the
// bytes written in one piece must be these, long texts cut at 0xFFFF.
struct EntityCase {
    const char* name;
    Client client;
    std::uint16_t x, y;
};

// Builds the expected bytes one field at a time with the plain put functions, as a measure for the
// server's single-piece writing. With every text empty this gives 33 bytes; each text then adds
// its own length, up to 0xFFFF.
std::string entityByFields(const Client& c, std::uint16_t x, std::uint16_t y) {
    // The length is given because the second byte is zero; without it the string would end after
    // the first. The append at the end of this function needs its 7 for the same reason.
    std::string e("\x01\0", 2);
    putSid(e, c.sid);
    putU8(e, 2);
    putU16(e, x);
    putU16(e, y);
    putU8(e, 0);
    putLp16(e, c.name);
    putU16(e, c.avatarNumber);
    putU16(e, 0);
    putLp16(e, c.idName);
    putLp16(e, c.idLocation);
    putLp16(e, c.idEmail);
    putLp16(e, c.clientVersion);
    e.append("\x7f\0\0\x01\0\0\0", 7);
    return e;
}

Client entityClient(std::string name, std::string idName, std::string idLocation, std::string idEmail,
                    std::string version, std::uint16_t avatar) {
    Client c;
    // Two of the bytes have their top bit set, so a mistake with signed characters in writing the
    // SID would show.
    c.sid = Sid::of(1, 0x80, 0xFF, 7);
    c.name = std::move(name);
    c.idName = std::move(idName);
    c.idLocation = std::move(idLocation);
    c.idEmail = std::move(idEmail);
    c.clientVersion = std::move(version);
    c.avatarNumber = avatar;
    return c;
}

TEST(UserEntity, IsWrittenFieldByFieldAtTheGivenPosition) {
    const EntityCase cases[] = {
        {"every text empty", entityClient("", "", "", "", "", 0), 0, 0},
        {"a guest", entityClient("fleet00001_guest123", "", "", "", "ParleyBot 1.0", 3), 300, 0xFFFF},
        {"every text set", entityClient("Alice", "Alice L.", "Wonderland", "a@example.org", "v9", 0x1234), 1, 2},
        {"a text past 0xFFFF", entityClient(std::string(0x10005, 'n'), "", std::string(70000, 'l'), "", "", 9), 7, 8},
    };
    for (const auto& c : cases) {
        // Starts with text already in the string: the function must append and leave what is there
        // alone. The 6 subtracted below is the length of "before".
        std::string out = "before";
        appendUserEntity(out, c.client, c.x, c.y);
        EXPECT_EQ(out, "before" + entityByFields(c.client, c.x, c.y)) << c.name;
        // The size worked out ahead must equal what is written, also for cut texts. In the last
        // case 0x10005 and 70000 characters each count as 65535, which makes 33 + 2 * 65535 =
        // 131103 bytes.
        EXPECT_EQ(out.size() - 6, userEntitySize(c.client)) << c.name;
    }
}

}  // namespace
}  // namespace parley::server::chat
