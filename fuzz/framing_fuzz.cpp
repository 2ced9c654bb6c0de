// Arbitrary bytes in arbitrary chunking through a control, logged in or still
// in the handshake, with chunks also delivered inside the control's yields
// (nested arrivals). Besides the sanitizers, it checks that the units
// dispatched are exactly those a plain cut of the whole stream gives, in
// order, and that the bytes left over are the plain cut's remainder.
//
// Input: one flags byte (bit 0: before login; bit 1: deliver chunks inside
// yields), then chunks, each a length byte followed by that many bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/state.h"
#include "fakes.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;

class UnitLog : public parleybot::ParleyBotEvents {
public:
    std::vector<std::string> units;
    void cmdIn(Text incomingdata) override { units.emplace_back(incomingdata); }
};

// The stream cut in one pass: single bytes 128, then frames by their length.
struct Cut {
    std::vector<std::string> units;
    std::string rest;
};
Cut plainCut(const std::string& stream) {
    Cut cut;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (static_cast<unsigned char>(stream[at]) == 128) {
            cut.units.push_back(stream.substr(at, 1));
            ++at;
            continue;
        }
        if (stream.size() - at < 5) break;
        auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(stream[at + i])); };
        const std::size_t length = b(2) << 16 | b(3) << 8 | b(4);
        if (stream.size() - at < length + 5) break;
        cut.units.push_back(stream.substr(at, length + 5));
        at += length + 5;
    }
    cut.rest = stream.substr(at);
    return cut;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool beforeLogin = data[0] & 1;
    const bool nested = data[0] & 2;

    std::vector<std::string> chunks;
    std::string stream;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data + at + 1), n);
        stream += chunks.back();
        at += 1 + n;
    }

    FakeSocket socket;
    FakeHost host;
    UnitLog log;
    parleybot::ParleyBot bot(socket, host, &log);
    bot.Connect("chat.test", 7000, "bob", "secret", "pw");
    socket.completeConnect();
    auto& s = bot.state().session;
    s.isConnected = !beforeLogin;
    if (!beforeLogin) {
        s.sidMine = {1, 2, 3, 4};
        s.botRoomCount = 7;
    }

    std::size_t next = 0;
    if (nested) {
        host.duringYield = [&] {
            if (next < chunks.size()) socket.arrive(chunks[next++]);
            return next < chunks.size();
        };
    }
    while (next < chunks.size()) socket.arrive(chunks[next++]);

    const Cut expected = plainCut(stream);
    check(!s.arrivalActive);
    check(s.recvOffset <= s.recvBuffer.size());
    check(log.units == expected.units);
    check(s.recvBuffer.substr(s.recvOffset) == expected.rest);
    return 0;
}
