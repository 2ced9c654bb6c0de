// parleybot::Runner: one bot kept online. It owns the Asio socket and host
// and the ParleyBot over them, on an io_context of its own or the
// program's, and carries out what its Supervisor (supervisor.h) decides:
// it logs in, reconnects with backoff after a drop, rejoins the room, and
// paces what the program sends through it.
//
// Threads: everything runs on the thread that runs the io_context. post()
// and stop() may be called from any thread; posted work runs on the loop
// thread in the order it was posted, from the loop itself: never inside a
// call of the bot (an event's handler, a yield), even when the handler runs
// the loop; such work waits until the handler has returned. Every other
// member belongs to the loop thread (or to the time before the loop runs);
// debug builds abort when one is called elsewhere. A Runner on the
// program's io_context may be destroyed on another thread while its loop
// drains posted work: the destructor waits for the call that runs, and no
// later one runs.
//
//     parleybot::Runner runner(login, {}, &mySink, &myNotices);
//     runner.goToRoom({"http://rooms.example/lobby.html", 1});
//     runner.run();  // until stop(), a refused login, or the strategy gives up
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"
#include "parleybot/bot_metrics.h"
#include "parleybot/supervisor.h"

namespace parleybot {

/// How the bot logs in, the same on every attempt. Exactly one of `passy`,
/// `password` (whose passy is fetched from the registration server on each
/// attempt) and `guest` is used, in that order.
struct LoginDetails {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::string passy;
    std::string password;
    bool guest = false;
    std::string idName, idLocation, idEmail;
    std::string avatarFile;  ///< a picture file; empty: the built-in avatar
};

/// What in `login` cannot be sent to the server, or nullopt: a name, passy
/// or identity text longer than the login carries, or an avatar that is not
/// a readable regular file small enough for it. Runner::start ends
/// supervision at once (CannotConnect) for such details; a program may check
/// first to refuse them as bad arguments.
std::optional<std::string> loginProblem(const LoginDetails& login, const Settings& settings = {});

/// What the Runner tells the program beside the bot's own events.
class SupervisorEvents {
public:
    virtual ~SupervisorEvents() = default;
    /// An attempt begins: the passy fetch, or the chat login.
    virtual void attempting(int /*attempt*/, bool /*fetchingPassy*/) {}
    /// An attempt failed: the next begins after `delay`.
    virtual void retrying(const supervise::Retry& /*retry*/) {}
    /// Logged in again after a drop; the room and the rest are sent again.
    virtual void backOnline(const supervise::BackOnline& /*notice*/) {}
    /// Commands sent through the Runner that will never go out.
    virtual void dropped(const supervise::Dropped& /*notice*/) {}
    /// Supervision is over; run() returns.
    virtual void ended(const supervise::End& /*notice*/) {}
};

struct RunnerOptions {
    Settings settings;                             ///< the bot's settings
    SupervisorSettings supervision;                ///< deadlines, pacing, silence
    std::shared_ptr<ReconnectStrategy> strategy;   ///< null: ExponentialBackoff defaults
    /// A file to record the session in (docs/recording.md): every frame both
    /// ways and the web exchanges, with the password, the passy and the
    /// proxy password replaced. Empty: no recording. The Runner throws
    /// parleybot::Error when it cannot write the file.
    std::string recordTo;
    /// "HOST:PORT" (port 0: any free one) to serve the bot's metrics on, on
    /// the Runner's loop: GET /metrics in Prometheus' text format
    /// (parleybot/bot_metrics.h), GET /healthz 200 while logged in, 503
    /// otherwise. Empty: none. The Runner throws parleybot::Error when it
    /// cannot listen there.
    std::string metricsAddress;
};

class Runner {
public:
    /// On an io_context of its own.
    explicit Runner(LoginDetails login, RunnerOptions options = {},
                    EventSink* events = nullptr, SupervisorEvents* notices = nullptr);
    /// On the program's io_context, which must outlive the Runner.
    Runner(asio::io_context& io, LoginDetails login, RunnerOptions options = {},
           EventSink* events = nullptr, SupervisorEvents* notices = nullptr);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // --- any thread ---
    /// Runs `work` on the loop thread, after everything posted before it.
    /// Work on the bot is direct: unpaced, and lost while offline.
    void post(std::function<void(ParleyBot&)> work);
    /// Ends supervision: disconnects and lets run() return.
    void stop();

    // --- the loop thread ---
    /// Begins supervising; the loop does the rest.
    void start();
    /// start(), then runs the loop until supervision ends; returns how it ended.
    supervise::End run();

    /// Queues `action` through the pacing bucket; it runs on the bot once
    /// a session lets it out. `call` names it in notices. Throws
    /// SendRefused when the queue is full or supervision has ended.
    CommandId send(std::string_view call, std::function<void(ParleyBot&)> action);
    /// What survives a reconnect: sent now (paced) when online, and again
    /// after every login.
    void goToRoom(RoomStep step);
    void setIdentity(IdentityStep step);
    void setAvatar(AvatarStep step);
    void submitBuddyList(BuddyListStep step);

    ParleyBot& bot();
    AsioHost& host();
    AsioSocket& socket();
    const Supervisor& supervisor() const;
    asio::io_context& io();
    /// How supervision ended, once it has.
    const std::optional<supervise::End>& ended() const;
    /// The bot's numbers now (parleybot/bot_metrics.h); counted whether or
    /// not a metrics address is served.
    BotMetrics metrics() const;
    /// The port the metrics are served on; 0 without metricsAddress.
    std::uint16_t metricsPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parleybot
