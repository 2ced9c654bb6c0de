// The arrival handler: everything the socket receives comes through here.
//
// Rules:
// - A chunk from an account web server (RemoteHost equal to registrationHost
//   or membersHost) goes whole to the web reply parser; the chat buffer and
//   the three split events are not touched. In connectMode 5 every arrival
//   first shows the message box "o".
// - Chat bytes join one receive buffer, Session::recvBuffer, read from
//   Session::recvOffset on: bytes before the offset are handed on. The buffer
//   is appended to and compacted only when the consumed prefix is large and
//   at least half of it, so a long frame arriving in small chunks costs
//   linear time. cmdSplitin's totalbuffer is a view of the pending bytes,
//   never a copy.
// - Units are cut from the front: a byte 128 where a frame would begin is a
//   unit of its own; otherwise a 5-byte header whose bytes 3 to 5 give the
//   payload length L, and the frame is complete at L + 5 bytes. Each header
//   read raises cmdSplitgotLength(L); an incomplete frame raises
//   cmdSplitProgress(bytes held, L) and waits for the next arrival.
// - Units reach the dispatcher one at a time, in stream order. The dispatcher
//   may yield to the host (a unit over 200 bytes, a frame sent), and a
//   nested arrival can run inside that yield: it only appends its chunk to
//   the pending bytes and raises cmdSplitin (spbuffer = its chunk,
//   totalbuffer = every byte not yet handed on, its chunk last), and
//   returns. The outer loop then goes on cutting, so it reads the headers
//   and raises cmdSplitgotLength / cmdSplitProgress for those bytes itself.
// - A failure while one unit is dispatched ends that unit only: it goes to
//   Host::diagnostic and the next unit is cut. Nothing escapes into the
//   host's event loop.
// - Each unit and each split event is handled for the session it came on
//   (control/reentrancy.h): a Connect or Disconnect inside a handler ends
//   it there. The loop keeps no position of its own across a dispatch or an
//   event: it reads the buffer and offset afresh, so once the buffer is
//   emptied the cutting simply ends, and bytes that arrive after such a
//   reset are cut from their own start.
// - A close of the chat connection inside a yield is handled once the
//   cutting has ended: every unit that arrived whole before it is still
//   handed on, each once (lifecycle.h).
// - cmdSplitin's totalbuffer must stay valid for the whole call, though its
//   handler may empty the buffer or let bytes arrive (which frees or moves
//   the buffer's memory): the pending bytes are held outside the buffer for
//   the call, then put back in front of whatever arrived meanwhile, unless
//   the handler started the stream afresh.
#include "control/framing_in.h"

#include <string>

#include "account/replies.h"
#include "codec/notation.h"
#include "control/failures.h"
#include "control/lifecycle.h"
#include "control/reentrancy.h"
#include "inbound/dispatcher.h"

namespace parleybot::control {

namespace {

constexpr unsigned char kSingleByteUnit = 128;
constexpr std::size_t kHeaderSize = 5;
// A consumed prefix at least this long, and at least half the buffer, is
// cut away before the next chunk is appended.
constexpr std::size_t kCompactAt = 64 * 1024;
// Bytes of one incomplete frame that show it is really arriving.
constexpr std::size_t kReserveAt = 64 * 1024;
// A unit at least this long takes the receive buffer's memory, not a copy.
constexpr std::size_t kTakeBufferAt = 64 * 1024;
constexpr std::string_view kChangePasswordNotice = "o";

std::string_view pending(const Session& s) {
    return std::string_view(s.recvBuffer).substr(s.recvOffset);
}

void compact(Session& s) {
    if (s.recvOffset == s.recvBuffer.size()) {
        s.recvBuffer.clear();
        s.recvOffset = 0;
    } else if (s.recvOffset >= kCompactAt && s.recvOffset * 2 >= s.recvBuffer.size()) {
        s.recvBuffer.erase(0, s.recvOffset);
        s.recvOffset = 0;
    }
}

// Marks the cutting loop as running for as long as it runs.
class ArrivalScope {
public:
    explicit ArrivalScope(Session& s) : s_(s) { s_.arrivalActive = true; }
    ~ArrivalScope() { s_.arrivalActive = false; }
    ArrivalScope(const ArrivalScope&) = delete;
    ArrivalScope& operator=(const ArrivalScope&) = delete;

private:
    Session& s_;
};

// Hands one unit on from a string of its own, so the receive buffer may grow
// or be emptied while the unit is dispatched. A long unit, or the last unit
// pending, takes the receive buffer's memory whole (the bytes behind it, no
// more than the unit, are copied back) and returns it afterwards if the
// buffer is still empty, so the next frame lands in memory already in use;
// a short unit with more behind it is copied. Connect and Disconnect give
// the buffer's memory back, and keep it back.
void dispatchUnit(Session& s, const Io& io, std::string& scratch, std::size_t size) {
    const std::size_t at = s.recvOffset;
    const std::size_t behind = s.recvBuffer.size() - at - size;
    bool whole = false;
    auto dispatch = [&](std::string_view unit) {
        reportingFailures(io, "inbound", [&] {
            whole = handleUnit(s, [&] { inbound::dispatchCommand(s, io, unit); });
        });
    };
    if ((size < kTakeBufferAt && behind != 0) || behind > size) {
        scratch.assign(s.recvBuffer, at, size);
        s.recvOffset += size;
        dispatch(scratch);
        return;
    }
    scratch = std::move(s.recvBuffer);
    s.recvBuffer.assign(scratch, at + size, behind);
    s.recvOffset = 0;
    dispatch(std::string_view(scratch).substr(at, size));
    if (whole && s.recvBuffer.empty() && scratch.capacity() > s.recvBuffer.capacity()) {
        scratch.clear();
        s.recvBuffer.swap(scratch);
        s.recvOffset = 0;
    }
}

// Puts the pending bytes held aside for cmdSplitin back in front of what
// arrived meanwhile, on every way out of the event, unless its handler ended
// the session: those bytes belong to an ended stream.
class HeldAside {
public:
    explicit HeldAside(Session& s)
        : s_(s), held_(std::move(s.recvBuffer)), offset_(s.recvOffset) {
        s_.recvBuffer.clear();
        s_.recvOffset = 0;
    }
    ~HeldAside() {
        if (unitSessionEnded(s_)) return;
        held_.append(s_.recvBuffer, s_.recvOffset, std::string::npos);
        s_.recvBuffer = std::move(held_);
        s_.recvOffset = offset_;
    }
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;
    std::string_view pending() const { return std::string_view(held_).substr(offset_); }

private:
    Session& s_;
    std::string held_;
    std::size_t offset_;
};

// Adds a chunk to the pending bytes and raises cmdSplitin for it.
void joinPending(Session& s, const Io& io, std::string_view chunk) {
    s.recvBuffer.append(chunk);
    handleUnit(s, [&] {
        const HeldAside held(s);
        io.ev().cmdSplitin(chunk, held.pending());
    });
}

void cutUnits(Session& s, const Io& io) {
    std::string scratch;  // holds the unit being dispatched
    for (std::string_view rest = pending(s); !rest.empty(); rest = pending(s)) {
        if (static_cast<unsigned char>(rest[0]) == kSingleByteUnit) {
            dispatchUnit(s, io, scratch, 1);
            continue;
        }
        if (rest.size() < kHeaderSize) break;
        const std::int32_t length = codec::base10(rest.substr(2, 3));
        // The event's handler may have ended the session: then the bytes now
        // pending are cut from their own start. Otherwise it can only have
        // let bytes arrive behind the header (which may move them).
        if (!handleUnit(s, [&] { io.ev().cmdSplitgotLength(length); })) continue;
        rest = pending(s);
        const std::size_t frameSize = static_cast<std::size_t>(length) + kHeaderSize;
        if (rest.size() < frameSize) {
            // A long frame under way: room for all of it at once, so it is
            // not copied again each time the buffer doubles. Not on the
            // header alone, which may announce 16 MiB that never come.
            if (rest.size() >= kReserveAt) s.recvBuffer.reserve(s.recvOffset + frameSize);
            const std::size_t held = rest.size();
            if (!handleUnit(s, [&] {
                    io.ev().cmdSplitProgress(static_cast<std::int32_t>(held), length);
                })) {
                continue;
            }
            // Go on only if the event's handler let more bytes arrive.
            if (pending(s).size() <= held) break;
            continue;
        }
        dispatchUnit(s, io, scratch, frameSize);
    }
    if (s.recvOffset == s.recvBuffer.size()) compact(s);
}

void arrive(Session& s, const Io& io) {
    const std::string chunk = io.socket.GetData();
    if (s.connectMode == detail::kChangePassword &&
        !handleUnit(s, [&] { io.host.showMessage(kChangePasswordNotice); })) {
        return;  // the box's code ended the session the chunk came on
    }
    const std::string remote = io.socket.RemoteHost();
    if (remote == io.settings.membersHost || remote == io.settings.registrationHost) {
        handleUnit(s, [&] { account::onWebData(s, io, chunk); });
        return;
    }
    if (s.arrivalActive) {
        // Inside a yield of the loop below: the loop cuts these bytes.
        joinPending(s, io, chunk);
        return;
    }
    ArrivalScope scope(s);
    compact(s);
    joinPending(s, io, chunk);
    cutUnits(s, io);
}

}  // namespace

void onDataArrival(Session& s, const Io& io) {
    reportingFailures(io, "inbound", [&] { arrive(s, io); });
    // Only the outermost arrival: a nested one returns into the cutting.
    if (!s.arrivalActive) reportingFailures(io, "socket close", [&] { onDeferredClose(s, io); });
}

}  // namespace parleybot::control
