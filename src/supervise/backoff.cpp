// The default reconnect strategy: exponential backoff with full jitter. The
// ceiling doubles from `base` with every failure in a row up to `cap`; the
// delay is drawn uniformly between zero and the ceiling, so a crowd of bots
// that lost the same server do not come back in step.
#include <algorithm>
#include <limits>

#include "parleybot/errors.h"
#include "parleybot/supervisor.h"

namespace parleybot {

namespace {

std::mt19937_64 generator(const std::optional<std::uint64_t>& seed) {
    if (seed) return std::mt19937_64(*seed);
    std::random_device device;
    return std::mt19937_64((std::uint64_t{device()} << 32) ^ device());
}

}  // namespace

ExponentialBackoff::ExponentialBackoff(BackoffSettings settings)
    : settings_(settings), random_(generator(settings.seed)) {
    if (settings_.base.count() < 0 || settings_.cap.count() < 0)
        throw InvalidArgument("ExponentialBackoff: base and cap must not be negative");
    if (settings_.maxAttempts < 0)
        throw InvalidArgument("ExponentialBackoff: maxAttempts must not be negative (0: no limit)");
}

Duration ExponentialBackoff::ceiling(int failures) const {
    const Duration cap = settings_.cap;
    Duration c = std::min(settings_.base, cap);
    // Doubling stops at the cap, so nothing overflows however many failures.
    for (int k = 1; k < failures && c < cap && c.count() > 0; ++k) c = c > cap / 2 ? cap : c * 2;
    return c;
}

std::optional<Duration> ExponentialBackoff::delayAfter(int failures) {
    if (settings_.maxAttempts > 0 && failures >= settings_.maxAttempts) return std::nullopt;
    std::uniform_int_distribution<Duration::rep> pick(0, ceiling(failures).count());
    return Duration(pick(random_));
}

}  // namespace parleybot
