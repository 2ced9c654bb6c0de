// The arrival handler: everything the socket receives comes through here.
//
// Rules:
// - Bytes on a connection to an account web server (the host given to the
//   socket's latest Connect equals registrationHost or membersHost) go whole
//   to the web reply parser; the framer and the three split events are not
//   touched. In the password change's second step every arrival first shows
//   the box "o".
// - Chat bytes go to the framer (control/framer.h), which cuts them into
//   units in stream order; this file is its sink: each split event and each
//   unit is handled as a unit of the session now current (reentrancy.h).
// - A failure while one unit is dispatched ends that unit only: it goes to
//   Host::diagnostic and the next unit is cut. Nothing escapes to the socket.
// - A close of the chat connection inside a yield is handled once the
//   cutting has ended: every unit that arrived whole before it is still
//   handed on, each once (lifecycle.h).
#include "control/framing_in.h"

#include "account/replies.h"
#include "control/failures.h"
#include "control/lifecycle.h"
#include "control/reentrancy.h"
#include "inbound/dispatcher.h"

namespace parleybot::control {

namespace {

constexpr std::string_view kChangePasswordNotice = "o";
constexpr EventInterest kSplitEvents = EventInterest::none()
                                           .with(DispatchId::cmdSplitin)
                                           .with(DispatchId::cmdSplitgotLength)
                                           .with(DispatchId::cmdSplitProgress);

// The framer's sink: split events go to the host, units to the dispatcher.
class ChatUnits final : public FramerSink {
public:
    ChatUnits(Session& s, const Io& io) : s_(s), io_(io) {}

    bool split(const Event& event) override {
        return io_.gate.handle([&] { (void)io_.raise(event); });
    }
    void unit(std::string_view bytes) override {
        s_.chat.traffic.countIn(bytes.size());
        io_.gate.handle([&] { dispatch(bytes); });
    }
    // The header event and its frame as one unit: while the event's handling
    // leaves its session current, the frame's unit would be of that session
    // at the same depth, so one scope holds both.
    bool headedFrame(std::int32_t length, std::string_view frame, FrameStep& step) override {
        bool handedOn = false;
        io_.gate.handle([&] {
            if (!io_.raise(events::cmdSplitgotLength{length}) || !step.pastHeader()) return;
            handedOn = true;
            s_.chat.traffic.countIn(frame.size());
            dispatch(frame);
        });
        return handedOn;
    }
    // The texts are cmdSplitin's; a sink that hears none of the three split
    // events is spared them all.
    bool splitTextsSeen() const override { return io_.gate.hears(DispatchId::cmdSplitin); }
    bool splitsHeard() const override { return io_.gate.hearsAny(kSplitEvents); }

private:
    void dispatch(std::string_view bytes) {
        reportingFailures(io_, "inbound", [&] { inbound::dispatchCommand(s_, io_, bytes); });
    }

    Session& s_;
    const Io& io_;
};

bool onWebConnection(const Session& s, const Settings& settings) {
    const std::string& host = s.web.peerHost();
    return host == settings.membersHost || host == settings.registrationHost;
}

void arrive(Session& s, const Io& io, std::string_view chunk) {
    if (s.web.row().boxOnArrival &&
        !io.gate.handle([&] { (void)io.gate.showMessage(kChangePasswordNotice); })) {
        return;  // the box's code ended the session the chunk came on
    }
    if (onWebConnection(s, io.settings)) {
        io.gate.handle([&] { account::onWebData(s, io, chunk); });
        return;
    }
    ChatUnits sink(s, io);
    s.framer.push(chunk, sink);
}

}  // namespace

void onSocketData(Session& s, const Io& io, std::string_view bytes) {
    const bool outermost = !s.framer.cutting();
    reportingFailures(io, "inbound", [&] { arrive(s, io, bytes); });
    // Only the outermost arrival: a nested one returns into the cutting.
    if (outermost && s.closeDeferredFor) {
        reportingFailures(io, "socket close", [&] { onDeferredClose(s, io); });
    }
}

}  // namespace parleybot::control
