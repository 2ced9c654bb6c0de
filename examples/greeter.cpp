// A greeter bot: welcomes everyone who enters its room and answers "hello"
// with "hello, NAME".  greeter HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]
#include <iostream>
#include <string>

#include "greeter.h"
#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"

using namespace parleybot;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: greeter HOST PORT NAME PASSY ROOM-URL [ROOM-NUMBER]\n";
        return 2;
    }
    asio::io_context io;
    AsioSocket socket(io);
    AsioHost host(io);
    Greeter greeter(argv[5], static_cast<std::int16_t>(argc > 6 ? std::stoi(argv[6]) : 1));
    ParleyBot bot(socket, host, &greeter);
    greeter.bot = &bot;
    socket.onClosed = [&](const std::error_code& ec) {
        std::cerr << "connection closed: " << ec.message() << "\n";
        io.stop();
    };
    bot.Connect(argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3], "", argv[4]);
    io.run();
}
