// The records' decoders and the handlers that use them, on arbitrary bytes.
// Failures of type parleybot::Error are expected outcomes; anything else (a
// crash, a sanitizer report, another exception, a broken property) is a
// finding.
//
// Input: one mode byte, then the data.
// - mode 0: the data drives a generator of well-formed entities (users,
//   groups nested up to depth 4, other kinds); BuildUser(Getuser(x)) and
//   Fullstring must both give back x, and the list must be left empty.
// - any other mode: the data as it is, through Getuser and BuildUser,
//   Getquery (repeatedly, as a host walks a result), grpReturnParam, and the
//   room listing, arrival, departure and search reply handlers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/reentrancy.h"
#include "control/session.h"
#include "fakes.h"
#include "inbound/handlers.h"
#include "parleybot/errors.h"
#include "records/entity.h"
#include "records/query.h"

namespace {

using namespace parleybot;

void check(bool holds) {
    if (!holds) std::abort();
}

// Pulls choices from the fuzz data; zeros once it runs out.
class Source {
public:
    explicit Source(std::string_view data) : data_(data) {}
    int pick(int lo, int hi) {
        const int byte = at_ < data_.size() ? static_cast<unsigned char>(data_[at_++]) : 0;
        return lo + byte % (hi - lo + 1);
    }
    std::string bytes(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(pick(0, 255)));
        return out;
    }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

std::string u16(int v) { return {static_cast<char>(v >> 8 & 255), static_cast<char>(v & 255)}; }
std::string text(Source& in, int most) {
    std::string t = in.bytes(in.pick(0, most));
    return u16(static_cast<int>(t.size())) + t;
}

std::string wellFormedEntity(Source& in, int depth) {
    const int roll = in.pick(0, 9);
    const int kind = roll < 4 ? 1 : roll < 8 ? 2 : in.pick(3, 255);
    std::string out{static_cast<char>(kind)};
    out += in.bytes(5);
    const int c = in.pick(0, 3);
    out += static_cast<char>(c) + in.bytes(2 * c + 1);
    out += text(in, 8) + in.bytes(2);
    const int n = in.pick(0, 3);
    out += u16(n);
    for (int i = 0; i < n; ++i) out += '\0' + in.bytes(2) + text(in, 4);
    if (kind == 1) {
        for (int i = 0; i < 4; ++i) out += text(in, 6);
        out += in.bytes(7);
    } else if (kind == 2) {
        const int kids = depth < 4 ? in.pick(0, 3) : 0;
        out += in.bytes(4) + u16(kids);
        for (int i = 0; i < kids; ++i) out += wellFormedEntity(in, depth + 1);
        const int m = in.pick(0, 2);
        out += static_cast<char>(m) + in.bytes(4 * m);
    }
    return out;
}

void roundTrip(std::string_view data) {
    Source in(data);
    const std::string x = wellFormedEntity(in, 0);
    std::string list = x;
    const Entity e = records::Getuser(list);
    check(list.empty());
    check(e.Fullstring == x);
    check(records::BuildUser(e) == x);
}

template <typename F>
void tolerate(F&& f) {
    try {
        f();
    } catch (const Error&) {
    }
}

void rawRecords(std::string_view data) {
    tolerate([&] {
        std::string list(data);
        const Entity e = records::Getuser(list);
        check(data.substr(0, e.Fullstring.size()) == e.Fullstring);
        check(list == data.substr(e.Fullstring.size()));
        // A decoded entity always has an encoding.
        records::BuildUser(e);
    });
    tolerate([&] {
        std::string rest(data);
        for (int i = 0; i < 64 && !rest.empty(); ++i) {
            const std::size_t before = rest.size();
            const LocatedUser u = records::Getquery(rest);
            check(u.Fullstring.size() + rest.size() == before);
            if (rest.size() == before) break;
        }
    });
    const auto num = static_cast<std::int16_t>(data.size() >= 2 ? (data[0] << 8) | (data[1] & 255) : 0);
    records::grpReturnParam(data, num);
}

void handlers(std::string_view data) {
    testing::FakeSocket socket;
    testing::FakeHost host;
    Settings settings;
    Session s;
    control::Gate gate{nullptr, host};
    control::GateHost gateHost{gate};
    const Io io{socket, gateHost, gate, settings};
    for (auto handler : {inbound::roomListingForm3, inbound::roomListingForm1, inbound::arrival,
                         inbound::departure}) {
        tolerate([&] { handler(s, io, data); });
    }
    tolerate([&] { inbound::searchReply(s, io, data); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] == 0) {
        roundTrip(data);
    } else {
        rawRecords(data);
        handlers(data);
    }
    return 0;
}
