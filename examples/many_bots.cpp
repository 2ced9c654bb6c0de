// Many guest bots on one io_context, with the public headers only: each
// logs in, goes to its room from Connected (rooms of 100, bots dealt to them
// in turn), and the program ends when every bot is in its room. It prints
// one line: how many got in, how long it took, and the deepest stack any
// event of any bot was raised at, in bytes below main's frame, which stays
// the same whatever the number of bots: the loop runs the control, never the
// other way round.
//
//   many_bots HOST PORT COUNT [SECONDS]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"

#include <asio/steady_timer.hpp>
using namespace parleybot;

namespace {

constexpr std::size_t kRoomSize = 100;
std::uintptr_t mainFrame = 0;
std::uintptr_t deepest = 0;

void noteDepth() {
    char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    if (mainFrame > at && mainFrame - at > deepest) deepest = mainFrame - at;
}

struct Crowd {
    std::size_t inRooms = 0, failed = 0, count = 0;
    asio::io_context* io = nullptr;
    void done() {
        if (inRooms + failed == count) io->stop();
    }
};

class Bot : public ParleyBotEvents {
public:
    Bot(asio::io_context& io, AsioHost& host, Crowd& crowd, std::size_t index)
        : socket_(io), bot_(socket_, host, this), crowd_(crowd), index_(index) {
        socket_.onClosed = [this](const std::error_code&) {
            if (inRoom_ || failed_) return;
            failed_ = true;
            ++crowd_.failed;
            crowd_.done();
        };
    }
    void start(const std::string& host, std::uint16_t port) {
        ConnectOptions login;
        login.address = host;
        login.port = port;
        login.userName = "crowd";
        login.guest = true;
        bot_.Connect(login);
    }
    void onEvent(const Event& event) override {
        noteDepth();
        ParleyBotEvents::onEvent(event);
    }
    void Connected(Text, Text, Text, Text) override {
        const std::string room = "http://rooms.parleychat.example/crowd" +
                                 std::to_string(index_ % roomCount()) + ".html";
        bot_.rmgotoURL(room, 1, true);
    }
    void roomChange(Text, Text, Text, Text, Text, bool, Text, std::int16_t, Text, Text) override {
        if (inRoom_) return;
        inRoom_ = true;
        ++crowd_.inRooms;
        crowd_.done();
    }

private:
    std::size_t roomCount() const { return (crowd_.count + kRoomSize - 1) / kRoomSize; }

    AsioSocket socket_;
    ParleyBot bot_;
    Crowd& crowd_;
    std::size_t index_;
    bool inRoom_ = false, failed_ = false;
};

// Two descriptors a bot at most (its socket, a resolver's), and some spare.
void raiseOpenFileLimit(std::size_t bots) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(bots) + 64;
    if (limit.rlim_cur < wanted) limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    char frame = 0;
    mainFrame = reinterpret_cast<std::uintptr_t>(&frame);
    if (argc < 4) {
        std::fprintf(stderr, "usage: many_bots HOST PORT COUNT [SECONDS]\n");
        return 2;
    }
    const std::string host = argv[1];
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    const auto count = static_cast<std::size_t>(std::stoul(argv[3]));
    const int seconds = argc > 4 ? std::stoi(argv[4]) : 60;
    raiseOpenFileLimit(count);

    asio::io_context io;
    AsioHost shared(io);
    Crowd crowd;
    crowd.count = count;
    crowd.io = &io;
    std::vector<std::unique_ptr<Bot>> bots;
    bots.reserve(count);
    for (std::size_t i = 0; i < count; ++i) bots.push_back(std::make_unique<Bot>(io, shared, crowd, i));

    const auto began = std::chrono::steady_clock::now();
    for (auto& bot : bots) bot->start(host, port);
    asio::steady_timer giveUp(io, std::chrono::seconds(seconds));
    giveUp.async_wait([&](const std::error_code& ec) {
        if (!ec) io.stop();
    });
    io.run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf("bots %zu in_rooms %zu failed %zu seconds %.3f deepest_stack_bytes %zu\n", count,
                crowd.inRooms, crowd.failed, took.count(), static_cast<std::size_t>(deepest));
    return crowd.inRooms == count ? 0 : 1;
}
