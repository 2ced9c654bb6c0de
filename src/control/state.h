// What a ParleyBot owns: its settings, its session, and the Io its wings
// see, whose sink and Host keep the re-entrancy rule (control/reentrancy.h).
#pragma once

#include <utility>

#include "control/reentrancy.h"
#include "control/session.h"
#include "control/thread_check.h"
#include "parleybot/ParleyBot.h"

namespace parleybot::detail {

// What the socket tells the control: a failure ends that one callback and
// goes to the host's diagnostics, never back into the socket's loop.
class SocketEvents final : public SocketListener {
public:
    SocketEvents(Session& s, const Io& io) : s_(s), io_(io) {}
    void onSocketConnect() override;
    void onSocketData(std::string_view bytes) override;
    void onSocketClosed() override;

private:
    Session& s_;
    const Io& io_;
};

// The control's size in twips, kept for the published paint surface only:
// nothing in the core reads it. A paint request restores the fixed box.
struct PaintBox {
    int widthTwips = 855;
    int heightTwips = 285;
};

struct State {
    State(Socket& socket, Host& program, EventSink* sink, Settings s)
        : settings(std::move(s)),
          gate(sink, program),
          host(gate),
          io{socket, host, gate, settings},
          listener(session, io) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Settings settings;
    Session session;
    control::Gate gate;
    control::GateHost host;
    Io io;
    SocketEvents listener;
    PaintBox box;
    // Every published entry that reaches the state checks it is called on
    // the control's own thread (ParleyBot::s and io).
    control::ThreadOwner threads;
};

// The library's own tests reach a control's state through here, and the
// Runner its chat traffic counters; nothing else does.
struct StateAccess {
    static State& of(ParleyBot& bot) { return *bot.state_; }
    static const State& of(const ParleyBot& bot) { return *bot.state_; }
};

}  // namespace parleybot::detail

namespace parleybot {
using detail::State;
}  // namespace parleybot
