// The crash test's writer: opens the store at argv[1], says "open" on
// stdout, then writes to it as fast as it can until it is killed, ticking
// the store (a flush at most once a second). Every change sets the same
// counter in several values, so a reader can tell one committed state from
// a mixture of two.
#include <chrono>
#include <cstdio>
#include <string>

#include "parleybot/store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_writer FILE\n");
        return 2;
    }
    parleybot::Store store(argv[1]);
    auto counter = store.bot().get("counter").value_or(0).get<std::int64_t>();
    std::puts("open");
    std::fflush(stdout);
    for (;;) {
        ++counter;
        const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        store.bot().set("counter", counter);
        store.bot().set("written_at_ms", wallMs);
        store.user("writer").set("counter", counter);
        store.room("room").set("text", std::string(static_cast<std::size_t>(counter % 512), 'x') +
                                           std::to_string(counter));
        store.tick(std::chrono::steady_clock::now());
    }
}
