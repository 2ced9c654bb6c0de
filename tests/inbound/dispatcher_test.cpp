// The dispatcher's entry sequence and the classification of the catalogue.
#include <gtest/gtest.h>

#include <random>

#include "control_rig.h"
#include "inbound/catalogue.h"
#include "inbound/dispatcher.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// A command: the five header bytes, then the payload from byte 6 on.
std::string cmd(std::initializer_list<int> payload) { return frameOf(1, bytesOf(payload)); }
// Appends raw bytes to a command. After room() the first one lands at byte 17. Callers must spell
// out std::initializer_list<int>, since a bare braced list cannot be an operand of +.
std::string operator+(std::string a, std::initializer_list<int> b) { return a + bytesOf(b); }

// A room event (kind 0 15): byte 8, the room number at 9-10, a SID at 11-14,
// the subkind at 15-16, then the body.
std::string room(int sub, int byte8 = 0, int roomHi = 0, int roomLo = 7) {
    // The default room, 0 7, equals the botRoomCount of 7 that the sessions here start with, so an
    // event is in the bot's room unless a test says otherwise.
    return cmd({0, 15, byte8, roomHi, roomLo, 9, 9, 9, 9, 0, sub});
}

// The session the classification rows are judged against: "us" is the SID 1 2 3 4 and "our room"
// is 7.
struct Session1234 {
    Session s;
    Session1234() {
        s.chat.sidMine = {1, 2, 3, 4};
        s.chat.botRoomCount = 7;
    }
};

// --- recording handlers for a copy of the catalogue ---
std::vector<int> ran;
// Holds one value per entry of `ran`: the host's yield count at the moment that handler ran.
std::vector<std::size_t> yieldsSeen;
// Handlers are plain function pointers and cannot capture a fixture, so they reach the current
// host through this global.
FakeHost* currentHost = nullptr;
bool searchFindsNothing = false;

// Stands in for handler N and notes that it ran. It returns true only for test 9 while
// searchFindsNothing is set; a true result ends the dispatch, and false lets later tests run.
template <int N>
bool record(Session&, const Io&, std::string_view) {
    ran.push_back(N);
    yieldsSeen.push_back(currentHost ? currentHost->yields : 0);
    return N == 9 && searchFindsNothing;
}

template <std::size_t... I>
std::array<inbound::CatalogueEntry, 19> recordingTable(std::index_sequence<I...>) {
    std::array<inbound::CatalogueEntry, 19> table{};
    std::copy(inbound::catalogue().begin(), inbound::catalogue().end(), table.begin());
    ((table[I].run = &record<static_cast<int>(I) + 1>), ...);
    return table;
}
const std::array<inbound::CatalogueEntry, 19> kRecording =
    recordingTable(std::make_index_sequence<19>{});

// Resets the recording globals on construction, so nothing recorded by an earlier test or loop
// pass leaks in. Set searchFindsNothing after creating a fixture, not before.
struct Fixture : BotRig<> {
    explicit Fixture(bool loggedIn = true) {
        ran.clear();
        yieldsSeen.clear();
        searchFindsNothing = false;
        currentHost = &host;
        chat().isConnected = loggedIn;
        chat().sidMine = {1, 2, 3, 4};
        chat().botRoomCount = 7;
    }
    // The host dies with the fixture; clearing the pointer keeps record() from reading a dead
    // object.
    ~Fixture() { currentHost = nullptr; }
    // Goes through the recording table. Tests that call inbound::dispatchCommand directly do not
    // use it.
    void dispatch(std::string_view command) {
        inbound::dispatchWith(components(), io(), command, kRecording);
    }
};

}  // namespace

TEST(Catalogue, HasNineteenTestsInOrder) {
    const auto table = inbound::catalogue();
    ASSERT_EQ(table.size(), 19u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Other tests here rely on number being index + 1, as when kRecording[4] is used for test
        // 5 or bit number - 1 for a candidate.
        EXPECT_EQ(table[i].number, static_cast<int>(i) + 1);
        EXPECT_NE(table[i].run, nullptr);
    }
}

TEST(Catalogue, Classification) {
    const std::string mine = bytesOf({1, 2, 3, 4});
    // `tests` lists the numbers of all the tests the command passes, in table order; an empty list
    // means none. For the hook start to us, byte 17 is 0 and bytes 18 to 21 are 1 2 3 4, which
    // passes test 3, and byte 8 = 0 lets test 14 pass as well. With byte 8 = 1 only test 3 is
    // left.
    struct Case {
        const char* what;
        std::string command;
        std::vector<int> tests;
    } cases[] = {
        {"room listing, form 3", room(3), {1}},
        {"form 3 does not need byte 8", room(3, 5), {1}},
        {"room listing, form 1", room(1), {2}},
        {"hook start to us, byte 8 = 0: also a group start", room(10) + std::initializer_list<int>{0, 1, 2, 3, 4}, {3, 14}},
        {"hook start to us, byte 8 = 1", room(10, 1) + std::initializer_list<int>{0, 1, 2, 3, 4}, {3}},
        {"hook start to someone else: a group start", room(10) + std::initializer_list<int>{0, 1, 2, 3, 5}, {14}},
        {"hook start without byte 17 = 0", room(10) + std::initializer_list<int>{5, 1, 2, 3, 4}, {14}},
        {"movement", room(6), {4}},
        {"movement needs byte 9 = 0", room(6, 0, 1, 7), {}},
        {"talk in our room", room(17), {5}},
        {"talk in another room", room(17, 0, 0, 8), {}},
        {"talk needs byte 8 = 0", room(17, 1), {}},
        {"instant message", cmd({0, 5, 0, 0, 0, 9, 9, 0, 1}), {6}},
        {"instant message cut before byte 14", cmd({0, 5, 0, 0, 0, 9, 9, 0}), {}},
        {"more-information request", cmd({0, 5, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 2, 2, 0}), {7}},
        {"kind 0 5 0, 13-14 zero, 15-20 other", cmd({0, 5, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 2, 2, 1}), {}},
        {"more-information request cut short", cmd({0, 5, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 2, 2}), {}},
        {"conference reply", cmd({0, 29, 0, 9, 9, 9, 9, 9, 0, 0, 1, 0}), {8}},
        {"search reply to us", cmd({0, 10, 0, 1, 2, 3, 4, 0, 0, 0, 1}), {9}},
        {"search reply to someone else", cmd({0, 10, 0, 1, 2, 3, 5, 0, 0, 0, 1}), {}},
        {"SID information reply", cmd({0, 21, 0}), {10}},
        {"kind 0 21 with byte 8 = 1", cmd({0, 21, 1}), {}},
        {"arrival", room(4), {11}},
        {"departure", room(5), {12}},
        {"identity change", room(23), {13}},
        {"identity change needs byte 9 = 0", room(23, 0, 2, 7), {}},
        {"group start", room(10), {14}},
        {"avatar data", room(21), {15}},
        {"information avatar", cmd({0, 19, 0}), {16}},
        {"server advertisement to us", cmd({0, 7, 0, 1, 2, 3, 4}), {17}},
        {"server advertisement to someone else", cmd({0, 7, 0, 1, 2, 3, 9}), {}},
        {"buddy status", cmd({0, 29, 0, 1, 2, 3, 4, 0, 0, 2, 154, 0, 111}), {18}},
        {"buddy list", cmd({0, 29, 0, 1, 2, 3, 4, 0, 0, 2, 154, 0, 117}), {19}},
        {"buddy status to someone else", cmd({0, 29, 0, 1, 2, 3, 0, 0, 0, 2, 154, 0, 111}), {}},
        {"the single byte 128", bytesOf({128}), {}},
        {"an unknown kind", cmd({0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 3}), {}},
        {"a room event cut after its kind", cmd({0, 15}), {}},
        {"the header alone", cmd({}), {}},
    };
    Session1234 state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inbound::classify(state.s, c.command), c.tests);
    }
}

TEST(Catalogue, TalkMatchesTheSixteenBitsOfTheRoomCounter) {
    Session1234 state;
    // The counter is a signed 16-bit field, so 40000 is held as -25536, while the command carries
    // the bytes 156 and 64. A comparison of the signed value with 40000 would miss the talk.
    state.s.chat.botRoomCount = static_cast<std::int16_t>(40000 - 65536);  // a wire value of 40000
    EXPECT_EQ(inbound::classify(state.s, room(17, 0, 40000 >> 8, 40000 & 0xFF)),
              std::vector<int>{5});
}

TEST(Catalogue, TheIndexRulesOutOnlyTestsThatCannotPass) {
    // Commands whose bytes 6 to 20 are drawn from the values the catalogue
    // compares, cut at every length: every test a command passes is among
    // the index's candidates, so indexing never loses a handler.
    std::vector<int> values{0, 1, 2, 3, 4, 5, 99};
    // Adding the catalogue's own values, repeats included, tilts the draw towards bytes that some
    // test looks for.
    for (const auto& test : inbound::catalogue()) {
        for (const auto* m : {&test.first, &test.second}) {
            for (std::size_t i = 0; i < m->size; ++i) values.push_back(m->value[i]);
        }
    }
    // The fixed seed makes a failing command come up again on the next run.
    std::mt19937 rng(5);
    auto pick = [&] { return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)]; };
    Session1234 state;
    const auto& index = inbound::catalogueIndex();
    std::size_t passed = 0;
    for (int n = 0; n < 60000; ++n) {
        // Five header bytes, then byte 6 = 0. Byte 7 is 15, the room event kind, whenever an odd
        // value is drawn, and otherwise a fresh draw.
        std::string command = bytesOf({1, 0, 0, 0, 0, 0, pick() % 2 ? 15 : pick()});
        while (command.size() < 24) command.push_back(static_cast<char>(pick()));
        // The shortest cut, 5, leaves the header alone, so the index also meets commands that end
        // before the bytes it looks at.
        command.resize(std::uniform_int_distribution<std::size_t>(5, 24)(rng));
        const std::uint64_t candidates = index.candidates(command);
        for (int number : inbound::classify(state.s, command)) {
            ++passed;
            // Bit number - 1 stands for a test, so test 5 is bit 4. The check runs one way only:
            // the index may offer tests that then fail, but may not leave out one that passes.
            ASSERT_TRUE(candidates >> (number - 1) & 1) << "test " << number << " ruled out";
        }
    }
    // The assertion in the loop runs only for passed tests, so too few passes would make the test
    // succeed without checking much.
    EXPECT_GT(passed, 1000u) << "the commands pass too few tests to show anything";
}

TEST(Dispatcher, AfterLoginTheSingleByteOnlyRaisesCmdIn) {
    Fixture f;
    inbound::dispatchCommand(f.components(), f.io(), bytesOf({128}));
    EXPECT_EQ(f.events.names(), std::vector<std::string>{"cmdIn"});
    EXPECT_EQ(f.events.text(DispatchId::cmdIn, 0), bytesOf({128}));
}

TEST(Dispatcher, CmdInCarriesTheWholeUnit) {
    Fixture f;
    const std::string unknown = cmd({0, 99, 0, 1});
    inbound::dispatchCommand(f.components(), f.io(), unknown);
    EXPECT_EQ(f.events.names(), std::vector<std::string>{"cmdIn"});
    EXPECT_EQ(f.events.text(DispatchId::cmdIn, 0), unknown);
}

TEST(Dispatcher, BeforeLoginEverythingGoesToTheHandshake) {
    Fixture f(false);
    // The socket is connected while the session is still not logged in, the state in which the
    // handshake takes place.
    f.socket.forceConnected();
    // A kind 129 whose payload also looks like a talk in our room.
    f.dispatch(frameOf(129, bytesOf({0, 15, 0, 0, 7, 9, 9, 9, 9, 0, 17})));
    // The payload equals that of room(17), which would run test 5 after login; an empty list shows
    // the catalogue was not consulted.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(f.bot.status(), "Hand Shaking Server");
    EXPECT_EQ(f.events.names(), (std::vector<std::string>{"cmdIn", "Changestatus"}));
    // A talk before login reaches the handshake too, which ignores it.
    f.events.clear();
    f.dispatch(room(17));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(f.events.names(), std::vector<std::string>{"cmdIn"});
}

TEST(Dispatcher, HookStartToUsRunsBothHandlersInOrder) {
    Fixture f;
    f.dispatch(room(10) + std::initializer_list<int>{0, 1, 2, 3, 4});
    // Handler 3 returns false, so the dispatch goes on to 14; the order is that of the table.
    EXPECT_EQ(ran, (std::vector<int>{3, 14}));
}

TEST(Dispatcher, LongUnitsLetTheHostRunOncePerByteFirst) {
    struct Case {
        std::size_t size;
        std::size_t yields;
    } cases[] = {{300, 300}, {201, 201}, {200, 0}};
    // The limit lies between 200 and 201 bytes: a unit of 200 does not yield at all, and one of
    // 201 yields 201 times.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Fixture f;
        std::string talk = room(17);
        // The padding starts after byte 16, the last one room() writes, so the command still
        // passes the talk test.
        talk.resize(c.size, 'x');
        f.dispatch(talk);
        EXPECT_EQ(ran, std::vector<int>{5});
        // The count is taken inside the handler, so yields made after it would not show here.
        EXPECT_EQ(yieldsSeen, std::vector<std::size_t>{c.yields}) << "yields before the handler";
        EXPECT_EQ(f.host.yieldCalls, c.yields ? 1u : 0u) << "as one batched call";
    }
}

TEST(Dispatcher, LoginStateIsReadAfterTheYield) {
    Fixture f(false);
    std::string talk = room(17);
    // 250 bytes is over the 200-byte limit, so the yield takes place and the hook below gets to
    // run.
    talk.resize(250, 'x');
    f.host.duringYield = [&] {
        f.chat().isConnected = true;  // the login completed inside the yield
        return false;
    };
    f.dispatch(talk);
    // Had the login state been read before the yield, the talk would have gone to the handshake
    // and nothing would be recorded.
    EXPECT_EQ(ran, std::vector<int>{5});
}

TEST(Dispatcher, EmptySearchReplyEndsTheDispatch) {
    // Nothing after test 9 matches a search reply, so the end is shown on a
    // table whose last entry would take any command.
    auto table = kRecording;
    // Empty patterns and no member test match any command. The number 20 sets this entry apart
    // from the 19 recorded ones.
    table[18] = {20, "anything", {}, {}, inbound::MemberTest::none, &record<20>};
    const std::string search = cmd({0, 10, 0, 1, 2, 3, 4, 0, 0, 0, 1});
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        Fixture f;
        // This has to follow the fixture, whose constructor clears the flag.
        searchFindsNothing = empty;
        inbound::dispatchWith(f.components(), f.io(), search, table);
        EXPECT_EQ(ran, (empty ? std::vector<int>{9} : std::vector<int>{9, 20}));
    }
}

TEST(Dispatcher, LaterTestsSeeWhatEarlierHandlersWrote) {
    // A first entry whose handler moves the bot into room 8, then the talk test.
    static constexpr auto moveToRoom8 = [](Session& s, const Io&, std::string_view) {
        // Nothing is recorded here, so `ran` shows the talk handler alone.
        s.chat.botRoomCount = 8;
        return false;
    };
    const std::array<inbound::CatalogueEntry, 2> table{{
        {1, "moves us", inbound::bytesAt(6, {0, 15}), {}, inbound::MemberTest::none, moveToRoom8},
        {5, "talk", kRecording[4].first, kRecording[4].second, kRecording[4].member, &record<5>},
    }};
    Fixture f;
    // The talk is for room 8 while the session starts in room 7. It passes only if each test is
    // evaluated when its turn comes, after the first handler has changed the room; matching all
    // entries up front would leave `ran` empty.
    inbound::dispatchWith(f.components(), f.io(), room(17, 0, 0, 8), table);
    EXPECT_EQ(ran, std::vector<int>{5});
}
