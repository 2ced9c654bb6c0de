// The Runner: the Asio driver of the supervision policy.
//
// Whatever happens (a socket close, an outcome notice, the timer, a call of
// the program) is told to the Supervisor with the steady clock's time; then
// apply() carries out the actions it answers with, in order, and arms the
// one timer for its next wake-up. apply() does not nest: an action whose
// handlers feed the policy again (a Send whose command calls send()) leaves
// the new actions to the loop that is already running.
//
// A close of the chat connection is told to the Supervisor once the control
// has handled it, which is after every unit that arrived before it: the
// socket reports the close (with its reason) at once, even inside a yield
// of the control's arrival handling, while the control sets its status to
// "Socket Closed" only when it reaches the close in stream order. Whichever
// comes second tells the Supervisor.
//
// Work posted from other threads waits in one locked list, the Runner's only
// lock (the control has its own, for the guest-name generator); one drain
// on the loop thread runs everything posted so far, in order, so per-thread
// order is kept and the loop is woken once per batch rather than once per
// call.
#include "parleybot/runner.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <unordered_map>

#include "control/thread_check.h"
#include "platform/posted_work.h"
#include "control/fixed_texts.h"
#include "overloaded.h"
#include "platform/runner_events.h"
#include "platform/metrics_server.h"
#include "platform/runner_host.h"
#include "record/recording_socket.h"

namespace parleybot {

namespace {

using Work = std::function<void(ParleyBot&)>;

TimePoint now() { return SupervisorClock::now(); }

std::string closeReason(const std::error_code& ec) {
    return ec == asio::error::eof ? "closed by the server" : ec.message();
}

// The silence probe searches for the bot's own name unless told otherwise.
SupervisorSettings probingFor(SupervisorSettings s, const std::string& user) {
    if (s.probeText.empty()) s.probeText = user;
    return s;
}

std::unique_ptr<record::RecordingSocket> recorderFor(AsioSocket& socket, const std::string& path,
                                                     const LoginDetails& login) {
    if (path.empty()) return nullptr;
    return std::make_unique<record::RecordingSocket>(
        socket, record::RecordingSetup{path, login.host, login.port, {login.password, login.passy}});
}

// A recorded run's default backoff draws its jitter from the seed the file
// keeps, so a replay waits as the run did.
std::shared_ptr<ReconnectStrategy> jitterFor(std::shared_ptr<ReconnectStrategy> strategy,
                                             const record::RecordingSocket* recorder) {
    if (strategy || !recorder) return strategy;
    BackoffSettings backoff;
    backoff.seed = recorder->backoffSeed();
    return std::make_shared<ExponentialBackoff>(backoff);
}

}  // namespace

struct Runner::Impl {
    Impl(std::unique_ptr<asio::io_context> own, asio::io_context& loop, LoginDetails l,
         RunnerOptions o, EventSink* events, SupervisorEvents* n)
        : ownIo(std::move(own)),
          io(loop),
          login(std::move(l)),
          notices(n),
          socket(io),
          recorder(recorderFor(socket, o.recordTo, login)),
          host(io),
          botHost(host, *posted),
          bot(recorder ? static_cast<Socket&>(*recorder) : socket, botHost, &sink, std::move(o.settings)),
          policy(probingFor(std::move(o.supervision), login.user),
                 jitterFor(std::move(o.strategy), recorder.get())),
          timer(io) {
        leading.end();
        meter.setInner(events);
        sink.program = &meter;
        if (recorder) sink.tap = [r = recorder.get()](const Event& event) { r->noteEvent(event); };
        sink.posted = posted.get();
        // Made before its loop thread is known: the thread that runs the
        // loop takes the Runner and its bot over.
        threads.claimWhen(
            [](void* loop) {
                return static_cast<asio::io_context*>(loop)->get_executor().running_in_this_thread();
            },
            &io);
        if (!o.metricsAddress.empty()) serveMetrics(o.metricsAddress);
    }

    std::unique_ptr<asio::io_context> ownIo;
    asio::io_context& io;
    // The thread the Runner belongs to; the bot, made while `leading`
    // lasts, follows it.
    control::ThreadOwner threads;
    control::ThreadOwner::Lead leading{threads};
    LoginDetails login;
    SupervisorEvents* notices;
    std::shared_ptr<detail::PostedWork> posted = std::make_shared<detail::PostedWork>(io);
    EventMeter meter;  // between the bot and the program's sink
    detail::RunnerEvents sink;
    AsioSocket socket;
    std::unique_ptr<record::RecordingSocket> recorder;  // over `socket`, when recording
    AsioHost host;
    detail::RunnerHost botHost;
    ParleyBot bot;
    Supervisor policy;
    asio::steady_timer timer;
    std::optional<TimePoint> armedFor;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    BotMetrics counted;  // what the Runner counts itself; the rest is read at a scrape
    bool wasOnline = false;
    std::unique_ptr<detail::MetricsServer> metricsServer;

    std::unordered_map<CommandId, Work> commands;
    std::string fetchedPassy;
    std::optional<std::string> socketClosedFor;  // the socket's report, its reason
    bool controlClosed = false;                  // the control has handled a close
    std::optional<supervise::End> end;
    bool started = false;
    bool applying = false;

    void apply();
    void carryOut(const supervise::Action& action);
    void rearm();
    void connect(int attempt);
    void fetchPassy(int attempt);
    void runCommand(const supervise::Send& send);
    void closeOnceHandled();
    void forgetClose() {
        socketClosedFor.reset();
        controlClosed = false;
    }
    void diagnostic(const std::string& what) { host.diagnostic(what); }
    bool online() const { return policy.state() == Supervisor::State::Online; }
    void countLogins();
    BotMetrics metrics() const;
    void serveMetrics(const std::string& address);
};

void Runner::Impl::countLogins() {
    const bool now = online();
    if (now && !wasOnline) ++counted.logins;
    wasOnline = now;
}

BotMetrics Runner::Impl::metrics() const {
    BotMetrics m = counted;
    m.connected = online() ? 1 : 0;
    m.sendQueueDepth = policy.queued();
    m.events = meter.events();
    m.handler = meter.handler();
    m.traffic = chatTraffic(bot);
    return m;
}

void Runner::Impl::serveMetrics(const std::string& address) {
    metricsServer = std::make_unique<detail::MetricsServer>(
        io, [this] { return metricsText(metrics()); }, [this] { return online(); });
    metricsServer->listen(address);
}

void Runner::Impl::apply() {
    if (applying) return;
    applying = true;
    for (auto actions = policy.takeActions(); !actions.empty(); actions = policy.takeActions())
        for (const auto& a : actions) carryOut(a);
    applying = false;
    countLogins();
    rearm();
}

void Runner::Impl::carryOut(const supervise::Action& action) {
    namespace sv = supervise;
    std::visit(Overloaded{
                   [&](const sv::FetchPassy& a) { fetchPassy(a.attempt); },
                   [&](const sv::Connect& a) { connect(a.attempt); },
                   [&](const sv::Close&) { bot.Disconnect(); },
                   [&](const sv::Send& a) { runCommand(a); },
                   [&](const sv::Retry& a) {
                       if (notices) notices->retrying(a);
                   },
                   [&](const sv::BackOnline& a) {
                       ++counted.reconnects;
                       if (notices) notices->backOnline(a);
                   },
                   [&](const sv::Dropped& a) {
                       for (CommandId id : a.ids) commands.erase(id);
                       counted.dropped += a.ids.size();
                       if (notices) notices->dropped(a);
                   },
                   [&](const sv::End& a) {
                       end = a;
                       if (notices) notices->ended(a);
                   },
               },
               action);
}

void Runner::Impl::fetchPassy(int attempt) {
    fetchedPassy.clear();
    if (notices) notices->attempting(attempt, true);
    if (auto problem = loginProblem(login, bot.settings())) {
        policy.cannotConnect(now(), *problem);
        return;
    }
    try {
        bot.accountRetrievePassy(login.user, login.password);
    } catch (const std::exception& e) {
        policy.cannotConnect(now(), e.what());
    }
}

void Runner::Impl::connect(int attempt) {
    if (notices) notices->attempting(attempt, false);
    forgetClose();  // what an earlier connection or Disconnect left
    const std::string& passy = login.passy.empty() ? fetchedPassy : login.passy;
    if (auto problem = loginProblem(login, bot.settings())) {
        policy.cannotConnect(now(), *problem);
        return;
    }
    try {
        bot.Connect(login.host, login.port, login.user, "", login.guest ? "" : passy, login.idName,
                    login.idLocation, login.idEmail, {}, login.avatarFile, 0, login.guest);
    } catch (const std::exception& e) {
        policy.cannotConnect(now(), e.what());
    }
}

void Runner::Impl::closeOnceHandled() {
    if (!socketClosedFor || !controlClosed) return;
    const std::string why = *socketClosedFor;
    forgetClose();
    policy.socketClosed(now(), why);
    apply();
}

void Runner::Impl::runCommand(const supervise::Send& send) {
    try {
        if (send.step) {
            perform(bot, *send.step);
            return;
        }
        const auto it = commands.find(send.id);
        if (it == commands.end()) return;
        Work work = std::move(it->second);
        commands.erase(it);
        work(bot);
    } catch (const std::exception& e) {
        diagnostic(send.call + ": " + e.what());
    }
}

void Runner::Impl::rearm() {
    const auto wake = policy.nextWakeup();
    if (wake == armedFor) return;
    armedFor = wake;
    if (!wake) {
        timer.cancel();
        return;
    }
    timer.expires_at(*wake);
    timer.async_wait([this, alive = alive](const std::error_code& ec) {
        if (ec || !*alive) return;
        armedFor.reset();
        policy.timerFired(now());
        apply();
    });
}

Runner::Runner(LoginDetails login, RunnerOptions options, EventSink* events,
               SupervisorEvents* notices) {
    auto own = std::make_unique<asio::io_context>();
    asio::io_context& loop = *own;
    impl_ = std::make_unique<Impl>(std::move(own), loop, std::move(login), std::move(options),
                                   events, notices);
}

Runner::Runner(asio::io_context& io, LoginDetails login, RunnerOptions options,
               EventSink* events, SupervisorEvents* notices)
    : impl_(std::make_unique<Impl>(nullptr, io, std::move(login), std::move(options), events,
                                   notices)) {}

Runner::~Runner() {
    // First: posted work that runs on the loop thread now returns before
    // anything of the Runner goes.
    impl_->posted->close();
    *impl_->alive = false;
    impl_->socket.onClosed = nullptr;
    impl_->socket.Close();
}

void Runner::post(std::function<void(ParleyBot&)> work) {
    Impl& m = *impl_;
    // Runs only while the Runner lives (PostedWork::close).
    m.posted->post([&m, work = std::move(work)] {
        m.threads.check("Runner: posted work");
        try {
            work(m.bot);
        } catch (const std::exception& e) {
            m.diagnostic(std::string("posted work: ") + e.what());
        }
    });
}

void Runner::stop() {
    post([this](ParleyBot&) {
        impl_->policy.stop(now());
        impl_->apply();
    });
}

void Runner::start() {
    Impl& m = *impl_;
    m.threads.check("Runner::start");
    if (m.started) return;
    m.started = true;
    m.socket.onClosed = [&m](const std::error_code& ec) {
        // A connection the control's close handling already replaced (a
        // passy reply moves on to the chat server) reports an old close.
        if (m.socket.State() != Socket::kClosed) return;
        m.socketClosedFor = m.socket.failureText().empty() ? closeReason(ec) : m.socket.failureText();
        m.closeOnceHandled();
    };
    m.sink.onStatusChanged = [&m] {
        if (m.bot.status() != texts::kSocketClosed) return;
        m.controlClosed = true;
        m.closeOnceHandled();
    };
    m.sink.onLogin = [&m](const LoginOutcome& outcome) {
        m.policy.loginDone(now(), outcome);
        m.apply();
    };
    m.sink.onWebFlow = [&m](const WebFlowOutcome& outcome) {
        if (outcome.flow == WebFlow::RetrievePassy && outcome.passy) m.fetchedPassy = *outcome.passy;
        m.policy.webFlowDone(now(), outcome);
        m.apply();
    };
    m.sink.onReceived = [&m] { m.policy.received(now()); };
    // A login that receives what no login reply can be ends at once; the
    // control itself would go on ignoring it until the deadline.
    m.sink.onUnit = [&m](std::string_view unit) {
        m.policy.unitArrived(now(), unit);
        m.apply();
    };
    m.sink.onFrameAnnounced = [&m](std::int32_t length) {
        m.policy.frameAnnounced(now(), static_cast<std::size_t>(std::max(length, 0)));
        m.apply();
    };
    const bool fetchFirst = m.login.passy.empty() && !m.login.guest;
    m.policy.start(now(), fetchFirst);
    m.apply();
}

supervise::End Runner::run() {
    Impl& m = *impl_;
    m.threads.claim();  // the calling thread runs the loop from now on
    if (m.io.stopped()) m.io.restart();
    start();
    while (!m.end) {
        if (m.io.run_one() == 0) break;
    }
    if (m.end) return *m.end;
    return {supervise::EndReason::Stopped, "the loop stopped"};
}

CommandId Runner::send(std::string_view call, std::function<void(ParleyBot&)> action) {
    Impl& m = *impl_;
    m.threads.check("Runner::send");
    const CommandId id = m.policy.send(now(), call);
    m.commands.emplace(id, std::move(action));
    const bool deferred = m.applying;  // goes out once the running apply() gets to it
    m.apply();
    if (!deferred && m.online() && m.commands.contains(id)) ++m.counted.throttled;
    return id;
}

void Runner::goToRoom(RoomStep step) {
    impl_->threads.check("Runner::goToRoom");
    impl_->policy.goToRoom(now(), std::move(step));
    impl_->apply();
}
void Runner::setIdentity(IdentityStep step) {
    impl_->threads.check("Runner::setIdentity");
    impl_->policy.setIdentity(now(), std::move(step));
    impl_->apply();
}
void Runner::setAvatar(AvatarStep step) {
    impl_->threads.check("Runner::setAvatar");
    impl_->policy.setAvatar(now(), std::move(step));
    impl_->apply();
}
void Runner::submitBuddyList(BuddyListStep step) {
    impl_->threads.check("Runner::submitBuddyList");
    impl_->policy.submitBuddyList(now(), std::move(step));
    impl_->apply();
}

ParleyBot& Runner::bot() {
    impl_->threads.check("Runner::bot");
    return impl_->bot;
}
AsioHost& Runner::host() {
    impl_->threads.check("Runner::host");
    return impl_->host;
}
AsioSocket& Runner::socket() {
    impl_->threads.check("Runner::socket");
    return impl_->socket;
}
const Supervisor& Runner::supervisor() const {
    impl_->threads.check("Runner::supervisor");
    return impl_->policy;
}
asio::io_context& Runner::io() { return impl_->io; }  // any thread: asio::post is safe there
const std::optional<supervise::End>& Runner::ended() const {
    impl_->threads.check("Runner::ended");
    return impl_->end;
}

BotMetrics Runner::metrics() const {
    impl_->threads.check("Runner::metrics");
    return impl_->metrics();
}
std::uint16_t Runner::metricsPort() const {
    return impl_->metricsServer ? impl_->metricsServer->port() : 0;
}

}  // namespace parleybot
