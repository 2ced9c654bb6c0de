// Staying online: the supervision policy.
//
// A Supervisor decides, and does nothing else. A driver (parleybot::Runner
// in C++, the Python package's asyncio loop) tells it what happened and what
// time it is, carries out the actions it answers with, and arms one timer
// for nextWakeup(). It does no I/O and reads no clock, so every decision is
// tested on a fake clock and both drivers behave alike.
//
// What it decides:
// - Reconnecting. Each attempt is one passy fetch (when the credentials are
//   a password) and one chat login, each step within `loginDeadline`. A step
//   that fails (the connection closed or was refused, no passy, no login in
//   time, a silent connection, a unit during the login that no login reply
//   can be) is a failed attempt: the ReconnectStrategy
//   names the delay before the next one, or ends supervision. A session that
//   stayed logged in for `stableSession` counts the next failure as the first
//   again. A refused login or a refused password ends supervision at once:
//   the same credentials cannot do better.
// - Rejoining. goToRoom, setIdentity, setAvatar and submitBuddyList are
//   remembered; after every login the last of each is sent again (room
//   first, then identity, avatar and buddy list), then a reconnect is
//   announced with one BackOnline. Commands of those four kinds waiting in
//   the queue when a session drops are left to this plan, so a login never
//   enters a room twice on the supervisor's account. Online, a call of one
//   of those kinds replaces its kind's step still waiting in the queue, and
//   one equal to the step this login already sent is not sent again: a
//   program that goes to its room on every login (from Connected) enters it
//   once per login.
// - Silence. With a silenceTimeout, a session that has received nothing for
//   that long is not taken for dead at once: a probe (ProbeStep, a search
//   the server always answers) joins the queue, paced like any other send,
//   and only when nothing at all has arrived for silenceTimeout after it
//   went out does the session count as failed. Any unit counts as its
//   answer: a search reply carries nothing that ties it to one request, so
//   the program hears the probe's answer as an idFounduser like any other.
// - Pacing. Commands sent through the supervisor leave in order through a
//   token bucket (`rate` a second, `burst` at once). The queue holds at most
//   `queueLimit`; a send that finds it full fails at once with SendRefused.
//   While no session is logged in, a command that has waited `maxAge` is
//   dropped and reported (Dropped, with the calls); so is every waiting
//   command when supervision ends.
//
// Every input method takes the current time, from a monotonic clock;
// nothing here is thread-safe (it lives on its driver's loop thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "parleybot/errors.h"
#include <variant>
#include <vector>

#include "parleybot/notices.h"

namespace parleybot {

class ParleyBot;

using SupervisorClock = std::chrono::steady_clock;
using TimePoint = SupervisorClock::time_point;
using Duration = std::chrono::milliseconds;

/// Decides how long to wait before the next connection attempt.
class ReconnectStrategy {
public:
    virtual ~ReconnectStrategy() = default;
    /// `failures`: failed attempts in a row, 1 after the first. The delay
    /// before the next attempt, or nullopt to give up.
    virtual std::optional<Duration> delayAfter(int failures) = 0;
};

struct BackoffSettings {
    Duration base{std::chrono::seconds(1)};  ///< the ceiling after the first failure
    Duration cap{std::chrono::seconds(60)};  ///< the ceiling never grows past this
    int maxAttempts = 0;                     ///< give up after this many failures in a row; 0: never
    std::optional<std::uint64_t> seed;       ///< jitter generator seed; none: from std::random_device
};

/// Exponential backoff with full jitter: after the k-th failure in a row the
/// delay is uniform in [0, min(cap, base x 2^(k-1))].
class ExponentialBackoff : public ReconnectStrategy {
public:
    explicit ExponentialBackoff(BackoffSettings settings = {});
    std::optional<Duration> delayAfter(int failures) override;
    /// The largest delay after `failures` failures in a row.
    Duration ceiling(int failures) const;
    const BackoffSettings& settings() const { return settings_; }

private:
    BackoffSettings settings_;
    std::mt19937_64 random_;
};

struct SupervisorSettings {
    Duration loginDeadline{std::chrono::seconds(30)};  ///< for the passy fetch, and again for the chat login
    Duration stableSession{std::chrono::seconds(60)};  ///< logged in this long: the next failure counts as the first
    double rate = 8;                                   ///< commands a second through the bucket
    std::size_t burst = 16;                            ///< commands at once when the bucket is full
    std::size_t queueLimit = 1000;                     ///< commands waiting at most
    Duration maxAge{std::chrono::seconds(30)};         ///< the longest a command waits while offline
    std::optional<Duration> silenceTimeout;            ///< nothing received this long: probe, then reconnect; none: off
    /// What the silence probe searches for (idSearchforuser, exact match); the
    /// Runner puts the bot's own name here. Empty: a search that matches
    /// nobody, which the server answers all the same.
    std::string probeText;
};

// What survives a reconnect: the arguments of the last call of each kind.
struct RoomStep {  ///< rmgotoURL(url, number, true, x, y, privateRoom, privateName)
    RoomStep() = default;
    RoomStep(std::string url_, std::int16_t number_ = 1, std::int16_t x_ = 0, std::int16_t y_ = 0,
             bool privateRoom_ = false, std::string privateName_ = {})
        : url(std::move(url_)), number(number_), x(x_), y(y_), privateRoom(privateRoom_),
          privateName(std::move(privateName_)) {}

    std::string url;
    std::int16_t number = 1;
    std::int16_t x = 0, y = 0;
    bool privateRoom = false;
    std::string privateName;
    friend bool operator==(const RoomStep&, const RoomStep&) = default;
};
struct IdentityStep {  ///< idSetID(name, location, email)
    std::string name, location, email;
    friend bool operator==(const IdentityStep&, const IdentityStep&) = default;
};
struct AvatarStep {  ///< idLoadAV(filePath, number)
    std::string filePath;
    std::string number;
    friend bool operator==(const AvatarStep&, const AvatarStep&) = default;
};
struct BuddyListStep {  ///< palSubmitUserList(count, users)
    std::int32_t count = 0;
    std::string users;
    friend bool operator==(const BuddyListStep&, const BuddyListStep&) = default;
};
/// The silence probe: idSearchforuser(text, true, true), a request the
/// server always answers, sent when nothing has arrived for silenceTimeout.
struct ProbeStep {
    std::string text;
    friend bool operator==(const ProbeStep&, const ProbeStep&) = default;
};
/// A call the supervisor sends on its own: a rejoin step, or the probe.
using RejoinStep = std::variant<RoomStep, IdentityStep, AvatarStep, BuddyListStep, ProbeStep>;

/// The published method a step calls ("rmgotoURL", "idSetID", ...).
std::string_view callName(const RejoinStep& step);
/// Calls that method on the bot.
void perform(ParleyBot& bot, const RejoinStep& step);

using CommandId = std::uint64_t;

/// A send the supervisor cannot take: the queue is full, or supervision has ended.
/// One of the parleybot::Error family, so one catch takes every failure.
class SendRefused : public Error {
public:
    using Error::Error;
};

namespace supervise {

enum class EndReason {
    Stopped,          ///< the program asked
    LoginRefused,     ///< the chat server refused the login
    PasswordRefused,  ///< the registration server refused the password
    GaveUp,           ///< the strategy gave up after failed attempts
    CannotConnect,    ///< the driver could not start an attempt (bad arguments)
};
enum class DropReason { Expired, Ended };

// The actions, in the order the driver must carry them out.
struct FetchPassy {  ///< ask the registration server for the passy
    int attempt;
};
struct Connect {  ///< log in to the chat server
    int attempt;
};
struct Close {  ///< close the connection (Disconnect); no close report follows
    std::string reason;
};
struct Send {  ///< send now: the rejoin step, or else the program's command `id`
    CommandId id;
    std::string call;
    std::optional<RejoinStep> step;
};
struct Retry {  ///< attempt `attempt` failed; the next one starts at `at`
    int attempt;
    Duration delay;
    TimePoint at;
    std::string reason;
};
struct BackOnline {  ///< logged in again after a drop, the rejoin steps sent
    int attempts;        ///< connection attempts since the drop, this one included
    Duration offline;    ///< since the session dropped
};
struct Dropped {  ///< waiting commands that will never be sent
    DropReason reason;
    std::vector<CommandId> ids;
    std::vector<std::string> calls;  ///< their call names, in the same order
};
struct End {  ///< supervision is over; nothing more will happen
    EndReason reason;
    std::string text;
};
using Action = std::variant<FetchPassy, Connect, Close, Send, Retry, BackOnline, Dropped, End>;

}  // namespace supervise

/// The largest payload of a server's login reply: kind 131, whose name has a
/// 16-bit length at payload offset 9 behind the SID (offsets 5 to 8).
inline constexpr std::size_t kMaxLoginReplyPayload = 11 + 0xFFFF;

class Supervisor {
public:
    enum class State { Idle, FetchingPassy, LoggingIn, Online, Waiting, Ended };

    /// A null strategy means ExponentialBackoff with its defaults.
    /// Throws InvalidArgument for a rate that is not a positive finite
    /// number, a zero burst or queue limit, or a negative duration.
    explicit Supervisor(SupervisorSettings settings = {},
                        std::shared_ptr<ReconnectStrategy> strategy = nullptr);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // --- what happened ---
    /// Begins the first attempt; `fetchPassyFirst` when the credentials are a password.
    void start(TimePoint now, bool fetchPassyFirst);
    void passyFetched(TimePoint now);
    void passyNotFetched(TimePoint now, std::string_view why);
    void passwordRefused(TimePoint now);
    void loginSucceeded(TimePoint now);
    void loginRefused(TimePoint now);
    /// The chat connection closed, failed or was refused (not after a Close action).
    void socketClosed(TimePoint now, std::string_view why);
    /// Bytes arrived from the chat server.
    void received(TimePoint now);
    /// A whole inbound unit (a frame, or the single byte 128) arrived. While
    /// logging in, one that no login reply can be (its first byte is not 128
    /// and not a reply kind 129 to 132) fails the attempt at once: a server
    /// that sends it is not logging us in, and waiting for the deadline would
    /// only pile up its bytes.
    void unitArrived(TimePoint now, std::string_view unit);
    /// A frame header announced `length` payload bytes. While logging in, more
    /// than the largest login reply holds (kMaxLoginReplyPayload) fails the
    /// attempt at once.
    void frameAnnounced(TimePoint now, std::size_t length);
    /// The driver could not carry out FetchPassy or Connect: ends supervision.
    void cannotConnect(TimePoint now, std::string_view why);
    /// The timer armed for nextWakeup() went off (early or late calls are harmless).
    void timerFired(TimePoint now);
    /// The program ends supervision.
    void stop(TimePoint now);

    /// The control's outcome notices, read as the calls above.
    void loginDone(TimePoint now, const LoginOutcome& outcome);
    void webFlowDone(TimePoint now, const WebFlowOutcome& outcome);

    // --- what the program asks ---
    /// Queues a command named `call`; a Send with the returned id follows
    /// when the bucket lets it out. Throws SendRefused when the queue is
    /// full or supervision has ended.
    CommandId send(TimePoint now, std::string_view call);
    void goToRoom(TimePoint now, RoomStep step);
    void setIdentity(TimePoint now, IdentityStep step);
    void setAvatar(TimePoint now, AvatarStep step);
    void submitBuddyList(TimePoint now, BuddyListStep step);

    // --- the answers ---
    /// The actions decided since the last call, in order.
    std::vector<supervise::Action> takeActions();
    /// When timerFired should be called next; none while nothing is timed.
    std::optional<TimePoint> nextWakeup() const;

    State state() const;
    /// Commands waiting to be sent.
    std::size_t queued() const;
    /// Failed attempts in a row.
    int failures() const;
    const SupervisorSettings& settings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string_view stateName(Supervisor::State state);

}  // namespace parleybot
