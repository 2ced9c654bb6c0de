// A logged-in bot with known SIDs, room counter and position, and the
// helpers the outbound command tables share: expected payloads are written
// in decimal notation from byte 6 on, and every sent frame is checked against
// its sequence byte and stamped length.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/notation.h"
#include "codec/sid.h"
#include "control_rig.h"

namespace parleybot::testing {

// The SIDs of the fixture, as their texts.
inline constexpr std::string_view kMe = "1 2 3 4";
inline constexpr std::string_view kRoomIn = "10 11 12 13";
inline constexpr std::string_view kRoomOut = "20 21 22 23";
inline constexpr std::string_view kCorridor = "30 31 32 33";
inline constexpr std::string_view kGroup = "40 41 42 43";
inline constexpr std::string_view kConference = "50 51 52 53";

struct CommandFixture : BotRig<> {
    CommandFixture() {
        socket.forceConnected();
        control::ChatState& st = chat();
        st.isConnected = true;
        st.sendSeq = 129;
        st.sidMine = {1, 2, 3, 4};
        st.RoomSidin = {10, 11, 12, 13};
        st.RoomSidout = {20, 21, 22, 23};
        st.RoomSidcorridor = {30, 31, 32, 33};
        st.sidGroup = {40, 41, 42, 43};
        st.sidConference = {50, 51, 52, 53};
        st.botRoomCount = 7;
    }
};

// The decimal notation of raw bytes: dec("hi") is "104 105".
inline std::string dec(std::string_view raw) {
    return raw.empty() ? std::string() : codec::AsctoHex(raw).substr(1);
}
// [lp16 t] in notation.
inline std::string lp(std::string_view raw) {
    std::string out = std::to_string(raw.size() >> 8) + " " + std::to_string(raw.size() & 0xFF);
    if (!raw.empty()) out += " " + dec(raw);
    return out;
}
// The in-room opening with the fixture's room counter (7).
inline std::string inRoom(int sub, std::string_view actor = kMe) {
    return "0 15 0 0 7 " + std::string(actor) + " 0 " + std::to_string(sub);
}
// The direct opening: 0 code 0 [SID sidMine].
inline std::string direct(int code) { return "0 " + std::to_string(code) + " 0 1 2 3 4"; }

struct CommandCase {
    const char* name;
    std::function<void(CommandFixture&)> call;
    std::vector<std::string> payloads;  // one per frame, decimal notation from byte 6
    std::function<void(CommandFixture&)> check = nullptr;
};

// Runs each case on a fresh fixture and compares every sent frame.
inline void runCommandTable(const std::vector<CommandCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        c.call(f);
        ASSERT_EQ(f.socket.sent.size(), c.payloads.size());
        for (std::size_t i = 0; i < c.payloads.size(); ++i) {
            const std::string& frame = f.socket.sent[i];
            ASSERT_GE(frame.size(), 5u);
            const std::size_t length = frame.size() - 5;
            EXPECT_EQ(static_cast<unsigned char>(frame[0]), 129 + i) << "sequence byte";
            EXPECT_EQ(frame.substr(1, 4),
                      bytesOf({0, int(length >> 16), int((length >> 8) & 0xFF), int(length & 0xFF)}))
                << "length stamp";
            EXPECT_EQ(dec(frame.substr(5)), dec(codec::Vpdata(c.payloads[i]))) << "frame " << i;
        }
        if (c.check) c.check(f);
    }
}

}  // namespace parleybot::testing
