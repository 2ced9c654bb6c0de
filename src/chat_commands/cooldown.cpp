/*
 * Limits uses through one token bucket per command and key, made on first use and refilled up to
 * `now` before each take.
 */
#include "chat_commands/cooldown.h"

#include <chrono>

namespace parleybot::chat_commands {

std::optional<Duration> Cooldowns::take(const std::string& command, const std::string& key,
                                                   const Cooldown& limit, TimePoint now) {
    // An existing bucket keeps the limit it was made with; `limit` counts only for a new one.
    auto [it, fresh] = buckets_.try_emplace({command, key}, limit.uses / limit.seconds,
                                            static_cast<std::size_t>(limit.uses));
    supervise::TokenBucket& bucket = it->second;
    bucket.refill(now);
    if (bucket.take()) return std::nullopt;
    return std::chrono::ceil<Duration>(bucket.nextToken() - now);
}

}  // namespace parleybot::chat_commands
