// parleybot::Bot: the Runner's events through the room model, then to the
// program's handlers and the command router.
#include "bot/bot_impl.h"

namespace parleybot {

namespace {

// Gives the timers the Runner's own loop, whether the program supplied one or not.
asio::io_context& ioOf(Runner& runner) { return runner.io(); }

}  // namespace

// Members are built in the order of their declaration, not of this list. The runner must stay
// declared before both timers, because ioOf reads it to construct them. Each option is moved from
// separately, so taking the prefix leaves the runner options intact.
Bot::Impl::Impl(std::optional<std::reference_wrapper<asio::io_context>> io, LoginDetails login, BotOptions options)
    : notices(options.notices),
      router(std::move(options.prefix)),
      runner(io ? Runner(io->get(), std::move(login), std::move(options.runner), this, this)
                : Runner(std::move(login), std::move(options.runner), this, this)),
      timer(ioOf(runner)),
      goToTimer(ioOf(runner)) {}

// The raw handler runs before the model takes the event, so room() still shows the earlier state
// there. The login is announced last, so jobs that waited for it run after the model and the
// handlers have dealt with the event.
void Bot::Impl::onEvent(const Event& event) {
    if (onEvent_) onEvent_(event);
    for (const world::Change& change : model.onEvent(event)) apply(change);
    const bool loggedIn = std::holds_alternative<events::Connected>(event);
    if (loggedIn) online(true);
}

void Bot::Impl::apply(const world::Change& change) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The program hears of the room first; then a follow or keepAway goal that is still
            // set is planned again in the new room.
            if constexpr (std::is_same_v<C, world::EnteredRoom>) {
                if (onRoom) onRoom(model.room());
                planStep();
            } else if constexpr (std::is_same_v<C, world::Arrived>) {
                if (onArrival) onArrival(c.who);
            } else if constexpr (std::is_same_v<C, world::Departed>) {
                // The goal is cleared before onDeparture runs, so a new goal set by that handler
                // is not wiped out. goalSubject can answer null, hence the check.
                const Sid* subject = world::goalSubject(goal);
                if (subject && *subject == c.who.sid) goal = std::monostate{};  // they left: stop
                if (onDeparture) onDeparture(c.who);
            } else if constexpr (std::is_same_v<C, world::Moved>) {
                moved(c.who);
            } else if constexpr (std::is_same_v<C, Said>) {
                heard(c);
            }
        },
        change);
}

// The answer goes back the way the message came: to the room for room talk, otherwise as an IM to
// the author. The text is copied into the queued action because the caller's view may be gone by
// the time it runs. The function holds this, so it must not be called after the Bot is destroyed.
std::function<void(std::string_view)> Bot::Impl::replyTo(const Said& said) {
    if (said.channel == Said::Channel::Room)
        return [this](std::string_view text) {
            send("actTalk", [t = std::string(text)](ParleyBot& b) { b.actTalk(t, ""); });
        };
    return [this, to = said.author.sid](std::string_view text) {
        send("trgIM", [t = std::string(text), to](ParleyBot& b) { b.trgIM(to, t, ""); });
    };
}

// Commands come first: a message that the router handles does not reach onMessage.
void Bot::Impl::heard(const Said& said) {
    std::function<void(std::string_view)> reply = replyTo(said);
    if (router.handle(said, model.room(), SupervisorClock::now(), reply)) return;
    if (onMessage) onMessage(Message{said.author, said.text, channelName(said.channel), reply});
}

// Turns only SendRefused into false; other exceptions reach the caller. Movement uses the answer
// to tell whether a step is pending.
bool Bot::Impl::send(std::string_view call, std::function<void(ParleyBot&)> action) {
    try {
        runner.send(call, std::move(action));
        return true;
    } catch (const SendRefused&) {
        return false;
    }
}

void Bot::Impl::attempting(int attempt, bool fetchingPassy) {
    if (notices) notices->attempting(attempt, fetchingPassy);
}
// The scheduler goes offline before the listener is told, so due jobs are already held back when
// its code runs.
void Bot::Impl::retrying(const supervise::Retry& retry) {
    online(false);
    if (notices) notices->retrying(retry);
}
void Bot::Impl::backOnline(const supervise::BackOnline& notice) {
    if (notices) notices->backOnline(notice);
}
void Bot::Impl::dropped(const supervise::Dropped& notice) {
    if (notices) notices->dropped(notice);
}
// Both timers are cancelled because a wait left pending would keep the loop's run() from
// returning. The listener is told last, after this cleanup.
void Bot::Impl::ended(const supervise::End& notice) {
    online(false);
    timer.cancel();
    goToTimer.cancel();
    if (notices) notices->ended(notice);
}

// --- the Bot's members ---

Bot::Bot(LoginDetails login, BotOptions options)
    : impl_(std::make_unique<Impl>(std::nullopt, std::move(login), std::move(options))) {}
// The loop is held by reference, so the program must keep it alive longer than the Bot.
Bot::Bot(asio::io_context& io, LoginDetails login, BotOptions options)
    : impl_(std::make_unique<Impl>(std::ref(io), std::move(login), std::move(options))) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Bot::~Bot() = default;

const Room& Bot::room() const { return impl_->model.room(); }
bool Bot::inRoom() const { return impl_->model.inRoom(); }
std::optional<Sid> Bot::self() const { return impl_->model.self(); }
void Bot::goToRoom(RoomStep step) { impl_->runner.goToRoom(std::move(step)); }

// Each of these setters replaces the earlier handler. An empty function switches the notice off,
// since the callers test it first.
void Bot::onMessage(std::function<void(const Message&)> handler) { impl_->onMessage = std::move(handler); }
void Bot::onArrival(std::function<void(const Occupant&)> handler) { impl_->onArrival = std::move(handler); }
void Bot::onDeparture(std::function<void(const Occupant&)> handler) { impl_->onDeparture = std::move(handler); }
void Bot::onRoom(std::function<void(const Room&)> handler) { impl_->onRoom = std::move(handler); }
// Stored as onEvent_ because Impl::onEvent is already the sink that the Runner calls.
void Bot::onEvent(std::function<void(const Event&)> handler) { impl_->onEvent_ = std::move(handler); }

CommandHandle Bot::command(std::string name, const std::vector<std::string>& args, std::string help,
                           std::function<void(Context&)> handler) {
    return impl_->router.add(std::move(name), args, std::move(help), std::move(handler));
}
CommandHandle Bot::command(Command command) { return impl_->router.add(std::move(command)); }
void Bot::onCommandError(std::function<void(std::string_view, std::string_view)> handler) {
    impl_->router.onError = std::move(handler);
}

// The result of send is dropped, so a refused text is lost without a sign to the caller; tell does
// the same.
void Bot::say(std::string_view text) {
    impl_->send("actTalk", [t = std::string(text)](ParleyBot& b) { b.actTalk(t, ""); });
}
void Bot::tell(const Sid& to, std::string_view text) {
    impl_->send("trgIM", [t = std::string(text), to](ParleyBot& b) { b.trgIM(to, t, ""); });
}

supervise::End Bot::run() { return impl_->runner.run(); }
void Bot::start() { impl_->runner.start(); }
void Bot::stop() { impl_->runner.stop(); }
Runner& Bot::runner() { return impl_->runner; }

}  // namespace parleybot
