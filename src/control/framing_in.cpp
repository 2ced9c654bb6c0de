// The arrival handler: everything the socket receives comes through here.
//
// Rules:
// - Bytes on a connection to an account web server (the host given to the
//   socket's latest Connect equals registrationHost or membersHost) go whole
//   to the web reply parser; the chat buffer and the three split events are
//   not touched. In connectMode 5 every arrival first shows the box "o".
// - Chat units are cut from the front: a byte 128 where a frame would begin
//   is a unit of its own; otherwise a 5-byte header whose bytes 3 to 5 give
//   the payload length L, and the frame is complete at L + 5 bytes. Each
//   header read raises cmdSplitgotLength(L); an incomplete frame raises
//   cmdSplitProgress(bytes held, L) and waits for the next arrival.
// - Every arrival raises cmdSplitin(spbuffer = the chunk, totalbuffer = every
//   byte not yet handed on, the chunk last) before its units are cut.
// - Units reach the dispatcher one at a time, in stream order, each a view
//   of the bytes as they arrived: a unit that lies whole in the pushed chunk
//   is a view of the chunk (no copy); only the tail of a frame still
//   incomplete is copied into Session::recvBuffer, and the next chunk is
//   appended behind it there (the one copy those bytes get). The buffer is
//   compacted only when its consumed prefix is large and at least half of
//   it, so a long frame arriving in small chunks costs linear time.
// - While the loop cuts, neither the chunk nor recvBuffer changes, so the
//   views it hands on stay valid. A program's own host may run socket work
//   inside a yield: such a nested arrival appends to Session::nestedBytes,
//   raises its cmdSplitin (totalbuffer assembled for it), and returns; the
//   loop cuts those bytes when it gets to them, as if they had been there
//   all along. A Connect or Disconnect inside a handler starts the stream
//   afresh (Session::streamReset): the loop drops what it was cutting and
//   goes on with the bytes that arrived after the reset, from their start.
// - A failure while one unit is dispatched ends that unit only: it goes to
//   Host::diagnostic and the next unit is cut. Nothing escapes to the socket.
// - A close of the chat connection inside a yield is handled once the
//   cutting has ended: every unit that arrived whole before it is still
//   handed on, each once (lifecycle.h).
#include "control/framing_in.h"

#include <string>
#include <utility>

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
    ~ArrivalScope() {
        s_.arrivalActive = false;
        s_.cutRest = {};
    }
    ArrivalScope(const ArrivalScope&) = delete;
    ArrivalScope& operator=(const ArrivalScope&) = delete;

private:
    Session& s_;
};

// Raises one split event as a unit of its own; false when a handler started
// the stream afresh or ended the session.
bool raiseSplit(Session& s, const Io& io, const Event& event) {
    return handleUnit(s, [&] { (void)io.raise(event); }) && !s.streamReset;
}

void dispatchUnit(Session& s, const Io& io, std::string_view unit) {
    ++s.traffic.framesIn;
    s.traffic.bytesIn += unit.size();
    handleUnit(s, [&] {
        reportingFailures(io, "inbound", [&] { inbound::dispatchCommand(s, io, unit); });
    });
}

// What stopped the cutting of one run of bytes.
enum class CutEnd { exhausted, incomplete, reset };

// Cuts units from bytes, which stay valid and unchanged while it runs; on
// return `used` says how many were handed on. It stops at an incomplete
// frame, unless bytes arrived meanwhile (nestedBytes): then the caller joins
// them to the rest and goes on, as if they had been there all along.
// `announced` is the length of the frame at the tail whose header event has
// been raised (-1: none); when it is given, the first header's event is not
// raised again.
CutEnd cutRun(Session& s, const Io& io, std::string_view bytes, std::size_t& used,
              std::int32_t& announced) {
    used = 0;
    bool headerRaised = announced >= 0;
    announced = -1;
    for (;;) {
        if (s.streamReset) return CutEnd::reset;
        const std::string_view rest = bytes.substr(used);
        s.cutRest = rest;
        if (rest.empty()) return CutEnd::exhausted;
        if (static_cast<unsigned char>(rest[0]) == kSingleByteUnit) {
            used += 1;
            s.cutRest = rest.substr(1);
            dispatchUnit(s, io, rest.substr(0, 1));
            continue;
        }
        if (rest.size() < kHeaderSize) return CutEnd::incomplete;
        const std::int32_t length = codec::base10(rest.substr(2, 3));
        if (!std::exchange(headerRaised, false) &&
            !raiseSplit(s, io, events::cmdSplitgotLength{length})) {
            if (s.streamReset) return CutEnd::reset;
            continue;  // the session ended: the bytes are cut afresh from the top
        }
        const std::size_t frameSize = static_cast<std::size_t>(length) + kHeaderSize;
        if (rest.size() < frameSize) {
            // Bytes that arrived inside the event's handler may complete it:
            // the caller joins them and goes on without a second event.
            announced = length;
            return CutEnd::incomplete;
        }
        used += frameSize;
        s.cutRest = rest.substr(frameSize);
        dispatchUnit(s, io, rest.substr(0, frameSize));
    }
}

// The incomplete tail of a run, and whatever arrived meanwhile, become the
// pending bytes in recvBuffer. True when there is more to cut now.
bool keepTail(Session& s, std::string_view tail, bool tailIsBuffer) {
    if (tailIsBuffer) {
        s.recvOffset = s.recvBuffer.size() - tail.size();
        compact(s);
    } else {
        s.recvBuffer.assign(tail);
        s.recvOffset = 0;
    }
    if (s.nestedBytes.empty()) return false;
    s.recvBuffer.append(s.nestedBytes);
    s.nestedBytes.clear();
    return true;
}

// Drops the bytes of a stream that a handler ended while they were cut; what
// arrived after that is cut from its own start.
bool afterReset(Session& s) {
    s.streamReset = false;
    std::string().swap(s.recvBuffer);
    s.recvOffset = 0;
    if (s.nestedBytes.empty()) return false;
    s.recvBuffer.swap(s.nestedBytes);
    return true;
}

// A frame of `length` is incomplete with `held` bytes pending: reported,
// then waited for. True when the event's handler let bytes arrive (cut them
// now, its header read again) or started the stream afresh with some.
bool waitForRest(Session& s, const Io& io, std::size_t held, std::int32_t& length) {
    const std::size_t frameSize = static_cast<std::size_t>(length) + kHeaderSize;
    // Room for all of a long frame at once, so it is not copied again each
    // time the buffer doubles; not on the header alone, which may announce
    // 16 MiB that never come.
    if (held >= kReserveAt) s.recvBuffer.reserve(s.recvOffset + frameSize);
    s.cutRest = pending(s);
    const auto progress = events::cmdSplitProgress{static_cast<std::int32_t>(held), length};
    length = -1;
    if (!raiseSplit(s, io, progress)) return s.streamReset && afterReset(s);
    if (s.nestedBytes.empty()) return false;
    s.recvBuffer.append(s.nestedBytes);
    s.nestedBytes.clear();
    return true;
}

// Cuts bytes (the pushed chunk, or recvBuffer's pending bytes) and then
// whatever arrives while they are cut.
void cutAll(Session& s, const Io& io, std::string_view bytes, bool inBuffer) {
    std::int32_t announced = -1;
    for (;;) {
        std::size_t used = 0;
        const CutEnd end = cutRun(s, io, bytes, used, announced);
        bool more = false;
        if (end == CutEnd::reset) {
            announced = -1;
            more = afterReset(s);
        } else {
            const std::string_view tail = bytes.substr(used);
            const bool waiting = announced >= 0 && s.nestedBytes.empty();
            more = keepTail(s, tail, inBuffer);
            if (waiting) more = waitForRest(s, io, tail.size(), announced);
        }
        if (!more) break;
        bytes = pending(s);
        inBuffer = true;
    }
    if (s.recvOffset == s.recvBuffer.size()) compact(s);
}

// An arrival inside a yield of the cutting loop: the loop cuts these bytes.
void joinNested(Session& s, const Io& io, std::string_view chunk) {
    s.nestedBytes.append(chunk);
    std::string total(s.cutRest);
    total += s.nestedBytes;
    handleUnit(s, [&] { (void)io.raise(events::cmdSplitin{chunk, total}); });
}

void arriveChat(Session& s, const Io& io, std::string_view chunk) {
    if (s.arrivalActive) return joinNested(s, io, chunk);
    const ArrivalScope scope(s);
    const bool inBuffer = s.recvOffset < s.recvBuffer.size();
    std::string_view bytes = chunk;
    if (inBuffer) {
        compact(s);
        s.recvBuffer.append(chunk);
        bytes = pending(s);
    }
    s.cutRest = bytes;
    if (!raiseSplit(s, io, events::cmdSplitin{chunk, bytes})) {
        if (!s.streamReset) return;  // the session ended: the chunk went with it
        if (!afterReset(s)) return;
        bytes = pending(s);
        return cutAll(s, io, bytes, true);
    }
    cutAll(s, io, bytes, inBuffer);
}

void arrive(Session& s, const Io& io, std::string_view chunk) {
    if (s.connectMode == detail::kChangePassword &&
        !handleUnit(s, [&] { (void)io.gate.showMessage(kChangePasswordNotice); })) {
        return;  // the box's code ended the session the chunk came on
    }
    if (s.socketHost == io.settings.membersHost || s.socketHost == io.settings.registrationHost) {
        handleUnit(s, [&] { account::onWebData(s, io, chunk); });
        return;
    }
    arriveChat(s, io, chunk);
}

}  // namespace

void onSocketData(Session& s, const Io& io, std::string_view bytes) {
    const bool outermost = !s.arrivalActive;
    reportingFailures(io, "inbound", [&] { arrive(s, io, bytes); });
    // Only the outermost arrival: a nested one returns into the cutting.
    if (outermost) reportingFailures(io, "socket close", [&] { onDeferredClose(s, io); });
}

}  // namespace parleybot::control
