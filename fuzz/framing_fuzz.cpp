// Arbitrary bytes in arbitrary chunking, first through the framer alone, then
// through a control, logged in or still in the handshake; both with chunks
// also pushed from inside the sink or the control's yields (nested
// arrivals). Besides the sanitizers, it checks that the units handed on are
// exactly those a plain cut of the whole stream gives, in order, that the
// bytes the framer holds are the plain cut's remainder, and that a second
// control fed the same bytes cut another way raises the same events with
// the same values (the split events, which tell of the cutting, aside).
//
// Input: one flags byte (bit 0: before login; bit 1: deliver chunks inside
// yields; bits 2-7: the second cutting's chunk size less one), then chunks,
// each a length byte followed by that many bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "control/framer.h"
#include "fakes.h"
#include "logged_in_seed.h"
#include "parleybot/ParleyBot.h"

namespace {

using parleybot::DispatchId;
using parleybot::EventRecord;
using parleybot::testing::FakeHost;
using parleybot::testing::FakeSocket;

// Every event but the three that report how the stream was cut.
class EventLog : public parleybot::GenericEvents {
public:
    std::vector<std::string> units;
    std::vector<EventRecord> events;
    void raised(const EventRecord& record) override {
        if (record.id == DispatchId::cmdIn) units.push_back(std::get<std::string>(record.args[0]));
        const bool aboutCutting = record.id == DispatchId::cmdSplitin ||
                                  record.id == DispatchId::cmdSplitgotLength ||
                                  record.id == DispatchId::cmdSplitProgress;
        if (!aboutCutting) events.push_back(record);
    }
};

bool sameEvents(const std::vector<EventRecord>& a, const std::vector<EventRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].args != b[i].args) return false;
    return true;
}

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


// One control, logged in or not, fed the chunks; nested: each further chunk
// arrives inside the control's yields.
struct Run {
    FakeSocket socket;
    FakeHost host;
    EventLog log;
    parleybot::ParleyBot bot{socket, host, &log};

    Run(bool beforeLogin, bool nested, const std::vector<std::string>& chunks) {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.completeConnect();
        if (!beforeLogin) parleybot::testing::seedLoggedIn(bot, {.roomOut = {}, .corridor = {}});
        std::size_t next = 0;
        if (nested) {
            host.duringYield = [&] {
                if (next < chunks.size()) socket.arrive(chunks[next++]);
                return next < chunks.size();
            };
        }
        while (next < chunks.size()) socket.arrive(chunks[next++]);
        host.duringYield = nullptr;
    }
};

// The framer alone: its units, each chunk after the first pushed from inside
// the sink when nested; `seen`: whether the sink reads the split texts (when
// it does not, a chunk completing the pending frame is cut where it lies).
struct FramerRun : parleybot::control::FramerSink {
    parleybot::control::Framer framer;
    std::vector<std::string> units;
    const std::vector<std::string>& chunks;
    bool nested;
    bool seen;
    std::size_t next = 0;

    FramerRun(bool nestedPushes, bool textsSeen, const std::vector<std::string>& all)
        : chunks(all), nested(nestedPushes), seen(textsSeen) {
        while (next < chunks.size()) framer.push(chunks[next++], *this);
    }
    bool splitTextsSeen() const override { return seen; }
    bool split(const parleybot::Event&) override {
        if (nested && next < chunks.size()) framer.push(chunks[next++], *this);
        return true;
    }
    void unit(std::string_view bytes) override { units.emplace_back(bytes); }
};

std::vector<std::string> evenCut(const std::string& stream, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size(); at += size) chunks.push_back(stream.substr(at, size));
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool beforeLogin = data[0] & 1;
    const bool nested = data[0] & 2;
    const std::size_t otherChunk = (data[0] >> 2) + 1;

    std::vector<std::string> chunks;
    std::string stream;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data + at + 1), n);
        stream += chunks.back();
        at += 1 + n;
    }

    const Cut expected = plainCut(stream);
    for (const bool seen : {true, false}) {
        const FramerRun alone(nested, seen, chunks);
        check(!alone.framer.cutting());
        check(alone.units == expected.units);
        check(alone.framer.pending() == expected.rest);
    }

    Run run(beforeLogin, nested, chunks);
    check(run.log.units == expected.units);
    check(parleybot::testing::bytesHeld(run.bot) >= expected.rest.size());

    const Run other(beforeLogin, false, evenCut(stream, otherChunk));
    check(sameEvents(run.log.events, other.log.events));
    return 0;
}
