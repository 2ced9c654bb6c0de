// Starting a connection of the control's one socket. Every connection the
// control starts goes through here: it closes what the socket was doing,
// forgets the previous web reply and counts the start, so that a handler
// that raised an event can tell the host began a new flow inside it.
#pragma once

#include <cstdint>
#include <string>

#include "control/session.h"

namespace parleybot::account {

void startConnection(Session& s, const Io& io, const std::string& host, std::uint16_t port);
// Forgets the web reply read so far, so the next bytes begin a reply afresh.
void forgetWebReply(Session& s);

// Taken before raising an event; replaced() is true once the host's handler
// started another flow: another connection, or another mode (Connect).
class FlowMark {
public:
    explicit FlowMark(const Session& s)
        : s_(s), at_(s.connectionsStarted), mode_(s.connectMode) {}
    bool replaced() const { return s_.connectionsStarted != at_ || s_.connectMode != mode_; }

private:
    const Session& s_;
    std::uint32_t at_;
    std::int16_t mode_;
};

}  // namespace parleybot::account
