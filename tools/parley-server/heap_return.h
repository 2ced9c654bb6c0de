// Gives freed heap memory back to the system after many connections have
// closed. The allocator keeps what 15,000 closed sessions freed in its own
// free lists, so the server would stay at its peak size for good; once the
// number of open connections has fallen to half its peak (of at least
// kMinimumPeak), the heap is trimmed and the peak starts again from there.
// A trim costs a walk over the heap, so it happens at most once per halving.
#pragma once

#include <cstddef>

namespace parley::server {

class HeapReturn {
public:
    static constexpr std::size_t kMinimumPeak = 256;

    // Call with the number of connections open now, after each change.
    void opened(std::size_t open);
    // True when this call trimmed the heap.
    bool closed(std::size_t open);

private:
    std::size_t peak_ = 0;
};

}  // namespace parley::server
