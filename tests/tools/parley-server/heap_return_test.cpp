// When the servers give freed heap back: once the open connections have
// fallen to half their peak, and only for a peak worth the walk over the
// heap; then the peak starts again from there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_return.h"

namespace parley::server {
namespace {

struct Step {
    bool open;          // a connection opened (else one closed)
    std::size_t count;  // connections open after it
};

struct TrimCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::size_t> trimsAt;  // counts at which a close trimmed
};

std::vector<Step> rise(std::size_t from, std::size_t to) {
    std::vector<Step> out;
    for (std::size_t n = from + 1; n <= to; ++n) out.push_back({true, n});
    return out;
}
std::vector<Step> fall(std::size_t from, std::size_t to) {
    std::vector<Step> out;
    for (std::size_t n = from; n-- > to;) out.push_back({false, n});
    return out;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HeapReturn, TrimsOncePerHalvingOfABigEnoughPeak) {
    const TrimCase cases[] = {
        {"a small server never trims", rise(0, 255) + fall(255, 0), {}},
        {"each halving of a big enough peak", rise(0, 1000) + fall(1000, 0), {500, 250}},
        {"a new peak before the fall", rise(0, 300) + fall(300, 200) + rise(200, 800) +
                                           fall(800, 390),
         {400}},
        {"a rise after a trim starts from there", rise(0, 512) + fall(512, 256) + rise(256, 400) +
                                                      fall(400, 199),
         {256, 200}},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeapReturn heap;
        std::vector<std::size_t> trims;
        for (const Step& s : c.steps) {
            if (s.open) {
                heap.opened(s.count);
            } else if (heap.closed(s.count)) {
                trims.push_back(s.count);
            }
        }
        EXPECT_EQ(trims, c.trimsAt);
    }
}

}  // namespace
}  // namespace parley::server
