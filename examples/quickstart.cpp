/*
 * Logs one bot in, sends it to a room once the login succeeds, and repeats what others say there.
 * A refused login and a closed socket both end in echo.fail, which sets the exit status and stops
 * the loop main waits in. Both echo.bot and echo.fail must be set before Connect.
 */
#include <functional>
#include <iostream>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"
using namespace parleybot;

struct Echo : ParleyBotEvents {
    ParleyBot* bot = nullptr;
    std::function<void(std::string_view)> fail;
    void loginDone(const LoginOutcome& login) override {
        if (!login.loggedIn) return fail("the server refused the login");
        std::cout << "logged in as " << login.userName << std::endl;
        bot->rmgotoURL("http://rooms.parleychat.example/lobby.html", 1, true);
    }
    void actTalking(Text from, Text, Text message, Text) override {
        // Without this test the bot would answer its own talk whenever the server sends it back.
        if (from != bot->sidMine()) bot->actTalk("you said: " + std::string(message), "");
    }
};

int main(int argc, char** argv) {  // quickstart [HOST PORT NAME PASSY]
    asio::io_context io;
    AsioSocket socket(io);
    AsioHost host(io);
    Echo echo;
    ParleyBot bot(socket, host, &echo);
    echo.bot = &bot;
    int status = 0;
    echo.fail = [&](std::string_view why) {
        std::cerr << "quickstart: " << why << "\n";
        status = 1;
        io.stop();
    };
    // Refused, unreachable, or closed by the server: the socket says why.
    socket.onClosed = [&](const std::error_code& ec) { echo.fail(ec.message()); };

    ConnectOptions login;
    // The four arguments are used together or, with any missing, not at all.
    login.address = argc > 4 ? argv[1] : "127.0.0.1";
    login.port = static_cast<std::uint16_t>(argc > 4 ? std::stoi(argv[2]) : 7000);
    login.userName = argc > 4 ? argv[3] : "alice";
    login.passy = argc > 4 ? argv[4] : "PASSY-OF-ALICE";
    bot.Connect(login);
    io.run();
    return status;
}
