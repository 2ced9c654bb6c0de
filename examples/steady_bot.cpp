// A bot that stays online: it answers "time" in its room with the time of
// day, and when the server goes away it reconnects (with jittered backoff),
// returns to its room and carries on. Answers go out through the Runner, so
// they are paced: two such bots answering each other cannot flood a room.
// Ctrl-C disconnects.
//     steady_bot HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]
#include <chrono>
#include <ctime>
#include <iostream>
#include <string>

#include <asio/signal_set.hpp>

#include "parleybot/runner.h"

using namespace parleybot;

class TimeTeller : public ParleyBotEvents, public SupervisorEvents {
public:
    Runner* runner = nullptr;

    void Connected(Text name, Text, Text, Text) override {
        std::cout << "logged in as " << name << std::endl;
    }
    void actTalking(Text from, Text, Text message, Text) override {
        if (message != "time" || from == runner->bot().sidMine()) return;
        const std::time_t now = std::time(nullptr);
        char text[64];
        std::strftime(text, sizeof text, "it is %H:%M:%S UTC", std::gmtime(&now));
        try {
            runner->send("actTalk", [answer = std::string(text)](ParleyBot& bot) {
                bot.actTalk(answer, "");
            });
        } catch (const SendRefused& e) {
            std::cout << "not answering: " << e.what() << std::endl;  // the queue is full
        }
    }

    void retrying(const supervise::Retry& r) override {
        std::cout << "attempt " << r.attempt << " failed (" << r.reason << "), next in "
                  << r.delay.count() << " ms" << std::endl;
    }
    void backOnline(const supervise::BackOnline& b) override {
        std::cout << "back online after " << b.attempts << " attempts" << std::endl;
    }
    void ended(const supervise::End& e) override { std::cout << "ended: " << e.text << std::endl; }
};

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: steady_bot HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]\n";
        return 2;
    }
    LoginDetails login;
    login.host = argv[1];
    login.port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    login.user = argv[3];
    login.passy = argv[4];
    if (auto problem = loginProblem(login)) {
        std::cerr << *problem << std::endl;
        return 2;
    }

    TimeTeller teller;
    Runner runner(login, {}, &teller, &teller);
    teller.runner = &runner;
    // The supervisor goes back to this room after every login.
    runner.goToRoom({argv[5], static_cast<std::int16_t>(argc > 6 ? std::stoi(argv[6]) : 1)});

    asio::signal_set signals(runner.io(), SIGINT, SIGTERM);
    signals.async_wait([&](const asio::error_code& ec, int) {
        if (!ec) runner.stop();
    });
    const supervise::End end = runner.run();
    return end.reason == supervise::EndReason::Stopped ? 0 : 1;
}
