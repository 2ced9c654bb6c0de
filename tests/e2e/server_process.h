// The parley-server program as a child process of a test (child_process.h):
// started with its arguments and, where a test needs one, a low open-file
// limit of its own (through prlimit, which sets it and becomes the program);
// its ports read from what it prints; its CPU time read from /proc.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace parleybot::e2e {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args,
                           std::optional<unsigned> openFiles = std::nullopt);

    // Waits until it has printed where it listens; false when it ended or
    // the deadline passed first.
    bool waitListening(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::uint16_t chatPort() const { return chatPort_; }
    std::uint16_t webPort() const { return webPort_; }

    std::optional<int> exitCode(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        return child_.exitCode(wait);
    }
    std::string errors(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        return child_.errors(wait);
    }

    void interrupt() { child_.interrupt(); }
    void closeStdout() { child_.closeStdout(); }

    // User and system CPU time so far, in seconds.
    double cpuSeconds() const;

private:
    Child child_;
    std::uint16_t chatPort_ = 0, webPort_ = 0;
};

}  // namespace parleybot::e2e
