// What watches a fleet run from the side (its metrics, its JSON log): told
// when the run starts, of every bot's change of state, and when it ends,
// all on the run's loop thread.
#pragma once

#include <memory>
#include <vector>

#include <asio/io_context.hpp>

#include "fleet_bot.h"

namespace parleybot::cli::fleet {

using Bots = std::vector<std::unique_ptr<FleetBot>>;

class FleetWatch {
public:
    virtual ~FleetWatch() = default;
    // Whether the bots count their events and time their handlers.
    virtual bool metered() const { return false; }
    // The run begins on `io`; `bots` grows as bots start and lives until ended().
    virtual void started(asio::io_context& /*io*/, const Bots& /*bots*/) {}
    virtual void changed(const FleetBot& /*bot*/, BotState /*from*/) {}
    virtual void ended() {}
};

// Several watches as one.
class FleetWatches : public FleetWatch {
public:
    void add(FleetWatch* w) { if (w) all_.push_back(w); }
    bool empty() const { return all_.empty(); }
    bool metered() const override {
        for (auto* w : all_) if (w->metered()) return true;
        return false;
    }
    void started(asio::io_context& io, const Bots& bots) override {
        for (auto* w : all_) w->started(io, bots);
    }
    void changed(const FleetBot& bot, BotState from) override {
        for (auto* w : all_) w->changed(bot, from);
    }
    void ended() override {
        for (auto* w : all_) w->ended();
    }

private:
    std::vector<FleetWatch*> all_;
};

}  // namespace parleybot::cli::fleet
