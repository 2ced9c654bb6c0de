// What a fleet asks of its process: as many open files as it may have, and
// how much memory it has used at its peak.
#pragma once

#include <cstdint>

namespace parleybot::cli::fleet {

struct FileLimit {
    std::uint64_t soft = 0;  // what the process may open now
    std::uint64_t hard = 0;  // what it could raise that to
};

// Raises the soft open-file limit to the hard one; returns both afterwards.
FileLimit raiseOpenFileLimit();

// The process's peak resident set so far, in KiB.
std::uint64_t peakRssKiB();

}  // namespace parleybot::cli::fleet
