// The account web server's answers, counted by status for the metrics. The
// web server counts on its own thread and a scrape reads on the chat
// server's: the counts are relaxed atomics, which cost an add each, and a
// scrape may see one answer more in one status than in the total of
// another, which no reader of these counters relies on.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace parley::server::web {

class StatusCounts {
public:
    // The statuses the server answers with, in the order they are written.
    static constexpr std::array<int, 11> kStatuses{200, 400, 403, 404, 405, 409, 413,
                                                   422, 431, 503, 0};  // 0: any other

    void count(int status) {
        std::size_t i = 0;
        while (i + 1 < kStatuses.size() && kStatuses[i] != status) ++i;
        counts_[i].fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t of(std::size_t index) const {
        return counts_[index].load(std::memory_order_relaxed);
    }

private:
    std::array<std::atomic<std::uint64_t>, kStatuses.size()> counts_{};
};

}  // namespace parley::server::web
