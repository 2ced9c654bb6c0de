// Search replies: the server's answer to idSearchforuser, addressed to us.
//
// After a first text that is not used come 2 unused bytes and the result
// count N, then N entries. When the two unused bytes and the count are all
// zero there is no result: one idFounduser(0, 0, a record with sID
// "0 0 0 0" and nothing else), and the dispatch of this command ends there.
// Otherwise each entry starts from a fresh blank record and is announced
// with its order (1..N) and N; a reply that ends early still gives N events,
// with empty texts and zero numbers. A count above 32,767 does not fit the
// order and total (Integers): it fails before any event. A parameter whose
// reference number needs all 24 bits keeps its three bytes in Params.
//
// This entry layout is the dispatcher's own; Getquery reads another.
#include <limits>
#include <string>

#include "codec/notation.h"
#include "codec/reader.h"
#include "codec/sid.h"
#include "inbound/handlers.h"
#include "parleybot/errors.h"
#include "records/param_block.h"

namespace parleybot::inbound {

namespace {

// The room types 8 0, 8 32, 8 128, 8 129 and 8 130 carry no room-number
// byte; every other type (a truncated one too) does.
bool hasRoomNumber(std::string_view roomType) {
    if (roomType.size() != 2 || roomType[0] != 8) return true;
    switch (static_cast<unsigned char>(roomType[1])) {
        case 0: case 32: case 128: case 129: case 130: return false;
        default: return true;
    }
}

class EntryReader {
public:
    EntryReader(const Reader& r, std::size_t p) : r_(r), p_(p) {}
    std::size_t position() const { return p_; }

    std::string_view take(std::size_t n) {
        std::string_view b = r_.bytes(p_, n);
        p_ += b.size();
        return b;
    }
    void skip(std::size_t n) { take(n); }
    std::uint8_t byte() {
        const std::string_view b = take(1);
        return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
    }
    std::string_view text() {
        const auto field = r_.text(p_);
        p_ = field.next;
        return field.text;
    }
    void params(std::string& out) {
        p_ = records::readParamBlock(r_.all(), p_, out, std::numeric_limits<std::size_t>::max(),
                                     records::WideReference::keep);
    }

private:
    const Reader& r_;
    std::size_t p_;
};

LocatedUser readEntry(EntryReader& in) {
    LocatedUser u = codec::blankLocatedUser();
    u.sID = codec::plainNotation(in.take(4));
    u.type = codec::plainNotation(in.take(2));
    in.skip(1);
    u.name = in.text();
    in.skip(1);
    u.idNick = in.text();
    u.idLoc = in.text();
    u.idEmail = in.text();
    u.idIP = codec::plainNotation(in.take(4));
    u.roomURL = in.text();
    u.roomName = in.text();
    u.roomType = in.take(2);
    if (hasRoomNumber(u.roomType)) u.roomNum = in.byte();
    u.parentSid = codec::plainNotation(in.take(4));
    u.parentName = in.text();
    u.parentType = codec::plainNotation(in.take(2));
    u.InObs = in.byte() != 0;
    in.params(u.Params);
    return u;
}

}  // namespace

bool searchReply(Session&, const Io& io, Text command) {
    const Reader r(command);
    const std::size_t afterText = r.text(17).next;
    if (r.matches(afterText, std::string_view("\0\0\0\0", 4))) {
        LocatedUser none;
        none.sID = "0 0 0 0";
        (void)io.raise(events::idFounduser{0, 0, none});
        return true;
    }
    const std::int32_t total = r.u16(afterText + 2);
    if (total > 32767) throw Overflow("search reply: result count above 32,767");
    EntryReader entries(r, afterText + 4);
    LocatedUser found;
    bool pastTheEnd = false;  // from there on every entry reads the same
    for (std::int32_t order = 1; order <= total; ++order) {
        if (!pastTheEnd) {
            pastTheEnd = entries.position() > r.size();
            found = readEntry(entries);
        }
        (void)io.raise(events::idFounduser{static_cast<std::int16_t>(order), static_cast<std::int16_t>(total),
                            found});
    }
    return false;
}

}  // namespace parleybot::inbound
