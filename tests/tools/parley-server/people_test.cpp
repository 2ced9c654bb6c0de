// The reference chat server's person-to-person features, driven through its
// sans-I/O World: instant messages, more-information requests, the search,
// information avatars and SID information. Every frame the server queues is
// checked against the control's inbound catalogue (which of its 19 tests the
// recipient would run) as well as byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/people.h"
#include "chat/world.h"
#include "server_test_support.h"

using namespace parley::server;
using namespace parley::server::chat;
using namespace parley::server::chat::support;

namespace {

// The catalogue tests a recipient with SID `me` and room counter `count`
// would run for a frame.
std::vector<int> catalogue(std::string_view f, const Sid& me, std::uint16_t count = 0) {
    return catalogueTests(f, me, count);
}

// One entry of a search reply, read the way the control reads it.
struct Found {
    std::string sid, name, nick, roomUrl, roomName;
    // Stays -1 when the entry's room type carries no number byte, which keeps that case apart from
    // a room numbered 0.
    int roomNum = -1;
};

// Walks the reply field by field, skipping what the tests don't compare. Nothing marks where an
// entry starts, so one field read at the wrong width would shift everything after it, the later
// entries included.
std::vector<Found> readSearchReply(std::string_view frame, std::size_t* unread) {
    Cursor in(frame.substr(std::min<std::size_t>(16, frame.size())));  // after 0 10 0, SID, 0 0 0 1
    in.lp16();
    in.take(2);
    std::uint16_t n = in.u16();
    std::vector<Found> out;
    for (std::uint16_t i = 0; i < n; ++i) {
        Found e;
        e.sid = in.sid().text();
        in.take(3);
        e.name = in.lp16();
        in.u8();
        e.nick = in.lp16();
        in.lp16();
        in.lp16();
        in.take(4);
        e.roomUrl = in.lp16();
        e.roomName = in.lp16();
        std::uint16_t type = in.u16();
        // These five room types have no room-number byte. Reading one for them would swallow the
        // first byte of the SID that follows.
        bool numbered = type != 0x0800 && type != 0x0881 && type != 0x0880 && type != 0x0820 &&
                        type != 0x0882;
        if (numbered) e.roomNum = in.u8();
        in.sid();
        in.lp16();
        in.take(3);
        // Each entry ends with a counted run of parameters, a 24-bit value and a text apiece,
        // which must be stepped over to reach the next entry.
        std::uint16_t params = in.u16();
        for (std::uint16_t p = 0; p < params; ++p) {
            in.u24();
            in.lp16();
        }
        out.push_back(e);
    }
    // Checked once, after the loop, so a count or length that runs past the frame fails whichever
    // test called. The unread byte count goes back to a caller that wants to prove the frame holds
    // nothing extra.
    EXPECT_TRUE(in.ok());
    if (unread) *unread = in.left();
    return out;
}

class PeopleServer : public WorldFixture {
protected:
    // A guest that completes the login with the given identity and avatar;
    // nothing is left queued.
    Client& login(const std::string& name, const std::string& nick = "",
                  const std::string& avatar = "") {
        // Tests keep this reference while further guests log in, so they rely on the world not
        // moving its clients in memory.
        Client& c = loginGuest({.name = name, .avatar = avatar, .nick = nick,
                                .location = "here", .email = "a@b", .version = "v"});
        // Empties the outbox for everyone, not just the new client, so frames queued for guests
        // who were already there are dropped as well.
        w.outbox.clear();
        return c;
    }

    void enter(Client& c, const std::string& address, std::uint8_t number) {
        goToRoom(c, address, number);
        w.outbox.clear();
    }

    // An instant message as the control composes it.
    static std::string im(const Client& from, const Sid& to, std::string_view msg,
                          std::string_view block) {
        // The recipient comes last, after a text and a block that each carry a length, so the
        // server has to get past both before it knows whom the message is for.
        return directPayload(5, from.sid.bytes() + lp16(msg) + u8(0) +
                                    u24(static_cast<std::uint32_t>(block.size())) +
                                    std::string(block) + to.bytes());
    }
    static std::string search(const Client& from, std::string_view text, bool exact,
                              bool caseSensitive) {
        // The sender's SID is followed by eight fixed bytes, the text, and one byte for each flag.
        return directPayload(10, from.sid.bytes() + bytes({0, 0, 0, 1, 0, 0, 0, 0}) + lp16(text) +
                                     u8(exact) + u8(caseSensitive));
    }
};

TEST_F(PeopleServer, InstantMessageReachesItsRecipientWithBothSids) {
    Client& a = login("Ann", "Annie");
    Client& b = login("Bob");
    // Three bytes and "wave" make 7, the block length expected in the relayed frame.
    std::string gesture = bytes({1, 0, 4}) + "wave";
    send(a, im(a, b.sid, "hi", gesture));

    auto frames = framesTo(b);
    ASSERT_EQ(frames.size(), 1u);
    // The two SIDs change places on the way: the recipient's now leads, and the sender's follows
    // the block along with the nickname and the login name.
    std::string expected = directPayload(5, b.sid.bytes() + lp16("hi") + bytes({0, 0, 0, 7}) +
                                                gesture + a.sid.bytes() + bytes({0, 0}) +
                                                lp16("Annie") + std::string(5, '\0') + lp16("Ann"));
    // The first five bytes are the frame's header; the comparison starts at the payload.
    EXPECT_EQ(frames[0].substr(5), expected);
    EXPECT_EQ(catalogue(frames[0], b.sid), std::vector<int>{6});
    EXPECT_TRUE(framesTo(a).empty());
}

TEST_F(PeopleServer, TheSenderIsTheSessionNotTheSidItClaims) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    Client& c = login("Cid");
    // Composed with Cid's SID but sent over Ann's session. The server must put in the SID of the
    // session that sent it.
    std::string forged = im(c, b.sid, "it was me", {});
    send(a, forged);
    auto frames = framesTo(b);
    ASSERT_EQ(frames.size(), 1u);
    // Adds up to 27: header 5, command 3, recipient SID 4, text length 2, "it was me" 9, a zero
    // byte, and the block length 3.
    std::size_t second = 5 + 3 + 4 + 2 + 9 + 1 + 3;  // after the message and an empty block
    EXPECT_EQ(Sid::of(std::string_view(frames[0]).substr(second, 4)), a.sid);
}

TEST_F(PeopleServer, MoreInformationRequestCarriesTheRequesterAndName) {
    Client& a = login("Ann", "Annie");
    Client& b = login("Bob");
    // An empty text with a block that begins with 2 is what makes this a request for more
    // information rather than a message.
    send(a, im(a, b.sid, "", bytes({2, 0})));
    auto frames = framesTo(b);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(catalogue(frames[0], b.sid), std::vector<int>{7});
    // With no text the block starts at offset 18 (5 + 3 + 4 + 2 + 1 + 3), and its two bytes put
    // the requester's SID at 20.
    Cursor in(std::string_view(frames[0]).substr(20));  // byte 21
    EXPECT_EQ(in.sid(), a.sid);
    in.take(2);
    // The login name stands here, where an ordinary message has the nickname; "Annie" would be
    // wrong.
    EXPECT_EQ(in.lp16(), "Ann");
}

TEST_F(PeopleServer, MoreInformationReplyIsRelayedAsSent) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    std::string block = bytes({3, 0}) + "f" + u8(0) + "chess" + u8(0) + u8(0) + u8(0);
    send(b, im(b, a.sid, "", block));
    auto frames = framesTo(a);
    ASSERT_EQ(frames.size(), 1u);
    // Offset 18 again, because the text is empty. The whole block is compared, zero bytes
    // included, since they separate its fields.
    EXPECT_EQ(std::string_view(frames[0]).substr(18, block.size()), block);
    EXPECT_TRUE(catalogue(frames[0], a.sid).empty());  // the control raises only cmdIn for it
}

TEST_F(PeopleServer, InstantMessagesThatGoNowhereAreDropped) {
    Client& a = login("Ann");
    Client& b = login("Bob");
    send(a, im(a, Sid::of(9, 9, 9, 9), "hi", {}));
    // An all-zero SID is no recipient either, even though it is what a default Sid holds.
    send(a, im(a, Sid{}, "hi", {}));
    std::string cut = im(a, b.sid, "hi", {});
    send(a, cut.substr(0, cut.size() - 1));                          // no full recipient
    // Declares a block of 500 bytes but supplies one, so the length must be checked against what
    // is left before the block is taken.
    send(a, directPayload(5, a.sid.bytes() + lp16("hi") + u8(0) + u24(500) + "x"));  // block too long
    // Looks at the whole outbox, so the sender must not get an error reply either.
    EXPECT_TRUE(w.outbox.empty());
}

struct SearchCase {
    const char* text;
    bool exact, caseSensitive;
    // Expected in the order the guests logged in; the comparison is of vectors, so order counts.
    std::vector<std::string> names;
};

// PeopleServer already brings in the test base class, so the parameter comes through
// WithParamInterface. TestWithParam would add a second copy of that base.
class SearchFlags : public PeopleServer, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFlags, HonoursExactAndCaseSensitive) {
    Client& alice = login("Alice");
    login("alicia");
    // Bob matches "ali" through his nickname alone, which shows that the search covers nicknames
    // as well as login names.
    login("Bob", "Ali Baba");
    send(alice, search(alice, GetParam().text, GetParam().exact, GetParam().caseSensitive));
    auto frames = framesTo(alice);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(catalogue(frames[0], alice.sid), std::vector<int>{9});
    std::vector<std::string> names;
    for (const Found& f : readSearchReply(frames[0], nullptr)) names.push_back(f.name);
    EXPECT_EQ(names, GetParam().names);
}

// "ali" is part of all three guests' names or nicknames; asking for "Ali" with case loses
// "alicia". An exact "alice" finds Alice until case counts too. The empty text finds nobody,
// although it is a part of every name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFlags,
    ::testing::Values(SearchCase{"ali", false, false, {"Alice", "alicia", "Bob"}},
                      SearchCase{"Ali", false, true, {"Alice", "Bob"}},
                      SearchCase{"alice", true, false, {"Alice"}},
                      SearchCase{"alice", true, true, {}},
                      SearchCase{"ali baba", true, false, {"Bob"}},
                      SearchCase{"LICI", false, false, {"alicia"}},
                      SearchCase{"nobody", false, false, {}},
                      SearchCase{"", false, false, {}}));

TEST_F(PeopleServer, SearchForNobodyIsTheSingleEmptyReply) {
    Client& a = login("Ann");
    send(a, search(a, "zed", true, false));
    auto frames = framesTo(a);
    ASSERT_EQ(frames.size(), 1u);
    // The reply repeats the text searched for, then has two fixed bytes and a 16-bit count of 0,
    // with no entries after it.
    EXPECT_EQ(frames[0].substr(5), directPayload(10, a.sid.bytes() + bytes({0, 0, 0, 1}) +
                                                         lp16("zed") + bytes({0, 0, 0, 0})));
}

TEST_F(PeopleServer, SearchEntryGivesTheRoomItIsIn) {
    Client& a = login("Ann", "Annie");
    Client& b = login("Bob");
    enter(a, "lobby", 7);
    send(b, search(b, "ann", true, false));
    auto frames = framesTo(b);
    ASSERT_EQ(frames.size(), 1u);
    // Starts at a value other than the expected 0, so the check below can't pass unless the reader
    // has really set it.
    std::size_t unread = 99;
    auto found = readSearchReply(frames[0], &unread);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(unread, 0u);  // the entry ends where the frame ends
    EXPECT_EQ(found[0].sid, a.sid.text());
    EXPECT_EQ(found[0].nick, "Annie");
    EXPECT_EQ(found[0].roomUrl, "lobby");
    EXPECT_EQ(found[0].roomName, "lobby");
    EXPECT_EQ(found[0].roomNum, -1);  // room type 8 0 carries no room-number byte
}

TEST_F(PeopleServer, SearchRepliesStopAtAHundredUsers) {
    Client& first = login("user0");
    // With "user0" that makes 105 guests, the searcher among them, and all match "user", so five
    // must be left out.
    for (int i = 1; i < 105; ++i) login("user" + std::to_string(i));
    send(first, search(first, "user", false, false));
    auto frames = framesTo(first);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(readSearchReply(frames[0], nullptr).size(), 100u);
}

TEST_F(PeopleServer, InformationAvatarComesFromTheStoredPicture) {
    Client& a = login("Ann");
    Client& b = login("Bob", "", "GIF89a-bob");
    send(a, directPayload(19, a.sid.bytes() + b.sid.bytes() + u8(0)));
    send(a, directPayload(19, a.sid.bytes() + Sid::of(9, 9, 9, 9).bytes() + u8(0)));
    auto frames = framesTo(a);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(5), directPayload(19, a.sid.bytes() + b.sid.bytes() +
                                                         bytes({0, 0, 0}) + lp16("GIF89a-bob")));
    EXPECT_EQ(catalogue(frames[0], a.sid), std::vector<int>{16});
    // An unknown SID is still answered, in the same layout with a picture of length 0, so the
    // asker isn't left waiting.
    EXPECT_EQ(frames[1].substr(5), directPayload(19, a.sid.bytes() + bytes({9, 9, 9, 9}) +
                                                         bytes({0, 0, 0, 0, 0})));
}

TEST_F(PeopleServer, SidInformationDescribesAUserOrTheRoom) {
    Client& a = login("Ann");
    Client& b = login("Bob", "Bobby");
    enter(b, "den", 2);
    enter(a, "den", 2);
    auto ask = [&](const Sid& s) {
        send(a, directPayload(21, a.sid.bytes() + std::string(14, '\0') + s.bytes()));
        auto frames = framesTo(a);
        // The lambda returns a value, so ASSERT can't be used in it. If no frame came,
        // frames.at(0) below throws instead of reading past the end.
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(catalogue(frames.at(0), a.sid), std::vector<int>{10});
        // The 21 bytes are the command 3, the asker's SID 4 and the 14 filler bytes sent back.
        // With the header of 5 the answer starts at offset 26.
        EXPECT_EQ(std::string_view(frames.at(0)).substr(5, 21),
                  directPayload(21, a.sid.bytes() + std::string(14, '\0')));
        return frames.at(0).substr(26);  // the answer, from byte 27
    };
    EXPECT_EQ(ask(b.sid), b.sid.bytes() + bytes({1, 0}) + lp16("Bob") + lp16("Bobby") +
                              lp16("here") + lp16("a@b") + lp16("den"));
    const Room* den = w.roomOf(a);
    EXPECT_EQ(ask(den->in), den->in.bytes() + bytes({8, 0}) + lp16("den") + u8(2) + u16(2));
    // A SID that belongs to neither a user nor a room comes back with two zero bytes and nothing
    // more, where a user has 1 0 and a room 8 0.
    EXPECT_EQ(ask(Sid::of(4, 4, 4, 4)), bytes({4, 4, 4, 4, 0, 0}));
}

TEST_F(PeopleServer, EveryCutOfACommandIsHandledWithoutHarm) {
    Client& a = login("Ann", "", "pic");
    Client& b = login("Bob");
    // One well-formed command of each kind covered above, all sent by Ann, to be cut and altered
    // from a valid start.
    std::vector<std::string> commands = {
        im(a, b.sid, "hello", bytes({1, 0, 2}) + "hi"),
        search(a, "bob", false, false),
        directPayload(19, a.sid.bytes() + b.sid.bytes() + u8(0)),
        directPayload(21, a.sid.bytes() + std::string(14, '\0') + b.sid.bytes()),
    };
    for (const std::string& c : commands) sendEveryCutAndHostileLengths(a, c, 7);
    // Malformed commands must neither mark a connection for closing nor take Ann out of the ready
    // stage.
    EXPECT_TRUE(w.toClose.empty());
    EXPECT_EQ(a.stage, LoginStage::ready);
}

}  // namespace
