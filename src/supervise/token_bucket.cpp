// The pacing bucket. Tokens are a double: whole-second rates and the
// steady clock's nanoseconds give exact sums (8 a second refills one token
// every 125 ms exactly); a tolerance far below one token absorbs the rounding
// of rates such as 3 a second, so a command never waits a tick too long.
#include "supervise/token_bucket.h"

#include <algorithm>
#include <cmath>

namespace parleybot::supervise {

namespace {
constexpr double kTolerance = 1e-9;
}

TokenBucket::TokenBucket(double rate, std::size_t burst)
    : rate_(rate), burst_(static_cast<double>(burst)), tokens_(static_cast<double>(burst)) {}

void TokenBucket::refill(TimePoint now) {
    if (at_ && now > *at_) {
        const std::chrono::duration<double> elapsed = now - *at_;
        tokens_ = std::min(burst_, tokens_ + rate_ * elapsed.count());
    }
    if (!at_ || now > *at_) at_ = now;
}

bool TokenBucket::take() {
    if (tokens_ < 1 - kTolerance) return false;
    tokens_ = std::max(0.0, tokens_ - 1);
    return true;
}

TimePoint TokenBucket::nextToken() const {
    const TimePoint from = at_.value_or(TimePoint{});
    if (tokens_ >= 1 - kTolerance) return from;
    const std::chrono::duration<double> wait((1 - tokens_) / rate_);
    return from + std::chrono::ceil<SupervisorClock::duration>(wait);
}

}  // namespace parleybot::supervise
