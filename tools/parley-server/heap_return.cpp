/*
 * Carries the peak from opened to closed, which weighs the current count against it.
 */
#include "heap_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace parley::server {

void HeapReturn::opened(std::size_t open) {
    if (open > peak_) peak_ = open;
}

bool HeapReturn::closed(std::size_t open) {
    // Integer division: from a peak of 301, 150 open trims and 151 does not.
    if (peak_ < kMinimumPeak || open > peak_ / 2) return false;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    peak_ = open;
    return true;
}

}  // namespace parley::server
