// Instant messages, more-information requests, SID information replies and
// information avatars.
#include <gtest/gtest.h>

#include "control/session.h"
#include "fakes.h"
#include "inbound/handlers.h"

using namespace parleybot;
using parleybot::testing::bytesOf;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;
using parleybot::testing::frameOf;
using parleybot::testing::RecordingEvents;

namespace {

using Args = std::vector<EventValue>;
using Names = std::vector<std::string>;
using Handler = void (*)(Session&, const Io&, inbound::Text);

// Members are initialized in the order declared, so io comes after everything it is built from. It
// keeps pointers to events and random of this very Rig, so a copied Rig would have an io that
// still points into the first.
struct Rig {
    FakeSocket socket;
    FakeHost host;
    RecordingEvents events;
    Settings settings;
    std::minstd_rand random;
    Session s;
    Io io{socket, host, &events, settings, &random};
};

// Text after its length in two bytes, high byte first: "hello" becomes 0 5 and the five letters. A
// length above 65535 does not fit.
std::string lp16(std::string_view t) {
    return bytesOf({static_cast<int>(t.size() >> 8), static_cast<int>(t.size() & 0xFF)}) +
           std::string(t);
}
// Three bytes, high byte first: 0x20000 becomes 2 0 0.
std::string u24(int v) { return bytesOf({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}); }

// These are raw bytes, as in the frame. usrIM is expected to hand them on unchanged, while the
// other events give a SID as spaced text such as "1 2 3 4".
const std::string kBot = bytesOf({9, 8, 7, 6});
const std::string kAlice = bytesOf({1, 2, 3, 4});

// 0 5 0 [to] [lp16 msg] [type's first byte] [u24 block length] [block]
// [from] 0 0 [lp16 nick] 0 0 0 0 0 [lp16 name], as the server relays it.
std::string im(std::string_view msg, int typeHigh, std::string_view block,
               std::string_view nick = "Ally", std::string_view name = "alice") {
    // typeHigh goes directly before the block length, which lets the length's first byte double as
    // the low half of the type.
    return frameOf(1, bytesOf({0, 5, 0}) + kBot + lp16(msg) + bytesOf({typeHigh}) +
                          u24(static_cast<int>(block.size())) + std::string(block) + kAlice +
                          bytesOf({0, 0}) + lp16(nick) + bytesOf({0, 0, 0, 0, 0}) + lp16(name));
}

// args belongs to a single event, so a case fits only a command that raises exactly one.
struct Case {
    const char* name;
    Handler handle;
    std::string command;
    Names names;
    Args args;
};

class InboundMessages : public ::testing::TestWithParam<Case> {};

TEST_P(InboundMessages, RaisesItsEvent) {
    const Case& c = GetParam();
    Rig r;
    c.handle(r.s, r.io, c.command);
    EXPECT_EQ(r.events.names(), c.names);
    // An assertion, not an expectation, because the next line indexes the first event.
    ASSERT_EQ(r.events.events.size(), 1u);
    EXPECT_EQ(r.events.events[0].args, c.args);
}

const std::string kWave = bytesOf({1, 0, 4}) + "wave";
// The zero byte inside shows that the data is taken by its length and not cut at the first zero.
const std::string kGif = "GIF89a" + bytesOf({0, 7});

// The type is the 16-bit number whose second byte is the block length's first.
const std::string kTypedBlock(0x20000, 'g');

// With type byte 1 and a block of 0x20000 bytes the length starts with 2, so the type is 0x0102.
// Byte 0x80 with an empty block gives 0x8000, which as a signed 16-bit number is -32768.
// ImCutShort announces 5 characters but carries 3: the handler still raises its event, with "hel"
// and with the fields after it empty or zero. In InfoAvatarEmpty the last two zeros are the
// picture's length. The case names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InboundMessages,
    ::testing::Values(
        Case{"ImWithoutBlock", inbound::instantMessage, im("hello", 0, ""), {"usrIM"},
             Args{kAlice, kBot, "Ally", "alice", std::int32_t{0}, "hello", ""}},
        // The gesture block moves the second SID, nickname and name 7 bytes on.
        Case{"ImWithGesture", inbound::instantMessage, im("hello", 0, kWave), {"usrIM"},
             Args{kAlice, kBot, "Ally", "alice", std::int32_t{0}, "hello", kWave}},
        Case{"ImTypeFromTheBlockLength", inbound::instantMessage, im("x", 1, kTypedBlock), {"usrIM"},
             Args{kAlice, kBot, "Ally", "alice", std::int32_t{0x0102}, "x", kTypedBlock}},
        Case{"ImTypeAbove32767", inbound::instantMessage, im("x", 0x80, ""), {"usrIM"},
             Args{kAlice, kBot, "Ally", "alice", std::int32_t{-32768}, "x", ""}},
        Case{"ImCutShort", inbound::instantMessage,
             frameOf(1, bytesOf({0, 5, 0}) + kBot + bytesOf({0, 5}) + "hel"), {"usrIM"},
             Args{"", kBot, "", "", std::int32_t{0}, "hel", ""}},
        Case{"MoreInfoRequest", inbound::moreInfoRequest,
             frameOf(1, bytesOf({0, 5, 0}) + kBot + bytesOf({0, 0, 0, 0, 0, 2, 2, 0}) + kAlice +
                            bytesOf({0, 0}) + lp16("alice")),
             {"idMoreinforequest"}, Args{"1 2 3 4", "alice"}},
        Case{"SidInfo", inbound::sidInfoReply,
             frameOf(1, bytesOf({0, 21, 0}) + std::string(18, '\0') + "found: 1 2"),
             {"idsIDInfoReturn"}, Args{"found: 1 2"}},
        Case{"SidInfoOf26Bytes", inbound::sidInfoReply,
             frameOf(1, bytesOf({0, 21, 0}) + std::string(18, '\0')), {"idsIDInfoReturn"}, Args{""}},
        Case{"InfoAvatar", inbound::infoAvatar,
             frameOf(1, bytesOf({0, 19, 0, 0, 0, 0, 0}) + kAlice + bytesOf({0, 0, 0}) + lp16(kGif)),
             {"infoAVLoaded"}, Args{kGif, "1 2 3 4"}},
        Case{"InfoAvatarEmpty", inbound::infoAvatar,
             frameOf(1, bytesOf({0, 19, 0, 0, 0, 0, 0}) + kAlice + bytesOf({0, 0, 0, 0, 0})),
             {"infoAVLoaded"}, Args{"", "1 2 3 4"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
