/*
 * Provides what an end-to-end test runs on: a reference server with two known accounts, and bots
 * whose events are recorded while a shared io_context is pumped. Nothing happens on a bot's
 * sockets unless the loop runs, so the login helpers start a connection and then pump until the
 * record shows the result or the deadline passes. The other waits work the same way, as conditions
 * over that record passed to runUntil.
 */
#include "e2e_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <asio.hpp>

namespace parleybot::e2e {

std::string passyOf(const TestAccount& account) {
    return parley::server::AccountStore::passyOf(account.name, account.password);
}

std::unique_ptr<parley::server::ReferenceServer> startServer(
    parley::server::ServerOptions options) {
    // Appended, so accounts the caller put into the options stay.
    options.accounts.push_back({kAlice.name, kAlice.password, {}});
    options.accounts.push_back({kBob.name, kBob.password, {}});
    auto server = std::make_unique<parley::server::ReferenceServer>(std::move(options));
    server->start();
    return server;
}

// Binding to port 0 makes the system choose a port, getsockname reads it back, and closing the
// socket leaves it without a listener.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::unique_ptr<parley::server::ReferenceServer> startServer(bool crowd) {
    parley::server::ServerOptions options;
    options.crowd = crowd;
    return startServer(std::move(options));
}

bool Loop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    // A context that ran out of work stays stopped, and running it would return at once without
    // handling new work.
    io.restart();
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        // Asks once more, so a condition met during the last handler still counts at the deadline.
        if (now >= end) return done();
        // Wakes at least every 10 ms, so a condition that a handler did not
        // change (or a loop without work) still meets its deadline.
        if (io.run_one_for(std::min<std::chrono::steady_clock::duration>(end - now, 10ms)) == 0) {
            // Out of work (it returned at once) or timed out: go on waiting.
            bool quick = std::chrono::steady_clock::now() - now < 1ms;
            io.restart();
            // Without this pause an idle context would make the loop spin at full speed until the
            // deadline.
            if (quick) std::this_thread::sleep_for(1ms);
        }
    }
    return true;
}

void Loop::runFor(std::chrono::milliseconds time) {
    // The condition never holds, so the whole time is spent.
    runUntil([] { return false; }, time);
}

// The callbacks capture this object's address, so a TestBot has to stay where it was built.
TestBot::TestBot(Loop& l, Settings settings)
    : loop(l), socket(l.io), host(l.io), bot(socket, host, &events, std::move(settings)) {
    socket.onClosed = [this](const std::error_code& ec) { closes.push_back(ec); };
    host.onDiagnostic = [this](std::string_view what) { diagnostics.emplace_back(what); };
    host.onMessage = [this](std::string_view text) { messages.emplace_back(text); };
}

bool TestBot::loginAccount(std::uint16_t port, const TestAccount& account) {
    bot.Connect("127.0.0.1", port, account.name, account.password, passyOf(account));
    return waitFor(DispatchId::Connected);
}

bool TestBot::loginGuest(std::uint16_t port, const std::string& name) {
    bot.Connect("127.0.0.1", port, name, "", "", {}, {}, {}, {}, {}, 0, true);
    return waitFor(DispatchId::Connected);
}

bool TestBot::waitFor(DispatchId id, std::size_t count, std::chrono::milliseconds deadline) {
    // Counts from the start of the record, not from this call; to wait for a further event, take
    // the count beforehand and pass it plus one.
    return loop.runUntil([&] { return events.count(id) >= count; }, deadline);
}

bool TestBot::waitForTalk(const std::string& message, std::chrono::milliseconds deadline) {
    return loop.runUntil(
        [&] {
            auto all = talks();
            return std::any_of(all.begin(), all.end(),
                               [&](const Talk& t) { return t.text == message; });
        },
        deadline);
}

std::vector<TestBot::Talk> TestBot::talks() const {
    std::vector<Talk> out;
    for (const EventRecord* e : events.of(DispatchId::actTalking)) {
        auto arg = [&](std::size_t i) {
            return i < e->args.size() ? std::get<std::string>(e->args[i]) : std::string();
        };
        // Arguments the event lacks become empty strings, so a short record still gives a full
        // Talk.
        out.push_back({arg(0), arg(1), arg(2), arg(3)});
    }
    return out;
}

std::vector<std::string> TestBot::entered() const {
    std::vector<std::string> out;
    for (const EventRecord* e : events.of(DispatchId::usrEnterance)) {
        if (!e->args.empty()) out.push_back(std::get<Entity>(e->args[0]).name);
    }
    return out;
}

bool TestBot::sawEnter(const std::string& name) const {
    auto all = entered();
    return std::find(all.begin(), all.end(), name) != all.end();
}

}  // namespace parleybot::e2e
