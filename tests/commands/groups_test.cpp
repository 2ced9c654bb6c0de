// Groups, games, tours and conferences: exact bytes of the spawn command in
// its three uses, the game defaults and guest count, joins, ejects and the
// two conference commands.
#include "commands_test_fixture.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// One parameter block entry: [u24 ref] [lp16 value].
std::string param(int ref, std::string_view value) {
    // The reference is written as one number behind two zeros, so it has to stay below 256.
    // param(7, "N") gives "0 0 7 0 1 78".
    return "0 0 " + std::to_string(ref) + " " + lp(value);
}

std::string gameBlock(std::string_view description, std::string_view activeX,
                      std::string_view url, std::string_view slots, std::string_view width,
                      std::string_view height) {
    // The leading 0 9 is the number of entries that follow. The references run 2, 1, 4, 7, 8, 3,
    // 10, 5, 6 and not in ascending order; since whole commands are compared byte for byte, an
    // entry added or moved here must match what grpGame writes, and the count with it.
    return "0 9 " + param(2, description) + " " + param(1, activeX) + " " + param(4, url) + " " +
           param(7, "N") + " " + param(8, "N") + " " + param(3, slots) + " " + param(10, "N") +
           " " + param(5, width) + " " + param(6, height);
}

// The expected description and address come from a default Settings, so the tests follow a change
// of those defaults. It must stand above kDefaultGame, which reads it while the file's constants
// are initialised in order.
const Settings kSettings;
const std::string kDefaultGame =
    gameBlock(kSettings.defaultGameDescription, "", kSettings.defaultGameUrl, "", "48", "64");
const std::string kGameName = lp("Durezi'd Dizedizev.URA");

void at(CommandFixture& f, int x, int y) {
    f.chat().botX = static_cast<std::int16_t>(x);
    f.chat().botY = static_cast<std::int16_t>(y);
}

void game(CommandFixture& f, std::string_view guests = {}, std::int16_t left = 0,
          std::int16_t top = 0) {
    // The amount passed is 0, which the expected commands show going out as 1.
    f.bot.grpGame("", "", "", "", "", "", 0, "", "", "", "", guests, left, top);
}

// kSpawn and kGame end in a space and kToRoom has one at both ends, so what is joined to them must
// not bring its own. The two beginnings differ in the number after the command, 1 or 2, and in the
// name.
const std::string kSpawn = inRoom(10) + " 1 " + lp("G") + " 0 1 0 0 0 0 ";
const std::string kGame = inRoom(10) + " 2 " + kGameName + " 0 1 0 0 0 0 ";
const std::string kToRoom = " 20 21 22 23 0 2 ";

}  // namespace

// After the common beginning come the parameter block, the amount in two bytes, the behaviour, the
// target, the guests and the position. Spawn falls back on the bot's position only when left and
// top are both 0: with 0 and 30 it sends 0 and 30. Tour fills in a left of 0 by itself, so with
// the bot at 10, 20 the same arguments send 10 and 30.
TEST(CommandsGroups, SpawnAndTourBytes) {
    runCommandTable({
        {"spawn with every default takes the bot's position",
         [](auto& f) { at(f, 100, 50); f.bot.grpSpawn("G", 3, "", "", "", 0, 0); },
         {kSpawn + "0 0 0 3 0 5 2 6" + kToRoom + "0 2 0 100 0 50 0"}},
        {"spawn with a top of its own keeps a left of 0",
         [](auto& f) { at(f, 100, 50); f.bot.grpSpawn("G", 3, "", "", "", 0, 30); },
         {kSpawn + "0 0 0 3 0 5 2 6" + kToRoom + "0 2 0 0 0 30 0"}},
        {"spawn with the caller's parameters, behaviour, guests, position and target",
         [](auto& f) {
             // The parameters are raw bytes and need the explicit length 8, as the literal holds
             // zero bytes. Behaviour, guests and position are texts of numbers, and here the
             // guests bring their own count, the 1 before 9 9 9 9. The amount 300 goes out as 1
             // 44. With a position text given, the zeros for left and top are not replaced by the
             // bot's position.
             f.bot.grpSpawn("G", 300, "", std::string("\x00\x01\x00\x00\x07\x00\x01Z", 8), "1 2",
                            0, 0, "1 0 3", "1 9 9 9 9", "5 6 7 8");
         },
         {kSpawn + "0 1 0 0 7 0 1 90 1 44 1 2 5 6 7 8 0 2 1 9 9 9 9 1 0 3 0"}},
        {"spawn with a missing picture file sends an empty picture",
         [](auto& f) { f.bot.grpSpawn("G", 1, "/nonexistent/parleybot/p.gif", "", "", 1, 1); },
         {kSpawn + "0 0 0 1 0 5 2 6" + kToRoom + "0 2 0 1 0 1 0"}},
        {"tour: behaviour 0 5 2 1, empty parameters, the bot's position",
         [](auto& f) { at(f, 10, 20); f.bot.grpTour("G", 4); },
         {kSpawn + "0 0 0 4 0 5 2 1" + kToRoom + "0 2 0 10 0 20 0"}},
        {"tour with a top of its own still takes botX for left",
         [](auto& f) { at(f, 10, 20); f.bot.grpTour("G", 4, "", 0, 30); },
         {kSpawn + "0 0 0 4 0 5 2 1" + kToRoom + "0 2 0 10 0 30 0"}},
    });
}

TEST(CommandsGroups, GameBytes) {
    runCommandTable({
        {"a game with every text empty sends the defaults and amount 1",
         [](auto& f) { at(f, 100, 50); game(f); },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "0 2 0 100 0 50 0"}},
        {"a game with a top of its own takes botX for left",
         [](auto& f) { at(f, 100, 50); game(f, {}, 0, 30); },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "0 2 0 100 0 30 0"}},
        {"eight guest values are two guests",
         [](auto& f) { game(f, "1 1 1 1 2 2 2 2", 1, 1); },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "2 1 1 1 1 2 2 2 2 2 0 1 0 1 0"}},
        {"six values round to two guests",
         [](auto& f) { game(f, "1 1 1 1 2 2", 1, 1); },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "2 1 1 1 1 2 2 2 0 1 0 1 0"}},
        {"two values round to no guests",
         [](auto& f) { game(f, "1 1", 1, 1); },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "0 1 1 2 0 1 0 1 0"}},
        {"ten values round to two guests, fourteen to four",
         [](auto& f) {
             // The guest count is the number of values divided by 4, with halves going to the even
             // neighbour: 10 / 4 = 2.5 gives 2 and 14 / 4 = 3.5 gives 4, as 6 / 4 = 1.5 gives 2
             // and 2 / 4 = 0.5 gives 0. The values themselves all go out, whether or not they fill
             // whole SIDs.
             game(f, "1 1 1 1 1 1 1 1 1 1", 1, 1);
             game(f, "1 1 1 1 1 1 1 1 1 1 1 1 1 1", 1, 1);
         },
         {kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom + "2 1 1 1 1 1 1 1 1 1 1 2 0 1 0 1 0",
          kGame + kDefaultGame + " 0 1 0 5 2 6" + kToRoom +
              "4 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 0 1 0 1 0"}},
        {"a game of the caller's texts",
         [](auto& f) {
             // The argument order differs from that of the block: width and height come second and
             // third in the call, but last in what is sent.
             f.bot.grpGame("Go", "9", "8", "ax", "u", "d", 5, "s", "", "", "7 7", "", 1, 2,
                           "5 6 7 8");
         },
         {inRoom(10) + " 2 " + lp("Go") + " 0 1 0 0 0 0 " + gameBlock("d", "ax", "u", "s", "9", "8") +
          " 0 5 7 7 5 6 7 8 0 2 0 2 0 1 0 2 0"}},
        {"custom parameters replace the game block unchanged",
         [](auto& f) {
             // Two zero bytes are a block with no entries. The explicit length keeps the text from
             // being empty, which would bring the default block back.
             f.bot.grpGame("", "", "", "", "", "", 2, "", "", std::string("\x00\x00", 2), "", "", 1,
                           1);
         },
         {kGame + "0 0 0 2 0 5 2 6" + kToRoom + "0 2 0 1 0 1 0"}},
    });
}

// In the conference command, 31 is the number of bytes behind it: 11 fixed ones, 10 of the
// identifier, 1 before the name, 5 of the name and 4 of the SID.
TEST(CommandsGroups, JoinEjectAndConferenceBytes) {
    const std::string join = inRoom(6) + " 60 61 62 63 1 0 2 0 0 0";
    runCommandTable({
        {"join", [](auto& f) { f.bot.grpJoin("60 61 62 63", 2); }, {join}},
        {"position is the same command as join",
         [](auto& f) { f.bot.grpPosition("60 61 62 63", 2); }, {join}},
        {"join for another participant",
         [](auto& f) { f.bot.grpJoin("60 61 62 63", 258, "9 9 9 9"); },
         {inRoom(6, "9 9 9 9") + " 60 61 62 63 1 1 2 0 0 0"}},
        {"eject from our group writes the group back into the caller's variable",
         [](auto& f) {
             // An empty variable asks for the bot's own group, and the call fills it in. The check
             // sits inside the lambda because the variable ends with it.
             std::string sidFrom;
             f.bot.grpEject("5 6 7 8", "", sidFrom);
             EXPECT_EQ(sidFrom, kGroup);
         },
         {inRoom(25, "5 6 7 8") + " 40 41 42 43 0"}},
        {"eject from a given group to a position",
         [](auto& f) {
             // A group given by the caller is used and left as it was; the position text follows
             // it unchanged, where an empty one sends a single 0.
             std::string sidFrom = "70 71 72 73";
             f.bot.grpEject("5 6 7 8", "2 0 1 0 2", sidFrom);
             EXPECT_EQ(sidFrom, "70 71 72 73");
         },
         {inRoom(25, "5 6 7 8") + " 70 71 72 73 2 0 1 0 2"}},
        {"conference with a 5-character name and a 10-character identifier",
         [](auto& f) { f.bot.grpConference("0123456789", "hello", "9 9 9 9"); },
         {direct(28) + " 0 0 0 1 0 4 0 0 0 0 0 31 0 0 0 0 0 0 0 0 0 17 30 " + dec("0123456789") +
          " 10 " + dec("hello") + " 9 9 9 9"}},
        {"conference request: the command, then the invitation",
         [](auto& f) { f.bot.grpConferenceRequest("", "5 6 7 8", "9"); },
         {direct(28) + " 0 0 0 0 0 3 0 0 0 0 0 18 50 51 52 53 0 4 0 0 0 0 0 0 0 1 5 6 7 8 9",
          direct(5) + " 0 0 0 0 0 2 4 32 5 6 7 8"}},
        {"conference request from a given conference",
         [](auto& f) { f.bot.grpConferenceRequest("70 71 72 73", "5 6 7 8", "9"); },
         {direct(28) + " 0 0 0 0 0 3 0 0 0 0 0 18 70 71 72 73 0 4 0 0 0 0 0 0 0 1 5 6 7 8 9",
          direct(5) + " 0 0 0 0 0 2 4 32 5 6 7 8"}},
    });
}

TEST(CommandsGroups, ValuesThatDoNotFitSendNothing) {
    struct Case {
        const char* name;
        std::function<void(CommandFixture&)> call;
    } cases[] = {
        {"amount above 65535", [](auto& f) { f.bot.grpSpawn("G", 65536, "", "", "", 1, 1); }},
        {"slots of 256 bytes",
         [](auto& f) { f.bot.grpGame("", "", "", "", "", "", 1, std::string(256, 's'), ""); }},
        {"width of 256 bytes",
         [](auto& f) { f.bot.grpGame("", std::string(256, '4'), "", "", "", "", 1, "", ""); }},
        {"a behaviour value of 256", [](auto& f) { f.bot.grpSpawn("G", 1, "", "", "256", 1, 1); }},
        {"a join position above 65535", [](auto& f) { f.bot.grpJoin("1 1 1 1", 70000); }},
        {"an eject position value of 300",
         [](auto& f) { std::string g = "1 1 1 1"; f.bot.grpEject("5 6 7 8", "300", g); }},
    };
    // A new fixture for each case keeps the empty list of sent packets a statement about that case
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        EXPECT_THROW(c.call(f), InvalidArgument);
        EXPECT_TRUE(f.socket.sent.empty());
    }
}

TEST(CommandsGroups, GameWidthRenderedThroughNotationYields) {
    CommandFixture f;
    // 201 bytes is long enough for the rendering to yield once per byte and still below the 256
    // refused above. One more yield follows the send.
    f.bot.grpGame("", std::string(201, '4'), "", "", "", "", 1, "", "");
    EXPECT_EQ(f.host.yields, 201u + 1u);
}
