// The shared generator behind every guest suffix of the process, and the
// one public way to seed it. Unseeded it starts where std::minstd_rand does.
#include "control/guest_suffix.h"

#include <cmath>
#include <mutex>
#include <random>

#include "parleybot/guest_names.h"

namespace parleybot {

namespace {

struct GuestGenerator {
    std::mutex lock;
    std::minstd_rand random;
};

GuestGenerator& generator() {
    static GuestGenerator shared;
    return shared;
}

// A uniform number in [0, 1).
double uniformUnit(std::minstd_rand& random) {
    const double span = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1;
    return static_cast<double>(random() - std::minstd_rand::min()) / span;
}

}  // namespace

void seedGuestNames(std::uint32_t seed) {
    GuestGenerator& g = generator();
    const std::lock_guard<std::mutex> held(g.lock);
    g.random.seed(seed);
}

namespace control {

// COMPAT: 999 values, 1999 never (held by
// Connect.GuestSuffixIsFourDigitsFrom1000To1998).
std::string drawGuestSuffix() {
    GuestGenerator& g = generator();
    double r = 0;
    {
        const std::lock_guard<std::mutex> held(g.lock);
        r = uniformUnit(g.random);
    }
    return "_guest" + std::to_string(1000 + static_cast<int>(std::floor(r * 999)));
}

}  // namespace control

}  // namespace parleybot
