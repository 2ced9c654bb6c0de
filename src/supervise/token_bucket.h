// The pacing bucket: `rate` tokens a second flow in continuously, up to
// `burst`; each command sent takes one. It starts full. Time is whatever the
// driver says it is; the bucket never reads a clock.
#pragma once

#include <cstddef>
#include <optional>

#include "parleybot/supervisor.h"

namespace parleybot::supervise {

class TokenBucket {
public:
    TokenBucket(double rate, std::size_t burst);

    // Adds what flowed in since the last refill (nothing the first time).
    void refill(TimePoint now);
    // Takes one token if one is there.
    bool take();
    // When the next whole token will be there, counted from the last refill.
    TimePoint nextToken() const;
    double tokens() const { return tokens_; }

private:
    double rate_;
    double burst_;
    double tokens_;
    std::optional<TimePoint> at_;
};

}  // namespace parleybot::supervise
