// Cooldowns: a command may be used `uses` times per `seconds`, counted per
// user or per room, on the pacing bucket's type (and never on the pacing
// bucket itself: a command's limit says nothing about what the bot may send).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "parleybot/chat_commands/router.h"
#include "parleybot/supervisor.h"
#include "supervise/token_bucket.h"

namespace parleybot::chat_commands {

class Cooldowns {
public:
    /// Takes one use for `key` of the command `command`; when none is left,
    /// how long until the next one.
    std::optional<Duration> take(const std::string& command, const std::string& key,
                                            const Cooldown& limit, TimePoint now);

private:
    std::map<std::pair<std::string, std::string>, supervise::TokenBucket> buckets_;
};

}  // namespace parleybot::chat_commands
