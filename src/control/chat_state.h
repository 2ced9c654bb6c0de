// The chat session's state: whether it is logged in, the frame sequence,
// the SIDs the server gave, the room the bot is in and where it stands.
// The members keep their published names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "parleybot/records.h"

namespace parleybot::control {

// The chat frames and their bytes both ways over every session, for a
// Runner's metrics (parleybot/bot_metrics.h); plain counters, since they
// are counted on the control's own thread.
struct Traffic {
    std::uint64_t framesIn = 0, framesOut = 0, bytesIn = 0, bytesOut = 0;

    void countIn(std::size_t bytes) {
        ++framesIn;
        bytesIn += bytes;
    }
    void countOut(std::size_t bytes) {
        ++framesOut;
        bytesOut += bytes;
    }
};

struct ChatState {
    // The sequence byte of the first frame a session sends.
    static constexpr std::int16_t kFirstSeq = 129;

    bool isConnected = false;
    std::int16_t sendSeq = 0;
    sidNo sidMine;
    sidNo sidGroup;
    sidNo sidConference;
    sidNo RoomSidin;
    sidNo RoomSidout;
    sidNo RoomSidcorridor;
    std::string serverKey;
    std::int16_t botRoomCount = 0;
    std::int16_t botX = 0;
    std::int16_t botY = 0;
    std::string groupStarterSid;
    // Kept across sessions: startOver leaves it.
    Traffic traffic;

    // Connect: the next session starts with no SIDs of its own and sends
    // its first frame numbered kFirstSeq.
    void startOver() {
        isConnected = false;
        botRoomCount = 0;
        sendSeq = kFirstSeq;
        sidMine = sidGroup = sidConference = sidNo{};
    }
    // Where the bot stands in its room.
    void placeAt(std::int16_t x, std::int16_t y) {
        botX = x;
        botY = y;
    }
};

}  // namespace parleybot::control
