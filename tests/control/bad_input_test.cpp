// Bad input at the control's published surface: every method given a value
// that cannot go on the wire (a text over 65,535 bytes, a SID part over 255,
// a number beyond its field, a port of 0) fails with the named error, sends
// nothing, and leaves the control usable for the next call. Negative amounts
// and positions are not refused: they go out as their two's complement.
#include <gtest/gtest.h>

#include <functional>

#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

// A table of calls drives one parameterized test. Each row names a call and the outcome it must
// have: one of two errors, or acceptance. The test puts a new rig into a connected state, makes
// the call, compares the outcome and, for refused calls, checks that no frame left. It then sends
// an ordinary talk on the same rig to show that the earlier call did no lasting harm. New cases
// need only a new row.
enum class Fails { invalidArgument, overflow, no };

struct BadInput {
    const char* what;
    Fails fails;
    // The control is passed in rather than captured, so a row holds no state and can run on the
    // rig its test has just built.
    std::function<void(ParleyBot&)> call;
};

// One byte more than a 16-bit length can state (65,535), so it is the shortest text that must be
// refused.
const std::string kLong(65536, 'x');
// The first three parts are valid, so the refusal has to come from the last one; a check that
// stopped early would let this through.
constexpr const char* kBadSid = "1 2 3 256";
// A usable address, so in the rows that pass it something else causes the failure.
constexpr const char* kRoom = "http://rooms.test/lobby";

// Keep the other arguments of a refused row valid, or the row may pass for the wrong reason. The
// two Vpdata rows show how the errors differ: 256 is a readable number too large for a byte and
// gives InvalidArgument, while 99999999999 does not fit 32 bits at all and gives Overflow.
const BadInput kBadInputs[] = {
    {"actTalk: message over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.actTalk(kLong, ""); }},
    {"actTalk: gesture over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.actTalk("hi", kLong); }},
    {"actTalk: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actTalk("hi", "", kBadSid); }},
    {"trgIM: message over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.trgIM("1 2 3 4", kLong, ""); }},
    {"trgIM: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.trgIM(kBadSid, "hi", ""); }},
    {"trgAlert: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.trgAlert(kBadSid); }},
    {"trgRequestmoreinfo: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.trgRequestmoreinfo(kBadSid); }},
    {"trgHook: name over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.trgHook("1 2 3 4", kLong); }},
    {"rmgotoURL: address over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.rmgotoURL(kLong, 1, true); }},
    {"rmgotoURL: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.rmgotoURL(kRoom, 1, true, 0, 0, false, {}, {}, kBadSid); }},
    {"rmsetName: name over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.rmsetName(kRoom, kLong); }},
    {"rmRequestSIDinfo: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.rmRequestSIDinfo(kBadSid); }},
    {"actBubble: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actBubble(-1, kBadSid); }},
    {"actEnterRoom: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actEnterRoom(kBadSid); }},
    {"actCloak: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actCloak(kBadSid); }},
    {"actGhost: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actGhost(kBadSid); }},
    {"actExitRoom: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.actExitRoom(kBadSid); }},
    {"idSetID: name over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.idSetID(kLong, "", ""); }},
    {"idSetParam: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.idSetParam(kBadSid, ""); }},
    {"idSearchforuser: text over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.idSearchforuser(kLong, true, false); }},
    {"idReplyToMoreinfo: quote over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.idReplyToMoreinfo("1 2 3 4", "", "", "", kLong); }},
    {"idRequestAV: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.idRequestAV(std::string_view(kBadSid), 1); }},
    {"infoRequestAV: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.infoRequestAV(kBadSid); }},
    {"grpSpawn: amount beyond 16 bits", Fails::invalidArgument, [](ParleyBot& b) { b.grpSpawn("g", 70000, "", "", ""); }},
    {"grpSpawn: name over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.grpSpawn(kLong, 2, "", "", ""); }},
    {"grpGame: amount beyond 16 bits", Fails::invalidArgument, [](ParleyBot& b) { b.grpGame("g", "1", "1", "", "", "", 70000, "", ""); }},
    {"grpTour: name over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { b.grpTour(kLong, 2); }},
    {"grpJoin: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.grpJoin(kBadSid, 1); }},
    {"grpPosition: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.grpPosition(kBadSid, 1); }},
    {"grpEject: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.grpEject(kBadSid); }},
    {"grpConference: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.grpConference("1", "talk", kBadSid); }},
    {"grpConferenceRequest: SID part over 255", Fails::invalidArgument, [](ParleyBot& b) { b.grpConferenceRequest("1 2 3 4", kBadSid, "1 2 3 4"); }},
    {"palSubmitUserList: count beyond 16 bits", Fails::invalidArgument, [](ParleyBot& b) { b.palSubmitUserList(70000, ""); }},
    {"Sendcommand: shorter than a header", Fails::invalidArgument, [](ParleyBot& b) { b.Sendcommand("abc"); }},
    {"Connect: port 0", Fails::invalidArgument, [](ParleyBot& b) { b.Connect("chat.test", 0, "bob", "", "pw"); }},
    {"vpString: text over 65,535 bytes", Fails::invalidArgument, [](ParleyBot& b) { (void)b.vpString(2, kLong); }},
    {"Vpdata: a byte over 255", Fails::invalidArgument, [](ParleyBot& b) { (void)b.Vpdata("1 256"); }},
    {"Vpdata: a number beyond 32 bits", Fails::overflow, [](ParleyBot& b) { (void)b.Vpdata("99999999999"); }},
    {"rmgotoURL: the room counter at 32,767", Fails::overflow, [](ParleyBot& b) {
         // Here the state is at its limit, not an argument: 32,767 is the largest signed 16-bit
         // value, so the counter cannot go one higher. It is set inside the call because the rig
         // does not exist before the test runs.
         detail::StateAccess::of(b).session.chat.botRoomCount = 32767;
         b.rmgotoURL(kRoom, 1, true);
     }},
    // Negative amounts and positions are converted, not refused.
    {"grpSpawn: a negative amount", Fails::no, [](ParleyBot& b) { b.grpSpawn("g", -1, "", "", ""); }},
    {"grpJoin: a negative position", Fails::no, [](ParleyBot& b) { b.grpJoin("1 2 3 4", -5); }},
    {"grpPosition: a negative position", Fails::no, [](ParleyBot& b) { b.grpPosition("1 2 3 4", -5); }},
    {"grpTour: a negative position", Fails::no, [](ParleyBot& b) { b.grpTour("t", 2, "", -10, -20); }},
    {"actEnterRoom: a negative position", Fails::no, [](ParleyBot& b) { b.actEnterRoom({}, -1, -1); }},
};

// It adds nothing of its own and only ties the suite's name to the row type that GetParam returns.
class BadInputAtTheSurface : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputAtTheSurface, FailsWithTheNamedErrorSendsNothingAndTheControlGoesOn) {
    const BadInput& c = GetParam();
    BotRig<> f;
    // The connection and the SID are set by hand, without a login exchange, so that an empty list
    // of sent frames cannot be put down to a closed socket.
    f.socket.forceConnected();
    f.chat().isConnected = true;
    f.chat().sidMine = {1, 2, 3, 4};
    const auto call = [&] { c.call(f.bot); };
    // Just one branch runs, so the call is made once per row; a second run would meet state the
    // first had changed. An exception of an unrelated type fails the row as well.
    switch (c.fails) {
        case Fails::invalidArgument: EXPECT_THROW(call(), InvalidArgument) << c.what; break;
        case Fails::overflow: EXPECT_THROW(call(), Overflow) << c.what; break;
        // A negative amount such as -1 becomes 65535 in a 16-bit field, so there is nothing to
        // refuse.
        case Fails::no: EXPECT_NO_THROW(call()) << c.what; break;
    }
    // Accepted rows may send frames, so the check is for refused calls alone. What they sent is
    // cleared before the follow-up call and does not count there.
    if (c.fails != Fails::no) {
        EXPECT_TRUE(f.socket.sent.empty()) << c.what << ": sent " << f.socket.sent.size() << " frames";
    }

    // The next call works as on a fresh control.
    f.socket.sent.clear();
    // The overflow row leaves the counter at 32,767; setting it here gives the follow-up talk the
    // same room number whichever row ran.
    f.chat().botRoomCount = 1;
    f.bot.actTalk("still here", "");
    // Exactly one frame shows both that the talk went out and that nothing held over from the
    // earlier call was sent with it.
    EXPECT_EQ(f.socket.sent.size(), 1u) << c.what;
    // A refused call must not drop the connection, and that includes the Connect row with port 0.
    EXPECT_TRUE(f.bot.Connected()) << c.what;
}

// Test names may hold only letters, digits and underscores, so the descriptions cannot serve as
// names and the index does: the first row is row0. Inserting a row renumbers those after it, so
// use the description in the failure message to find a case.
INSTANTIATE_TEST_SUITE_P(Methods, BadInputAtTheSurface, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
