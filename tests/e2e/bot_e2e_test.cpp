// parleybot::Bot in this process against the reference server: arrivals
// told from the listing on every kind of room entry, departures, and a bot
// that follows someone walking across the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "parleybot/bot.h"
#include "world/room_model.h"

namespace parleybot::e2e {
namespace {

constexpr const char* kLobby = "http://rooms.test/lobby";

// The name the server gave a test bot at its login.
std::string nameOf(const TestBot& b) { return b.events.logins.empty() ? "" : b.events.logins.back().userName; }


// Alice as a parleybot::Bot on the test's loop, with what it heard.
struct HeardBot {
    // The lambda wraps the runner's options in a BotOptions within the initializer. The handlers
    // capture this, so a HeardBot has to stay where it was made.
    HeardBot(Loop& loop, std::uint16_t port, RunnerOptions options = {}) : bot(loop.io, aliceLogin(port), [&] {
        BotOptions o;
        o.runner = std::move(options);
        return o;
    }()) {
        bot.onRoom([this](const Room& r) { rooms.push_back(r); });
        bot.onArrival([this](const Occupant& o) { arrivals.push_back(o); });
        bot.onDeparture([this](const Occupant& o) { departures.push_back(o.name); });
    }
    std::vector<std::string> arrived() const {
        std::vector<std::string> names;
        for (const Occupant& o : arrivals) names.push_back(o.name);
        return names;
    }
    Bot bot;
    std::vector<Room> rooms;
    std::vector<Occupant> arrivals;
    std::vector<std::string> departures;
};

class BotE2E : public ::testing::Test {
protected:
    // Bob and the guest log in before each test. Alice is left out, because the tests create her
    // with options of their own and choose when she starts.
    void SetUp() override {
        ASSERT_TRUE(bob.loginAccount(server->chatPort(), kBob));
        ASSERT_TRUE(guest.loginGuest(server->chatPort(), "carol"));
    }
    // Sends a test bot to a room and waits for its listing.
    void enter(TestBot& b, const RoomStep& step) {
        // The count is taken before the request, so the listing of an earlier room cannot be
        // mistaken for the one awaited.
        const std::size_t before = b.events.count(DispatchId::roomChange);
        b.bot.rmgotoURL(step.url, step.number, true, 0, 0, step.privateRoom, step.privateName);
        ASSERT_TRUE(b.waitFor(DispatchId::roomChange, before + 1));
    }
    void enter(HeardBot& b, const RoomStep& step) {
        // The same wait for a HeardBot, whose room handler adds one entry to rooms for each
        // listing it is told of.
        const std::size_t before = b.rooms.size();
        b.bot.goToRoom(step);
        ASSERT_TRUE(loop.runUntil([&] { return b.rooms.size() > before; }));
    }

    std::unique_ptr<parley::server::ReferenceServer> server = startServer();
    Loop loop;
    TestBot bob{loop};
    TestBot guest{loop};
};

TEST_F(BotE2E, ArrivalsAreNewcomersOnEveryKindOfRoomEntry) {
    HeardBot alice(loop, server->chatPort());
    alice.bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return alice.bot.self().has_value(); }));
    const std::string guestName = nameOf(guest);

    // The lobby and lobby2 share a URL and differ in the instance number. The den has the lobby's
    // URL and number too, but is private and has a name.
    const RoomStep lobby(kLobby, 1), lobby2(kLobby, 2), den(kLobby, 1, 0, 0, true, "den");
    struct Entry {
        const char* what;
        RoomStep room;
        TestBot* there;     // in the room before the bot
        TestBot* newcomer;  // comes in after it
    };
    const Entry entries[] = {
        {"a public room", lobby, &bob, &guest},
        {"a private room", den, &guest, &bob},
        {"another instance of a public room", lobby2, &bob, &guest},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        alice.arrivals.clear();
        alice.departures.clear();
        // The order is the point of the test: whoever is there before the bot must appear in its
        // listing and not among the arrivals.
        enter(*e.there, e.room);
        enter(alice, e.room);
        const Room& room = alice.rooms.back();
        EXPECT_EQ(room.isPrivate, e.room.privateRoom);
        EXPECT_NE(room.findByName(nameOf(*e.there)), nullptr);
        EXPECT_NE(room.findByName(kAlice.name), nullptr);
        EXPECT_EQ(alice.arrived(), std::vector<std::string>{}) << "the listed are no arrivals";

        enter(*e.newcomer, e.room);
        ASSERT_TRUE(loop.runUntil([&] { return !alice.arrivals.empty(); }));
        EXPECT_EQ(alice.arrived(), std::vector<std::string>{nameOf(*e.newcomer)});
        // The guest flag is expected exactly when the newcomer is the guest, and the table has
        // both kinds of newcomer.
        EXPECT_EQ(alice.arrivals.front().guest, e.newcomer == &guest);
        EXPECT_NE(alice.bot.room().findByName(nameOf(*e.newcomer)), nullptr);

        // Both leave for elsewhere: two departures, nobody left but the bot.
        enter(*e.newcomer, RoomStep("http://rooms.test/elsewhere", 1));
        enter(*e.there, RoomStep("http://rooms.test/elsewhere", 1));
        // Waiting for both departures also means that the bot's room model has dealt with them
        // before its occupants are counted.
        ASSERT_TRUE(loop.runUntil([&] { return alice.departures.size() == 2; }));
        EXPECT_EQ(alice.bot.room().occupants.size(), 1u);
    }
    // rfind with position 0 matches only at the start, so this asks whether the name begins with
    // "carol_guest"; the rest is the server's choice.
    EXPECT_EQ(guestName.rfind("carol_guest", 0), 0u);
}

// Talk and IMs reach onMessage with their channel, and a reply goes back the
// same way; the bot's own talk, and commands, are no message.
TEST_F(BotE2E, MessagesAnswerInTheirChannel) {
    HeardBot alice(loop, server->chatPort());
    enter(bob, RoomStep(kLobby, 1));
    // Holds copies of the texts, so they can be checked long after the handler has returned.
    struct Heard {
        std::string author, text, channel;
        bool hasPosition;
    };
    std::vector<Heard> heard;
    alice.bot.onMessage([&](const Message& m) {
        heard.push_back({m.author.name, std::string(m.text), std::string(m.channel), m.author.position.has_value()});
        m.reply("you said " + std::string(m.text));
    });
    alice.bot.command("ping", {}, "", [](Context& c) { c.reply("pong"); });
    alice.bot.goToRoom(RoomStep(kLobby, 1));
    alice.bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return !alice.rooms.empty(); }));
    const std::string aliceSid = alice.bot.self()->str();

    // Sent before the other talk, so if the bot's own words did reach the handler, they would be
    // in the list by the time the later replies have come back.
    alice.bot.say("my own words");
    bob.bot.actTalk("!ping", "");
    ASSERT_TRUE(bob.waitForTalk("pong"));
    bob.bot.actTalk("hello there", "");
    ASSERT_TRUE(bob.waitForTalk("you said hello there"));
    bob.bot.trgIM(aliceSid, "psst", "");
    ASSERT_TRUE(bob.waitFor(DispatchId::usrIM));
    EXPECT_EQ(bob.events.text(DispatchId::usrIM, 5), "you said psst");
    guest.bot.trgIM(aliceSid, "from afar", "");  // the guest is in no room
    ASSERT_TRUE(guest.waitFor(DispatchId::usrIM));
    EXPECT_EQ(guest.events.text(DispatchId::usrIM, 5), "you said from afar");

    // Three are left: Bob's talk, Bob's IM and the guest's IM. The bot's own words and "!ping" are
    // missing from the count.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].author, kBob.name);
    EXPECT_EQ(heard[0].channel, "room");
    EXPECT_TRUE(heard[0].hasPosition);
    EXPECT_EQ(heard[1].text, "psst");
    EXPECT_EQ(heard[1].channel, "im");
    EXPECT_EQ(heard[2].author, nameOf(guest));
    EXPECT_FALSE(heard[2].hasPosition) << "a sender elsewhere has a name and a SID, no position";
}

// The positions Bob has seen Alice move to.
std::vector<Position> movesOf(const TestBot& watcher, const std::string& sid) {
    std::vector<Position> out;
    // Argument 0 of a movement is the SID of whoever moved and argument 2 the position as text.
    // Movements of others and texts that do not parse are left out.
    for (const auto* e : watcher.events.of(DispatchId::actMovement)) {
        if (std::get<std::string>(e->args[0]) != sid) continue;
        if (auto p = world::positionOfNotation(std::get<std::string>(e->args[2]))) out.push_back(*p);
    }
    return out;
}

TEST_F(BotE2E, FollowsSomeoneWalkingAcrossTheRoomWithinItsDistance) {
    RunnerOptions slow;
    // Four moves a second with a burst of one, slow enough for the pacing check at the end to have
    // an effect.
    slow.supervision.rate = 4;
    slow.supervision.burst = 1;
    HeardBot alice(loop, server->chatPort(), slow);
    const RoomStep lobby(kLobby, 1);
    enter(bob, lobby);
    bob.bot.actEnterRoom("", 100, 100);
    alice.bot.goToRoom(lobby);
    alice.bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return !alice.rooms.empty(); }));
    const std::string aliceSid = alice.bot.self()->str();
    const Occupant* bobThere = alice.bot.room().findByName(kBob.name);
    ASSERT_NE(bobThere, nullptr);
    constexpr double kDistance = 60;
    alice.bot.follow(*bobThere, kDistance);

    const auto started = std::chrono::steady_clock::now();
    // Judges by the last move Bob was told of, not by what Alice believes, so the move must have
    // gone through the server.
    auto near = [&](Position bobAt) {
        const auto seen = movesOf(bob, aliceSid);
        return !seen.empty() && distance(seen.back(), bobAt) <= kDistance;
    };
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // A step is 100 across and 20 down, about 102 long. With a distance of 60, a bot that
        // stood still would be out of range after two steps at the latest.
        const Position to{100 + 100 * step, 100 + 20 * step};
        bob.bot.actEnterRoom("", static_cast<std::int16_t>(to.x), static_cast<std::int16_t>(to.y));
        ASSERT_TRUE(loop.runUntil([&] { return near(to); })) << "step " << step;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::size_t moves = movesOf(bob, aliceSid).size();
    // Each move that Alice counts as sent has also been seen by Bob, so the limits below hold for
    // both counts.
    EXPECT_EQ(moves, alice.bot.movesSent());
    EXPECT_LE(moves, static_cast<std::size_t>(kSteps + 1)) << "one move for each of Bob's, at most";
    // The burst of 1, then 4 for each second elapsed, and 1 to spare: after two seconds, up to 10
    // moves pass.
    EXPECT_LE(static_cast<double>(moves), 1 + slow.supervision.rate * seconds + 1) << "within the pacing";

    // Bob leaves: the bot stops following and sends nothing more.
    enter(bob, RoomStep("http://rooms.test/elsewhere", 1));
    ASSERT_TRUE(loop.runUntil([&] { return alice.departures.size() == 1; }));
    // The departure has been handled by now, so a move made in answer to it would already be
    // counted.
    EXPECT_EQ(alice.bot.movesSent(), moves);
}

TEST_F(BotE2E, KeepsAwayFromSomeoneWhoComesNear) {
    HeardBot alice(loop, server->chatPort());
    enter(bob, RoomStep(kLobby, 1));
    bob.bot.actEnterRoom("", 300, 300);
    alice.bot.goToRoom(RoomStep(kLobby, 1));
    alice.bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return !alice.rooms.empty(); }));
    std::optional<MoveResult> placed;
    // Puts Alice 10 away from Bob, well inside the 100 she is to keep, so keepAway() has to move
    // her at once.
    alice.bot.goTo(310, 300, [&](MoveResult r) { placed = r; });
    ASSERT_TRUE(loop.runUntil([&] { return placed == MoveResult::Reached; }));
    const Occupant* bobThere = alice.bot.room().findByName(kBob.name);
    ASSERT_NE(bobThere, nullptr);
    ASSERT_EQ(bobThere->position, (Position{300, 300}));
    // Kept by value, so that Bob can be looked up afresh later and the pointer into the room need
    // not outlast the changes to it.
    const Sid bobSid = bobThere->sid;
    constexpr double kDistance = 100;
    alice.bot.keepAway(*bobThere, kDistance);

    const std::string aliceSid = alice.bot.self()->str();
    auto farFrom = [&](Position bobAt) {
        const auto seen = movesOf(bob, aliceSid);
        return !seen.empty() && distance(seen.back(), bobAt) >= kDistance;
    };
    // Alice's last move so far is to (310, 300), only 10 from Bob, so this holds only after she
    // has made another.
    ASSERT_TRUE(loop.runUntil([&] { return farFrom({300, 300}); }));
    const Position aliceAt = movesOf(bob, aliceSid).back();
    // Bob steps to 10 beside Alice's last position. The condition below is false at that moment
    // and needs a new move from her.
    bob.bot.actEnterRoom("", static_cast<std::int16_t>(aliceAt.x - 10), static_cast<std::int16_t>(aliceAt.y));
    ASSERT_TRUE(loop.runUntil([&] { return farFrom({aliceAt.x - 10, aliceAt.y}); }));

    alice.bot.stopMoving();
    const std::size_t moves = alice.bot.movesSent();
    bob.bot.actEnterRoom("", 300, 300);
    // Waits until Alice's own room shows Bob's move. Only then has she had the occasion to react,
    // and an unchanged count tells that she did not.
    ASSERT_TRUE(loop.runUntil([&] { return alice.bot.room().find(bobSid)->position == Position{300, 300}; }));
    EXPECT_EQ(alice.bot.movesSent(), moves) << "stopped: Bob's move sends nothing";
}

TEST_F(BotE2E, GoToEndsWithTheServersNoticeAndRefusesZero) {
    HeardBot alice(loop, server->chatPort());
    enter(bob, RoomStep(kLobby, 1));
    alice.bot.goToRoom(RoomStep(kLobby, 1));
    alice.bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return !alice.rooms.empty(); }));
    // Zero is refused in either coordinate by an exception from the call itself, before any result
    // is reported.
    EXPECT_THROW(alice.bot.goTo(0, 5), InvalidArgument);
    EXPECT_THROW(alice.bot.goTo(5, 0), InvalidArgument);
    std::optional<MoveResult> result;
    alice.bot.goTo(321, 123, [&](MoveResult r) { result = r; });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MoveResult::Reached);
    // When the result is reported, the bot's own room already has the new position, and Bob's last
    // notice below must agree with it.
    EXPECT_EQ(alice.bot.room().findByName(kAlice.name)->position, (Position{321, 123}));
    const auto seen = movesOf(bob, alice.bot.self()->str());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Position{321, 123}));
}

}  // namespace
}  // namespace parleybot::e2e

namespace parleybot::e2e {
namespace {

// What the Runner tells of its attempts.
struct Retries : SupervisorEvents {
    // Tells the test that the bot has noticed the loss of the server, which does not coincide with
    // the server going away.
    int count = 0;
    void retrying(const supervise::Retry&) override { ++count; }
};

// A repeating job does not run while the server is away; two of its slots
// fall due meanwhile, and it runs once when the bot is back.
TEST(BotTimers, AJobDueWhileOfflineRunsOnceWhenTheBotIsBack) {
    Loop loop;
    auto server = startServer();
    // Kept because the server object is destroyed later, while the bot goes on trying the port it
    // was given; the new server has to listen on the same ones.
    const std::uint16_t chatPort = server->chatPort(), webPort = server->webPort();
    BotOptions options;
    BackoffSettings backoff;
    // Short delays of 200 to 400 ms, so that the bot is back soon after the server and the job's
    // period of two seconds sets the timing.
    backoff.base = std::chrono::milliseconds(200);
    backoff.cap = std::chrono::milliseconds(400);
    backoff.seed = 3;
    options.runner.strategy = std::make_shared<ExponentialBackoff>(backoff);
    // The options hold only a pointer to it, so it is declared before the bot and outlives it.
    Retries retries;
    options.notices = &retries;
    Bot bot(loop.io, aliceLogin(chatPort), std::move(options));
    bot.goToRoom(RoomStep(kLobby, 1));

    int runs = 0, runsOffline = 0, logins = 0;
    std::optional<int> runsAtLogin, runsAtListing;
    bool offline = false;
    bot.every(std::chrono::seconds(2), [&] {
        ++runs;
        if (offline) ++runsOffline;
    });
    // Raw events come before the Bot's own handling: at Connected, the jobs
    // that fell due have not run yet.
    bot.onEvent([&](const Event& e) {
        if (std::holds_alternative<events::Connected>(e)) {
            offline = false;
            // The first login is the normal start. The number of runs is noted at the second, the
            // return after the outage.
            if (++logins == 2) runsAtLogin = runs;
        }
        if (std::holds_alternative<events::roomChange>(e) && logins == 2) runsAtListing = runs;
    });
    bot.start();
    ASSERT_TRUE(loop.runUntil([&] { return runs == 1; }, 5s)) << "it runs while online";

    server.reset();
    ASSERT_TRUE(loop.runUntil([&] { return retries.count > 0; }));
    // Set only after the first retry, so a run between the server's end and the moment the bot
    // notices it does not count as offline.
    offline = true;
    // Longer than two periods of two seconds, so two slots pass in this time.
    loop.runFor(4500ms);  // two slots of the job
    parley::server::ServerOptions again;
    again.chatPort = chatPort;
    again.webPort = webPort;
    server = startServer(again);
    ASSERT_TRUE(loop.runUntil([&] { return logins == 2; }, 10s));
    ASSERT_TRUE(loop.runUntil([&] { return runsAtListing.has_value(); }, 5s));

    EXPECT_EQ(runsOffline, 0);
    // If the job had run once before the outage, the listing finds 2 runs; making up for both
    // missed slots would give 3.
    EXPECT_EQ(*runsAtListing, *runsAtLogin + 1) << "once on the way back, not once per missed slot";
}

}  // namespace
}  // namespace parleybot::e2e
