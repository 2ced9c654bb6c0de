// The fleet's plan: names, rooms, talks and descriptors (see fleet_plan.h).
#include "fleet_plan.h"

#include <algorithm>
#include <charconv>

namespace parleybot::cli::fleet {

namespace {

constexpr std::string_view kTalkPrefix = "fleet talk ";

std::size_t digits(std::size_t n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

std::size_t roomCount(const Plan& plan) {
    // Rounds up, so 250 bots with no room number given get (250 + 99) / 100 = 3 rooms.
    const std::size_t wanted = plan.rooms ? plan.rooms : (plan.count + kBotsPerRoom - 1) / kBotsPerRoom;
    // Caps the rooms at the bot count but keeps 1 even for an empty plan, so roomOf never divides
    // by zero.
    return std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(plan.count, 1));
}

std::size_t roomOf(const Plan& plan, std::size_t bot) { return bot % roomCount(plan); }

std::string roomUrl(std::size_t room) {
    return "http://rooms.parleychat.example/fleet-" + std::to_string(room + 1) + ".html";
}

std::string baseName(const Plan& plan, std::size_t bot) {
    // The width comes from the highest index, not the count: 100 bots are numbered 00 to 99.
    const std::size_t width = digits(plan.count > 0 ? plan.count - 1 : 0);
    const std::string number = std::to_string(bot);
    return plan.namePrefix + std::string(width > number.size() ? width - number.size() : 0, '0') +
           number;
}

std::size_t descriptorsNeeded(std::size_t count, bool embedded) {
    return count * (embedded ? 2 : 1) + kSpareDescriptors;
}

std::string talkText(std::size_t bot) { return std::string(kTalkPrefix) + std::to_string(bot); }

std::optional<std::size_t> talkFrom(std::string_view text) {
    if (text.substr(0, kTalkPrefix.size()) != kTalkPrefix) return std::nullopt;
    text.remove_prefix(kTalkPrefix.size());
    std::size_t bot = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bot);
    // The number must fill the rest of the text: "7x" is refused because parsing stops early, as
    // are an empty rest and a number too large for size_t.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return bot;
}

std::uint64_t expectedDeliveries(const std::vector<RoomTalks>& rooms) {
    std::uint64_t total = 0;
    for (const RoomTalks& r : rooms) {
        // An empty room is skipped because present - 1 would wrap round to a huge unsigned value.
        // With 3 present and 2 talked, a room adds 2 x 2 = 4.
        if (r.present > 0) total += static_cast<std::uint64_t>(r.talked) * (r.present - 1);
    }
    return total;
}

}  // namespace parleybot::cli::fleet
