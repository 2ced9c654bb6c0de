// The Asio host: a yield runs the loop's ready handlers once.
#include <iostream>

#include <asio.hpp>

#include "parleybot/asio.h"

namespace parleybot {

AsioHost::AsioHost(asio::io_context& io) : io_(io) {}

void AsioHost::yieldToHost(std::size_t /*times*/) {
    // n back-to-back yields with no work between them would find nothing
    // new after the first; one poll stands for all of them.
    auto now = std::chrono::steady_clock::now();
    if (polls_ > 0 && now - lastPoll_ < minInterval) return;
    lastPoll_ = now;
    if (io_.stopped()) return;
    ++polls_;
    std::size_t ran = io_.poll();
    // A poll of a loop with no outstanding work stops it, which would make
    // the program's next run() return at once: undo that. (A handler that
    // stopped the loop on purpose has run, so `ran` is not 0.)
    if (ran == 0 && io_.stopped()) io_.restart();
}

void AsioHost::showMessage(std::string_view text) {
    if (onMessage) {
        onMessage(text);
    } else {
        std::cerr << "[message] " << text << '\n';
    }
}

void AsioHost::diagnostic(std::string_view what) {
    if (onDiagnostic) {
        onDiagnostic(what);
    } else {
        std::cerr << "[diagnostic] " << what << '\n';
    }
}

}  // namespace parleybot
