// `parleybot demo`: a whole session against the reference server started in
// this process (ephemeral loopback ports, the scripted crowd, two accounts).
// The demo bot fetches its passy, logs in, goes to a room and lists who is
// there, hears the crowd, asks a crowd member to say the trigger text and
// answers it with its advertisement; a second bot then shows a buddy coming
// online, an IM, a search, a group start and a server advert.
//
// Rules: each step acts, then waits (bounded) for the event that shows it
// worked. A step whose call fails or whose answer does not come in time is
// skipped without a word, so the demo never fails on a slow machine; only a
// failed login of the demo bot is an error.
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "commands.h"
#include "parley-server/reference_server.h"
#include "runtime.h"
#include "transcript.h"

namespace parleybot::cli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kBotName = "demo";
constexpr const char* kBotPassword = "demo-password";
constexpr const char* kVisitorName = "visitor";
constexpr const char* kVisitorPassword = "visitor-password";
constexpr const char* kRoom = "http://rooms.parleychat.example/lobby.html";
constexpr auto kStepWait = 1500ms;

// Every event a bot has seen, so a step can wait for the one it expects.
class Seen : public GenericEvents {
public:
    void raised(const EventRecord& r) override { events.push_back(r); }
    std::size_t count(DispatchId id) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.id == id;
        return n;
    }
    std::vector<EventRecord> events;
};

// Fans one event out to the transcript and to the record of what was seen.
class Both : public GenericEvents {
public:
    Both(GenericEvents& a, GenericEvents& b) : a_(a), b_(b) {}
    void raised(const EventRecord& r) override {
        a_.raised(r);
        b_.raised(r);
    }

private:
    GenericEvents& a_;
    GenericEvents& b_;
};

class Demo {
public:
    Demo() : transcript_(std::cout, [this] { return bot_->bot().status(); }) {
        parley::server::ServerOptions options;
        options.crowd = true;
        options.crowdInterval = 60s;  // the crowd acts when asked, so the demo reads the same each time
        options.accounts = {{kBotName, kBotPassword, ""}, {kVisitorName, kVisitorPassword, ""}};
        server_ = std::make_unique<parley::server::ReferenceServer>(options);
    }

    int run() {
        server_->start();
        transcript_.say("reference server on 127.0.0.1: chat port " +
                        std::to_string(server_->chatPort()) + ", web port " +
                        std::to_string(server_->webPort()));
        Settings settings;
        // The web servers by name, the chat server by address: the control
        // tells the two kinds of connection apart by the host name.
        settings.registrationHost = "localhost";
        settings.membersHost = "localhost";
        settings.webPort = server_->webPort();
        bot_ = std::make_unique<BotRuntime>(io_, settings, &both_);
        visitor_ = std::make_unique<BotRuntime>(io_, settings, &visitorSeen_);
        for (BotRuntime* r : {bot_.get(), visitor_.get()}) {
            r->onShowMessage = [this](std::string_view t) { transcript_.say("message: " + printable(t)); };
            r->onDiagnostic = [this](std::string_view t) { transcript_.say("diagnostic: " + printable(t)); };
        }

        const int code = session();
        for (BotRuntime* r : {bot_.get(), visitor_.get()}) r->socket().Close();
        server_->stop();
        transcript_.say(code == kExitOk ? "demo complete" : "demo failed");
        return code;
    }

private:
    // Runs the loop until `done` holds or the wait is over.
    bool waitFor(const std::function<bool()>& done, Clock::duration wait = kStepWait) {
        const auto deadline = Clock::now() + wait;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            io_.run_one_for(10ms);
        }
        return true;
    }
    void settle(Clock::duration d) { waitFor([] { return false; }, d); }

    // Calls one published method; false (and no output) when it throws.
    static bool attempt(const std::function<void()>& call) {
        try {
            call();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::size_t seen(DispatchId id) const { return seen_.count(id); }
    bool talkContaining(std::string_view text, std::size_t from) const {
        for (std::size_t i = from; i < seen_.events.size(); ++i) {
            const auto& e = seen_.events[i];
            if (e.id == DispatchId::actTalking &&
                std::get<std::string>(e.args.at(2)).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string passyFor(ParleyBot& bot, const char* name, const char* password, Seen& seen) {
        const std::size_t before = seen.count(DispatchId::AccountPassword);
        if (attempt([&] { bot.accountRetrievePassy(name, password); }) &&
            waitFor([&] { return seen.count(DispatchId::AccountPassword) > before; })) {
            for (auto it = seen.events.rbegin(); it != seen.events.rend(); ++it)
                if (it->id == DispatchId::AccountPassword) {
                    const auto& passy = std::get<std::string>(it->args.at(1));
                    if (!passy.empty()) return passy;
                    break;
                }
        }
        // No answer from the web account service: the passy it would issue.
        return parley::server::AccountStore::passyOf(name, password);
    }

    int session() {
        ParleyBot& bot = bot_->bot();
        const std::string passy = passyFor(bot, kBotName, kBotPassword, seen_);

        transcript_.say(std::string("logging in as ") + kBotName);
        try {
            bot.Connect("127.0.0.1", server_->chatPort(), kBotName, kBotPassword, passy,
                        "Demo Bot", "the demo", "demo@parleychat.example");
        } catch (const std::exception& e) {
            transcript_.say(std::string("cannot connect: ") + e.what());
            return kExitFailure;
        }
        if (!waitFor([&] { return bot.Connected(); }, 5s)) {
            transcript_.say("login did not complete: " + printable(bot.status()));
            return kExitFailure;
        }

        inRoom(bot);
        withVisitor(bot);
        settle(200ms);
        attempt([&] { bot.Disconnect(); });
        return kExitOk;
    }

    void inRoom(ParleyBot& bot) {
        transcript_.say(std::string("going to ") + kRoom);
        if (!attempt([&] { bot.rmgotoURL(kRoom, 1, true); })) return;
        if (!waitFor([&] { return seen(DispatchId::roomChange) > 0; })) return;
        // The crowd is listed, then greets the newcomer.
        waitFor([&] { return talkContaining(std::string("Hello, ") + kBotName, 0); });

        const std::size_t mark = seen_.events.size();
        transcript_.say("asking the crowd for the trigger text");
        if (attempt([&] { bot.actTalk("crowd: say trigger", ""); }))
            waitFor([&] { return talkContaining("I'm a parleybot", mark); });

        attempt([&] { bot.actTalk("crowd: move", ""); }) &&
            waitFor([&] { return seen(DispatchId::actMovement) > 0; }, 800ms);
    }

    void withVisitor(ParleyBot& bot) {
        ParleyBot& visitor = visitor_->bot();
        // The buddy list names the visitor before it logs in.
        attempt([&] { bot.palSubmitUserList(1, bot.vpString(2, kVisitorName)); });
        settle(100ms);

        const std::string passy = passyFor(visitor, kVisitorName, kVisitorPassword, visitorSeen_);
        transcript_.say(std::string("a second bot logs in as ") + kVisitorName);
        if (!attempt([&] {
                visitor.Connect("127.0.0.1", server_->chatPort(), kVisitorName,
                                kVisitorPassword, passy);
            }) ||
            !waitFor([&] { return visitor.Connected(); }, 3s))
            return;
        waitFor([&] { return seen(DispatchId::palUserOnline) > 0; }, 800ms);

        if (attempt([&] { visitor.rmgotoURL(kRoom, 1, true); }))
            waitFor([&] { return seen(DispatchId::usrEnterance) > 3; }, 800ms);

        if (attempt([&] { visitor.trgIM(bot.sidMine(), "Hi demo, nice to meet you", "wave"); }))
            waitFor([&] { return seen(DispatchId::usrIM) > 0; }, 800ms);

        transcript_.say(std::string("searching for ") + kVisitorName);
        if (attempt([&] { bot.idSearchforuser(kVisitorName, true, false); }))
            waitFor([&] { return seen(DispatchId::idFounduser) > 0; }, 800ms);

        if (attempt([&] { visitor.grpTour("Gallery tour", 4); }))
            waitFor([&] { return seen(DispatchId::grpStarted) > 0; }, 800ms);

        if (server_->sendAdvert(kBotName, "http://parleychat.example/offers", "Tea and cake upstairs",
                                "", "", ""))
            waitFor([&] { return seen(DispatchId::serverAdvert) > 0; }, 800ms);

        attempt([&] { visitor.Disconnect(); });
        waitFor([&] { return seen(DispatchId::roomExiting) > 0; }, 500ms);
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::unique_ptr<parley::server::ReferenceServer> server_;
    TranscriptEvents transcript_;
    Seen seen_;
    Both both_{transcript_, seen_};
    Seen visitorSeen_;
    std::unique_ptr<BotRuntime> bot_;
    std::unique_ptr<BotRuntime> visitor_;
};

}  // namespace

Subcommand addDemoCommand(CLI::App& app) {
    auto* command = app.add_subcommand("demo",
                       "Run a bot through a whole session against the embedded reference server "
                       "and print the transcript");
    return {command, [] {
        Demo demo;
        return demo.run();
    }};
}

}  // namespace parleybot::cli
