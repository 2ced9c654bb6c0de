// A writer killed with SIGKILL again and again: the file always opens,
// holds one committed state, and lacks at most the last flush interval
// plus a second of what was written.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "parleybot/store.h"
#include "temp_store_file.h"

namespace parleybot {
namespace {

using namespace std::chrono_literals;

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int runsWanted() {
    const char* text = std::getenv("PARLEYBOT_STORE_CRASH_RUNS");
    return text ? std::atoi(text) : 100;
}

// Starts the writer and returns its pid once it says the store is open.
pid_t startWriter(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(PARLEYBOT_STORE_WRITER_PATH, PARLEYBOT_STORE_WRITER_PATH, path.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    pollfd ready{out[0], POLLIN, 0};
    char said[5] = {};
    const bool open = ::poll(&ready, 1, 20'000) == 1 && ::read(out[0], said, 4) == 4;
    ::close(out[0]);
    EXPECT_TRUE(open) << "the writer did not open its store";
    return pid;
}

// Most kills come within the first flush interval, some after a later flush.
std::chrono::milliseconds killDelay(int run) {
    return run % 20 == 19 ? 1300ms : std::chrono::milliseconds(30 + (run * 37) % 250);
}

TEST(StoreCrash, AKilledWriterLeavesACommittedRecentState) {
    testing_support::TempStoreFile file;
    std::int64_t lastCounter = 0;
    const auto maxLoss = std::chrono::duration_cast<std::chrono::milliseconds>(Store::flushInterval + 1s).count();
    for (int run = 0, runs = runsWanted(); run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const pid_t pid = startWriter(file.path);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(killDelay(run));
        const auto killedAt = wallMs();
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed, status " << status;

        Store store(file.path);
        const auto counter = store.bot().get("counter").value_or(0).get<std::int64_t>();
        ASSERT_GT(counter, lastCounter) << "the run's first flush is missing";
        EXPECT_EQ(store.user("writer").get("counter"), counter);
        EXPECT_EQ(store.room("room").get("text"),
                  std::string(static_cast<std::size_t>(counter % 512), 'x') + std::to_string(counter));
        const auto writtenAt = store.bot().get("written_at_ms").value_or(0).get<std::int64_t>();
        EXPECT_LE(killedAt - writtenAt, maxLoss) << "the file lost more than the last flush interval";
        lastCounter = counter;
    }
}

}  // namespace
}  // namespace parleybot
