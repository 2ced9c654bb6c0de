// Instant messages, more-information requests, SID information replies and
// information avatars.
#include "inbound_test_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

const std::string kBot = bytesOf({9, 8, 7, 6});
const std::string kAlice = bytesOf({1, 2, 3, 4});

// 0 5 0 [to] [lp16 msg] [type's first byte] [u24 block length] [block]
// [from] 0 0 [lp16 nick] 0 0 0 0 0 [lp16 name], as the server relays it.
std::string im(std::string_view msg, int typeHigh, std::string_view block,
               std::string_view nick = "Ally", std::string_view name = "alice") {
    return frameOf(1, bytesOf({0, 5, 0}) + kBot + lp16(msg) + bytesOf({typeHigh}) +
                          u24(static_cast<int>(block.size())) + std::string(block) + kAlice +
                          bytesOf({0, 0}) + lp16(nick) + bytesOf({0, 0, 0, 0, 0}) + lp16(name));
}

class InboundMessages : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(InboundMessages, RaisesItsEvent) {
    InboundRig<> r;
    expectRaised(r, GetParam());
}

const std::string kWave = bytesOf({1, 0, 4}) + "wave";
const std::string kGif = "GIF89a" + bytesOf({0, 7});

// The type is the 16-bit number whose second byte is the block length's first.
const std::string kTypedBlock(0x20000, 'g');

// 0 k 0, then the rest of the payload, in a frame.
std::string ofKind(int kind, const std::string& rest) { return frameOf(1, bytesOf({0, kind, 0}) + rest); }

INSTANTIATE_TEST_SUITE_P(
    Cases, InboundMessages,
    ::testing::Values(
        HandlerCase{"ImWithoutBlock", inbound::instantMessage, im("hello", 0, ""), {"usrIM"},
                    {Args{kAlice, kBot, "Ally", "alice", std::int32_t{0}, "hello", ""}}},
        // The gesture block moves the second SID, nickname and name 7 bytes on.
        HandlerCase{"ImWithGesture", inbound::instantMessage, im("hello", 0, kWave), {"usrIM"},
                    {Args{kAlice, kBot, "Ally", "alice", std::int32_t{0}, "hello", kWave}}},
        HandlerCase{"ImTypeFromTheBlockLength", inbound::instantMessage, im("x", 1, kTypedBlock),
                    {"usrIM"},
                    {Args{kAlice, kBot, "Ally", "alice", std::int32_t{0x0102}, "x", kTypedBlock}}},
        HandlerCase{"ImTypeAbove32767", inbound::instantMessage, im("x", 0x80, ""), {"usrIM"},
                    {Args{kAlice, kBot, "Ally", "alice", std::int32_t{-32768}, "x", ""}}},
        HandlerCase{"ImCutShort", inbound::instantMessage, ofKind(5, kBot + bytesOf({0, 5}) + "hel"),
                    {"usrIM"}, {Args{"", kBot, "", "", std::int32_t{0}, "hel", ""}}},
        HandlerCase{"MoreInfoRequest", inbound::moreInfoRequest,
                    ofKind(5, kBot + bytesOf({0, 0, 0, 0, 0, 2, 2, 0}) + kAlice + bytesOf({0, 0}) +
                                  lp16("alice")),
                    {"idMoreinforequest"}, {Args{"1 2 3 4", "alice"}}},
        HandlerCase{"SidInfo", inbound::sidInfoReply, ofKind(21, std::string(18, '\0') + "found: 1 2"),
                    {"idsIDInfoReturn"}, {Args{"found: 1 2"}}},
        HandlerCase{"SidInfoOf26Bytes", inbound::sidInfoReply, ofKind(21, std::string(18, '\0')),
                    {"idsIDInfoReturn"}, {Args{""}}},
        HandlerCase{"InfoAvatar", inbound::infoAvatar,
                    ofKind(19, bytesOf({0, 0, 0, 0}) + kAlice + bytesOf({0, 0, 0}) + lp16(kGif)),
                    {"infoAVLoaded"}, {Args{kGif, "1 2 3 4"}}},
        HandlerCase{"InfoAvatarEmpty", inbound::infoAvatar,
                    ofKind(19, bytesOf({0, 0, 0, 0}) + kAlice + bytesOf({0, 0, 0, 0, 0})),
                    {"infoAVLoaded"}, {Args{"", "1 2 3 4"}}}),
    ByName{});

}  // namespace
