#include "fleet_metrics.h"

#include <vector>

namespace parleybot::cli::fleet {

void FleetMetrics::started(asio::io_context& io, const Bots& bots) {
    auto server = std::make_unique<parleybot::detail::MetricsServer>(
        io, [&bots, perBot = perBot_] { return scrape(bots, perBot); }, [] { return true; });
    // When it cannot listen, the run ends without ended(): the server must
    // go now, before the run's loop does.
    server->listen(address_);
    server_ = std::move(server);
}

std::string FleetMetrics::scrape(const Bots& bots, bool perBot) {
    if (!perBot) {
        BotMetrics total;
        for (const auto& bot : bots) total += bot->metrics();
        return metricsText(total);
    }
    std::vector<BotMetrics> each;
    each.reserve(bots.size());
    for (const auto& bot : bots) each.push_back(bot->metrics());
    std::vector<LabelledMetrics> labelled;
    labelled.reserve(bots.size());
    for (std::size_t i = 0; i < bots.size(); ++i) labelled.push_back({bots[i]->baseName(), &each[i]});
    return metricsText(labelled);
}

}  // namespace parleybot::cli::fleet
