// The supervision policy on an arbitrary history: any order of what can
// happen to a connection (fetches, logins, refusals, closes, silence, timers,
// a stop) and of what a program asks (commands to send, rejoin steps), at
// arbitrary times. Besides the sanitizers, it checks what the policy
// promises: the queue never holds more than its limit and the rejoin steps; a retry never waits
// longer than the strategy's cap; every command taken is sent once or dropped
// once, never both, and none is left unaccounted for once supervision ends;
// nothing at all happens after the end.
//
// Input: a byte per step: its low four bits pick the input, its high four
// bits how far the clock moves before it (0 to 15 x 250 ms).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <variant>

#include "parleybot/supervisor.h"

namespace {

using namespace parleybot;
using namespace std::chrono_literals;

void checkAt(bool holds, const char* what, int line) {
    if (holds) return;
    std::fprintf(stderr, "supervisor_fuzz:%d: %s does not hold\n", line, what);
    std::abort();
}
#define check(holds) checkAt((holds), #holds, __LINE__)

constexpr Duration kCap = 5s;
constexpr std::size_t kRejoinSteps = 4;
constexpr std::size_t kProbes = 1;  // the silence probe, beside the queue limit too

struct Ledger {
    enum class Fate { waiting, sent, dropped };
    std::map<CommandId, Fate> commands;
    bool ended = false;

    void take(const std::vector<supervise::Action>& actions) {
        for (const auto& action : actions) {
            check(!ended);  // nothing after End
            if (const auto* send = std::get_if<supervise::Send>(&action); send && !send->step) {
                auto it = commands.find(send->id);
                check(it != commands.end() && it->second == Fate::waiting);
                it->second = Fate::sent;
            } else if (const auto* dropped = std::get_if<supervise::Dropped>(&action)) {
                check(dropped->ids.size() == dropped->calls.size());
                for (CommandId id : dropped->ids) {
                    auto it = commands.find(id);
                    check(it != commands.end() && it->second == Fate::waiting);
                    it->second = Fate::dropped;
                }
            } else if (const auto* retry = std::get_if<supervise::Retry>(&action)) {
                check(retry->delay >= Duration::zero() && retry->delay <= kCap);
            } else if (std::holds_alternative<supervise::End>(action)) {
                ended = true;
            }
        }
    }
};

void call(Supervisor& supervisor, TimePoint now, int what, Ledger& ledger) {
    switch (what) {
        case 11: supervisor.goToRoom(now, RoomStep("http://rooms.test/lobby", 2)); break;
        case 12: supervisor.setIdentity(now, {"Bot", "here", "bot@test"}); break;
        case 13: supervisor.submitBuddyList(now, {1, "friend"}); break;
        default: ledger.commands[supervisor.send(now, "actTalk")] = Ledger::Fate::waiting; break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SupervisorSettings settings;
    settings.loginDeadline = 2s;
    settings.stableSession = 3s;
    settings.rate = 4;
    settings.burst = 3;
    settings.queueLimit = 8;
    settings.maxAge = 2s;
    settings.silenceTimeout = 1500ms;
    BackoffSettings backoff;
    backoff.cap = kCap;
    backoff.maxAttempts = 6;
    backoff.seed = 1;
    Supervisor supervisor(settings, std::make_shared<ExponentialBackoff>(backoff));
    Ledger ledger;
    TimePoint now{};
    const bool password = size > 0 && (data[0] & 1);
    supervisor.start(now, password);
    ledger.take(supervisor.takeActions());

    for (std::size_t i = 0; i < size; ++i) {
        now += (data[i] >> 4) * 250ms;
        switch (data[i] & 15) {
            case 0: supervisor.passyFetched(now); break;
            case 1: supervisor.passyNotFetched(now, "no answer"); break;
            case 2: supervisor.passwordRefused(now); break;
            case 3: supervisor.loginSucceeded(now); break;
            case 4: supervisor.loginRefused(now); break;
            case 5: supervisor.socketClosed(now, "closed by the server"); break;
            case 6: supervisor.received(now); break;
            case 7:
            case 8: supervisor.timerFired(now); break;
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
                // A call refused (a full queue, or supervision over) fails at
                // once with SendRefused and is neither sent nor queued.
                try {
                    call(supervisor, now, data[i] & 15, ledger);
                } catch (const SendRefused&) {
                }
                break;
            case 14: supervisor.loginDone(now, {data[i] & 16 ? true : false, "1 2 3 4"}); break;
            default: if (data[i] & 64) supervisor.stop(now); break;
        }
        ledger.take(supervisor.takeActions());
        // The rejoin steps (room, identity, avatar, buddy list) go in front
        // of a full queue at a login; the program's own calls never pass it.
        check(supervisor.queued() <= settings.queueLimit + kRejoinSteps + kProbes);
        if (const auto wake = supervisor.nextWakeup(); wake && *wake > now && (data[i] & 15) == 8) {
            now = *wake;  // a timer that fires on time
            supervisor.timerFired(now);
            ledger.take(supervisor.takeActions());
        }
    }
    if (!ledger.ended) {
        supervisor.stop(now);
        ledger.take(supervisor.takeActions());
    }
    check(ledger.ended);
    for (const auto& [id, fate] : ledger.commands) check(fate != Ledger::Fate::waiting);
    supervisor.timerFired(now + 1h);
    check(supervisor.takeActions().empty());
    return 0;
}
