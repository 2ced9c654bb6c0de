// Framer: cuts the chat stream into units (frames and single bytes 128) and
// hands them on in stream order. It owns every byte not yet handed on and
// nothing else; what a unit means, and whose session it belongs to, is its
// sink's business (control/framing_in.cpp is the control's sink, the
// framing fuzz target another).
//
// Rules:
// - A byte 128 where a frame would begin is a unit of its own; otherwise a
//   5-byte header whose bytes 3 to 5 give the payload length L, and the
//   frame is complete at L + 5 bytes. Each header read raises
//   cmdSplitgotLength(L); an incomplete frame raises cmdSplitProgress(bytes
//   held, L) and waits for the next push.
// - Every push raises cmdSplitin(spbuffer = the chunk, totalbuffer = every
//   byte not yet handed on, the chunk last) before its units are cut.
// - A unit that lies whole in the pushed chunk is a view of the chunk (no
//   copy); only the tail of a frame still incomplete is copied, and the next
//   chunk is appended behind it (the one copy those bytes get). When no one
//   sees the split events' texts, only the part of the chunk that completes
//   that frame is appended, and the rest is cut where it lies. The buffer
//   is compacted only when its consumed prefix is large and at least half of
//   it, so a long frame arriving in small chunks costs linear time.
// - A long frame's bytes are held half a page away from the page offset of
//   the chunks they come from: libc's memmove copies a block whose source
//   and destination share their offset in a 4 KiB page backwards (against
//   4K aliasing), and a stream of 1 KiB chunks copied that way runs at less
//   than half the speed. Chunks that only lengthen a long frame nobody
//   hears about are written around the caches (control/held_bytes.h).
// - While it cuts, neither the chunk nor its buffer changes, so the views it
//   hands on stay valid. A push from inside the sink (a program's host that
//   runs socket work in a yield) appends its chunk, raises its cmdSplitin
//   and returns; the outer cut reaches those bytes as if they had been there
//   all along. A restart() from inside the sink (Connect, Disconnect) drops
//   what was being cut; the bytes pushed after it are cut from their start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/held_bytes.h"
#include "parleybot/event.h"

namespace parleybot::control {

// The framer's move past a frame whose header event was just raised.
class FrameStep {
public:
    FrameStep(std::string_view& cutRest, std::size_t& used, std::string_view after,
              std::size_t frameSize, const bool& reset)
        : cutRest_(cutRest), used_(used), after_(after), frameSize_(frameSize), reset_(reset) {}
    // False when the stream restarted in the event's handler: the frame is
    // then not the stream's any more.
    [[nodiscard]] bool pastHeader() {
        if (reset_) return false;
        cutRest_ = after_;
        used_ += frameSize_;
        return true;
    }

private:
    std::string_view& cutRest_;
    std::size_t& used_;
    std::string_view after_;
    std::size_t frameSize_;
    const bool& reset_;
};

// Where the units and split events go.
class FramerSink {
public:
    // A whole frame whose header is read: cmdSplitgotLength(length), then,
    // once step has moved past it, the frame as a unit. False when the
    // event's session ended or the stream restarted: the frame is not
    // handed on. Only called when splitsHeard(). A sink may handle the two
    // as one unit (they belong to the same session while the event's
    // handling leaves it current).
    [[nodiscard]] virtual bool headedFrame(std::int32_t length, std::string_view frame,
                                           FrameStep& step) {
        if (!split(Event(events::cmdSplitgotLength{length})) || !step.pastHeader()) return false;
        unit(frame);
        return true;
    }
    // A split event; false when the session it belongs to ended meanwhile,
    // so the bytes of the cut are not the stream's any more.
    [[nodiscard]] virtual bool split(const Event& event) = 0;
    // One whole unit, a view valid for the call.
    virtual void unit(std::string_view bytes) = 0;
    // False when nobody sees the split events' texts: a chunk that completes
    // the pending frame is then not appended whole behind it (cmdSplitin's
    // totalbuffer, the two in one piece, is all that needs them joined).
    virtual bool splitTextsSeen() const { return true; }
    // False when split() would do nothing and answer true (nobody hears the
    // events): they are then not raised at all, and a chunk that only
    // lengthens the pending frame is appended and nothing more.
    virtual bool splitsHeard() const { return true; }

protected:
    ~FramerSink() = default;
};

class Framer {
public:
    void push(std::string_view chunk, FramerSink& sink);
    // The stream starts afresh: every byte not handed on is dropped and the
    // buffer's memory given back (a long frame may have grown it to 16 MiB).
    void restart();

    // True while a push is cutting (a push now would be a nested one).
    bool cutting() const { return active_; }
    // The bytes held for a frame still incomplete.
    std::string_view pending() const { return buffer_.view().substr(offset_); }
    // What the buffer holds, consumed prefix included, and its memory.
    std::size_t buffered() const { return buffer_.size(); }
    std::size_t capacity() const { return buffer_.capacity(); }

private:
    enum class CutEnd { exhausted, incomplete, reset };
    class Scope;

    template <typename SplitEvent>
    bool raise(FramerSink& sink, const SplitEvent& event);
    void compact();
    std::size_t pendingFrameSize() const;
    bool lengthensPending(std::string_view chunk);
    std::size_t padApart(const char* base, std::size_t held) const;
    void holdLongFrameStart(std::string_view tail);
    void makeRoom(std::size_t frameSize);
    CutEnd cutRun(FramerSink& sink, std::string_view bytes, std::size_t& used,
                  std::int32_t& announced);
    bool keepTail(std::string_view tail, bool tailIsBuffer, std::int32_t announced);
    bool afterReset();
    bool waitForRest(FramerSink& sink, std::size_t held, std::int32_t& length);
    void cutAll(FramerSink& sink, std::string_view bytes, bool inBuffer);
    void joinNested(FramerSink& sink, std::string_view chunk);
    std::size_t completingPart(std::string_view chunk) const;
    void pushCompleting(std::string_view chunk, std::size_t part, FramerSink& sink);

    HeldBytes buffer_;
    std::size_t offset_ = 0;  // bytes before it are consumed
    bool active_ = false;
    // What the cut has not handed on yet of the bytes it is cutting (a view
    // of the chunk or of buffer_); bytes pushed meanwhile; a restart
    // meanwhile.
    std::string_view cutRest_;
    // The pushed chunk's bytes behind the frame it completes, while that
    // frame is cut from the buffer (pushCompleting); they come before
    // anything pushed meanwhile.
    std::string_view chunkRest_;
    std::string nested_;
    bool reset_ = false;
    // Where the bytes of the next chunk are likely to come from: right
    // behind the last chunk pushed (a program's read buffer, a stream).
    const char* nextSource_ = nullptr;
};

}  // namespace parleybot::control
