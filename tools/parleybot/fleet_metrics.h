// `parleybot fleet --metrics HOST:PORT`: the fleet's bots' numbers served
// on the run's loop (parleybot/bot_metrics.h), summed over every bot, so a
// fleet of 10,000 costs the series of one bot; with perBot each bot's own
// under a bot label (its base name) instead. /healthz answers 200 while the
// run goes on.
#pragma once

#include <memory>
#include <string>

#include "fleet_watch.h"
#include "platform/metrics_server.h"

namespace parleybot::cli::fleet {

class FleetMetrics : public FleetWatch {
public:
    FleetMetrics(std::string address, bool perBot) : address_(std::move(address)), perBot_(perBot) {}
    bool metered() const override { return true; }
    // Listens; throws parleybot::Error when it cannot.
    void started(asio::io_context& io, const Bots& bots) override;
    void ended() override { server_.reset(); }
    std::uint16_t port() const { return server_ ? server_->port() : 0; }

    // The scrape's text for these bots.
    static std::string scrape(const Bots& bots, bool perBot);

private:
    std::string address_;
    bool perBot_;
    std::unique_ptr<parleybot::detail::MetricsServer> server_;
};

}  // namespace parleybot::cli::fleet
