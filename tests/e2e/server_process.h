// The parley-server program as a child process of a test: started with its
// arguments (and, where a test needs one, a low open-file limit of its own),
// its ports read from what it prints, its stderr and exit code collected,
// and its CPU time and resident memory read from /proc.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parleybot::e2e {

class ServerProcess {
public:
    // Runs PARLEY_SERVER_PATH with `args`; with `openFiles`, the child's
    // RLIMIT_NOFILE is set to it before the program starts.
    explicit ServerProcess(std::vector<std::string> args,
                           std::optional<rlim_t> openFiles = std::nullopt);
    ~ServerProcess();  // SIGTERM, then SIGKILL if it has not ended in 5 s
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits until it has printed where it listens; false when it ended or
    // the deadline passed first.
    bool waitListening(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::uint16_t chatPort() const { return chatPort_; }
    std::uint16_t webPort() const { return webPort_; }

    // The exit code once it has ended (128 + signal when killed), or nullopt
    // when it still runs at the deadline.
    std::optional<int> exitCode(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // What it has written to stderr, read until it closes it or the deadline.
    std::string errors(std::chrono::milliseconds deadline = std::chrono::seconds(10));

    pid_t pid() const { return pid_; }
    // User and system CPU time so far, in seconds.
    double cpuSeconds() const;
    // Resident memory now, in KiB.
    long residentKiB() const;

private:
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outText_, errText_;
    bool outEof_ = false, errEof_ = false, exited_ = false;
    int status_ = 0;
    std::uint16_t chatPort_ = 0, webPort_ = 0;
};

}  // namespace parleybot::e2e
