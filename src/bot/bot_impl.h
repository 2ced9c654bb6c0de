// What parleybot::Bot keeps: the Runner, the room model, the router, the
// scheduler and the movement goal, and the handlers of the program.
#pragma once

#include <asio/steady_timer.hpp>

#include "parleybot/bot.h"
#include "schedule/scheduler.h"
#include "world/movement.h"
#include "world/room_model.h"

namespace parleybot {

struct Bot::Impl final : EventSink, SupervisorEvents {
    Impl(std::optional<std::reference_wrapper<asio::io_context>> io, LoginDetails login, BotOptions options);

    // EventSink
    void onEvent(const Event& event) override;
    // SupervisorEvents: told to the program's own listener as well
    void attempting(int attempt, bool fetchingPassy) override;
    void retrying(const supervise::Retry& retry) override;
    void backOnline(const supervise::BackOnline& notice) override;
    void dropped(const supervise::Dropped& notice) override;
    void ended(const supervise::End& notice) override;

    void apply(const world::Change& change);
    void heard(const Said& said);
    std::function<void(std::string_view)> replyTo(const Said& said);

    // Sending through the pacing; a full queue or an ended supervision loses
    // the text (the bot is going away or swamped).
    // False when it was refused.
    bool send(std::string_view call, std::function<void(ParleyBot&)> action);

    // Timers
    void online(bool on);
    void armTimer();

    // Movement
    void moved(const Occupant& who);
    void planStep();
    void sendMove(const Position& to);
    void endGoTo(MoveResult result);

    SupervisorEvents* notices;
    world::RoomModel model;
    chat_commands::Router router;
    schedule::Scheduler scheduler;
    Runner runner;
    asio::steady_timer timer;

    std::function<void(const Message&)> onMessage;
    std::function<void(const Occupant&)> onArrival, onDeparture;
    std::function<void(const Room&)> onRoom;
    std::function<void(const Event&)> onEvent_;

    // Movement state: one move queued or awaiting its notice at a time.
    world::Goal goal;
    bool stepPending = false;
    TimePoint stepSentAt{};
    std::size_t movesSent = 0;
    struct GoTo {
        Position target;
        std::function<void(MoveResult)> done;
    };
    std::optional<GoTo> goingTo;
    asio::steady_timer goToTimer;
};

}  // namespace parleybot
