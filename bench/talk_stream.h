// The talk stream the internal inbound benchmarks feed: 60-byte talks in the
// bot's room (LoggedIn::kRoomCount) from 9 9 9 9 to 1 2 3 4, a 26-byte
// message and a 6-byte gesture, repeated to about 4 MiB.
#pragma once

#include <cstdint>
#include <string>

#include "fakes.h"
#include "logged_in.h"

namespace parleybot::bench {

inline const std::string kTalkMessage = "hello everyone, nice room!";  // 26 bytes
inline const std::string kTalkGesture = "\x06mile!";  // from its own length byte on

inline std::string talkFrame() {
    using namespace parleybot::testing;
    const std::string payload = bytesOf({0, 15, 0}) + u16(LoggedIn::kRoomCount) + sid(9, 9, 9, 9) +
                                bytesOf({0, 17}) + sid(1, 2, 3, 4) + bytesOf({0, 0}) +
                                lp16(kTalkMessage) + bytesOf({0, 0, 0, 0, 6}) +
                                kTalkGesture.substr(1);
    return frameOf(1, payload);
}

struct TalkStream {
    std::string talk = talkFrame();
    std::string bytes;
    std::int64_t frames = 0;

    TalkStream() {
        while (bytes.size() < (4u << 20)) bytes += talk;
        frames = static_cast<std::int64_t>(bytes.size() / talk.size());
    }
};

}  // namespace parleybot::bench
