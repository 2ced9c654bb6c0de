#include "control/framer.h"

#include <utility>

#include "codec/notation.h"

namespace parleybot::control {

namespace {

constexpr unsigned char kSingleByteUnit = 128;
constexpr std::size_t kHeaderSize = 5;
// A consumed prefix at least this long, and at least half the buffer, is
// cut away before the next chunk is appended.
constexpr std::size_t kCompactAt = 64 * 1024;
// Bytes of one incomplete frame that show it is really arriving.
constexpr std::size_t kReserveAt = 64 * 1024;
// A frame at least this long is held apart from its source's page offset.
constexpr std::size_t kLongFrame = kReserveAt;
constexpr std::size_t kPage = 4096;

}  // namespace

// Marks the cut as running for as long as it runs.
class Framer::Scope {
public:
    explicit Scope(Framer& f) : f_(f) { f_.active_ = true; }
    ~Scope() {
        f_.active_ = false;
        f_.cutRest_ = {};
        f_.chunkRest_ = {};
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Framer& f_;
};

void Framer::restart() {
    nested_.clear();
    chunkRest_ = {};
    if (active_) {
        // The cut is handing on views of these bytes: it drops them itself
        // once the sink returns.
        reset_ = true;
    } else {
        buffer_.release();
        offset_ = 0;
    }
}

// The Event is built only for a sink that hears it.
template <typename SplitEvent>
bool Framer::raise(FramerSink& sink, const SplitEvent& event) {
    if (!sink.splitsHeard()) return !reset_;
    return sink.split(Event(event)) && !reset_;
}

void Framer::compact() {
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ >= kCompactAt && offset_ * 2 >= buffer_.size()) {
        buffer_.erasePrefix(offset_);
        offset_ = 0;
    }
}

// The size of the frame the pending bytes begin, 0 when they hold no
// header yet or begin with a single-byte unit.
std::size_t Framer::pendingFrameSize() const {
    const std::string_view held = pending();
    if (held.size() < kHeaderSize || static_cast<unsigned char>(held[0]) == kSingleByteUnit) return 0;
    return static_cast<std::size_t>(codec::base10(held.substr(2, 3))) + kHeaderSize;
}

// A chunk that leaves the pending frame incomplete, pushed with nobody to
// hear the split events: cutting it would find the same header, cut no unit
// (so no one's code runs) and wait again, so it is appended and nothing
// more. False when the chunk is not such a one.
bool Framer::lengthensPending(std::string_view chunk) {
    const std::size_t frameSize = pendingFrameSize();
    if (frameSize == 0 || pending().size() + chunk.size() >= frameSize) return false;
    compact();
    // Room for all of it was made (makeRoom): its bytes go past the caches.
    if (pending().size() >= kReserveAt) {
        buffer_.appendStreaming(chunk);
    } else {
        buffer_.append(chunk);
    }
    makeRoom(frameSize);
    return true;
}

// The offset in a buffer at `base` for `held` bytes just pushed, so that the
// next chunk (from nextSource_) lands half a page from its source's offset.
std::size_t Framer::padApart(const char* base, std::size_t held) const {
    const auto end = reinterpret_cast<std::uintptr_t>(base) + held;
    const auto source = reinterpret_cast<std::uintptr_t>(nextSource_);
    return (kPage / 2 - (end - source)) & (kPage - 1);
}

// The start of a long frame, a view of the chunk, becomes the pending bytes,
// placed apart from the chunk's page offset.
void Framer::holdLongFrameStart(std::string_view tail) {
    buffer_.reserveEmpty(kPage + tail.size());
    offset_ = padApart(buffer_.data(), tail.size());
    buffer_.skip(offset_);
    buffer_.append(tail);
}

// Room for all of a long frame at once, so it is not copied again each time
// the buffer doubles; not on the header alone, which may announce 16 MiB
// that never come. The one move places the bytes apart from their source.
void Framer::makeRoom(std::size_t frameSize) {
    const std::size_t held = buffer_.size() - offset_;
    if (held < kReserveAt || buffer_.capacity() >= offset_ + frameSize) return;
    buffer_.fence();
    HeldBytes grown;
    grown.reserveEmpty(kPage + frameSize);
    const std::size_t pad = padApart(grown.data(), held);
    grown.skip(pad);
    grown.append(pending());
    buffer_.swap(grown);
    offset_ = pad;
}

// Cuts units from bytes, which stay valid and unchanged while it runs; on
// return `used` says how many were handed on. It stops at an incomplete
// frame, unless bytes arrived meanwhile (nested_): then the caller joins
// them to the rest and goes on. `announced` is the length of the frame at
// the tail whose header event has been raised (-1: none); when it is given,
// the first header's event is not raised again.
Framer::CutEnd Framer::cutRun(FramerSink& sink, std::string_view bytes, std::size_t& used,
                              std::int32_t& announced) {
    used = 0;
    bool headerRaised = announced >= 0;
    announced = -1;
    for (;;) {
        if (reset_) return CutEnd::reset;
        const std::string_view rest = bytes.substr(used);
        cutRest_ = rest;
        if (rest.empty()) return CutEnd::exhausted;
        if (static_cast<unsigned char>(rest[0]) == kSingleByteUnit) {
            used += 1;
            cutRest_ = rest.substr(1);
            sink.unit(rest.substr(0, 1));
            continue;
        }
        if (rest.size() < kHeaderSize) return CutEnd::incomplete;
        const std::int32_t length = codec::base10(rest.substr(2, 3));
        const std::size_t frameSize = static_cast<std::size_t>(length) + kHeaderSize;
        const bool headerDue = !std::exchange(headerRaised, false) && sink.splitsHeard();
        if (headerDue && rest.size() >= frameSize) {
            FrameStep step(cutRest_, used, rest.substr(frameSize), frameSize, reset_);
            if (!sink.headedFrame(length, rest.substr(0, frameSize), step) && reset_) {
                return CutEnd::reset;
            }
            continue;  // handed on, or the session ended: the bytes are cut afresh from the top
        }
        if (headerDue && !raise(sink, events::cmdSplitgotLength{length})) {
            if (reset_) return CutEnd::reset;
            continue;  // the session ended: the bytes are cut afresh from the top
        }
        if (rest.size() < frameSize) {
            // Bytes pushed inside the event's handler may complete it: the
            // caller joins them and goes on without a second event.
            announced = length;
            return CutEnd::incomplete;
        }
        used += frameSize;
        cutRest_ = rest.substr(frameSize);
        sink.unit(rest.substr(0, frameSize));
    }
}

// The incomplete tail of a run, and whatever arrived meanwhile, become the
// pending bytes. True when there is more to cut now.
bool Framer::keepTail(std::string_view tail, bool tailIsBuffer, std::int32_t announced) {
    if (tailIsBuffer) {
        offset_ = buffer_.size() - tail.size();
        compact();
    } else if (announced >= 0 && static_cast<std::size_t>(announced) + kHeaderSize >= kLongFrame) {
        holdLongFrameStart(tail);
    } else {
        buffer_.assign(tail);
        offset_ = 0;
    }
    if (nested_.empty()) return false;
    buffer_.append(std::exchange(chunkRest_, {}));
    buffer_.append(nested_);
    nested_.clear();
    return true;
}

// Drops the bytes of a stream that ended while they were cut; what arrived
// after that is cut from its own start.
bool Framer::afterReset() {
    reset_ = false;
    chunkRest_ = {};
    buffer_.release();
    offset_ = 0;
    if (nested_.empty()) return false;
    buffer_.adopt(nested_);
    return true;
}

// A frame of `length` is incomplete with `held` bytes pending: reported,
// then waited for. True when the event's handler pushed bytes (cut them
// now, its header read again) or restarted the stream with some.
bool Framer::waitForRest(FramerSink& sink, std::size_t held, std::int32_t& length) {
    makeRoom(static_cast<std::size_t>(length) + kHeaderSize);
    cutRest_ = pending();
    const auto progress = events::cmdSplitProgress{static_cast<std::int32_t>(held), length};
    length = -1;
    if (!raise(sink, progress)) return reset_ && afterReset();
    if (nested_.empty()) return false;
    buffer_.append(nested_);
    nested_.clear();
    return true;
}

// Cuts bytes (the pushed chunk, or the buffer's pending bytes) and then
// whatever arrives while they are cut.
void Framer::cutAll(FramerSink& sink, std::string_view bytes, bool inBuffer) {
    std::int32_t announced = -1;
    for (;;) {
        std::size_t used = 0;
        const CutEnd end = cutRun(sink, bytes, used, announced);
        bool more = false;
        if (end == CutEnd::reset) {
            announced = -1;
            more = afterReset();
        } else {
            const std::string_view tail = bytes.substr(used);
            const bool waiting = announced >= 0 && nested_.empty();
            more = keepTail(tail, inBuffer, announced);
            if (waiting) more = waitForRest(sink, tail.size(), announced);
        }
        if (!more) break;
        bytes = pending();
        inBuffer = true;
    }
    if (offset_ == buffer_.size()) compact();
}

// A push inside the cut: the cut reaches these bytes.
void Framer::joinNested(FramerSink& sink, std::string_view chunk) {
    nested_.append(chunk);
    std::string total(cutRest_);
    total += chunkRest_;
    total += nested_;
    (void)sink.split(events::cmdSplitin{chunk, total});
}

// How much of the chunk completes the pending frame, when the chunk holds
// that and more; 0 otherwise (the whole chunk is appended then).
std::size_t Framer::completingPart(std::string_view chunk) const {
    const std::string_view held = pending();
    // Pending bytes are the start of one frame, unless a session ended
    // before they were cut: those are left to the general cut.
    if (static_cast<unsigned char>(held[0]) == kSingleByteUnit) return 0;
    if (held.size() + chunk.size() < kHeaderSize) return 0;
    char header[kHeaderSize];
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        header[i] = i < held.size() ? held[i] : chunk[i - held.size()];
    }
    const std::size_t frameSize =
        static_cast<std::size_t>(codec::base10(std::string_view(header + 2, 3))) + kHeaderSize;
    if (frameSize <= held.size()) return 0;
    const std::size_t part = frameSize - held.size();
    return part < chunk.size() ? part : 0;
}

// The pending frame is completed from the chunk's first `part` bytes and cut
// from the buffer; the rest of the chunk is then cut where it lies. Units and
// events are those of cutting the two joined.
void Framer::pushCompleting(std::string_view chunk, std::size_t part, FramerSink& sink) {
    compact();
    buffer_.append(chunk.substr(0, part));
    chunkRest_ = chunk.substr(part);
    cutRest_ = pending();
    // Nobody sees the texts: totalbuffer is left empty rather than joined.
    if (!raise(sink, events::cmdSplitin{chunk, {}})) {
        if (!reset_) {
            buffer_.append(std::exchange(chunkRest_, {}));
            return;  // the session ended: the chunk went with it
        }
        if (!afterReset()) return;
        return cutAll(sink, pending(), true);
    }
    cutAll(sink, pending(), true);
    // Still set when nothing was pushed and no restart came meanwhile.
    if (const std::string_view rest = std::exchange(chunkRest_, {}); !rest.empty()) {
        cutAll(sink, rest, false);
    }
}

void Framer::push(std::string_view chunk, FramerSink& sink) {
    if (active_) return joinNested(sink, chunk);
    nextSource_ = chunk.data() + chunk.size();
    const bool inBuffer = offset_ < buffer_.size();
    if (inBuffer && !sink.splitsHeard() && lengthensPending(chunk)) return;
    buffer_.fence();  // units are cut from the bytes streamed so far
    const Scope scope(*this);
    if (inBuffer) {
        // Asked in this order: a long frame's chunks complete nothing.
        if (const std::size_t part = completingPart(chunk); part != 0 && !sink.splitTextsSeen()) {
            return pushCompleting(chunk, part, sink);
        }
    }
    std::string_view bytes = chunk;
    if (inBuffer) {
        compact();
        buffer_.append(chunk);
        bytes = pending();
    }
    cutRest_ = bytes;
    if (!raise(sink, events::cmdSplitin{chunk, bytes})) {
        if (!reset_) return;  // the session ended: the chunk went with it
        if (!afterReset()) return;
        return cutAll(sink, pending(), true);
    }
    cutAll(sink, bytes, inBuffer);
}

}  // namespace parleybot::control
