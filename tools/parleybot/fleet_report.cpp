// The fleet's closing report and progress line (see fleet_report.h).
#include "fleet_report.h"

#include <cstdio>
#include <map>

namespace parleybot::cli::fleet {

namespace {

constexpr std::size_t kNamesPerReason = 5;

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string mib(std::uint64_t kib) { return fixed(static_cast<double>(kib) / 1024.0, 1) + " MiB"; }

std::string ofCount(std::size_t n, std::size_t of) {
    return std::to_string(n) + " of " + std::to_string(of);
}

// Groups the failures by their exact reason text. The map sorts the reasons, and the bots under
// each keep the order of the list. Seven bots with one reason give a single line with the count 7,
// five names and an ellipsis.
std::string failures(const Plan& plan, const std::vector<Failure>& all) {
    std::map<std::string, std::vector<std::size_t>> byReason;
    for (const Failure& f : all) byReason[f.reason].push_back(f.bot);
    std::string out;
    for (const auto& [reason, bots] : byReason) {
        out.append("  ").append(std::to_string(bots.size())).append(" x ").append(reason).append(":");
        for (std::size_t i = 0; i < bots.size() && i < kNamesPerReason; ++i)
            out.append(" ").append(baseName(plan, bots[i]));
        if (bots.size() > kNamesPerReason) out += " ...";
        out += '\n';
    }
    return out;
}

}  // namespace

bool succeeded(const Plan& plan, const Outcome& o) {
    const bool allIn = o.loggedIn == plan.count && o.inRoom == plan.count && o.failures.empty();
    // Delivered matching expected is not enough: a run in which some bot never talked fails as
    // well. Without talks planned, the talk counts are not looked at.
    const bool talks = !plan.talk || (o.talksSent == plan.count &&
                                      o.talksDelivered == o.talksExpected && o.talksStray == 0);
    return allIn && talks;
}

std::string report(const Plan& plan, const Outcome& o, bool embedded) {
    std::string r;
    r += "fleet: " + std::to_string(plan.count) + " guest bots on " + plan.host + ":" +
         std::to_string(plan.port) + (embedded ? " (the embedded server)" : "") + ", " +
         std::to_string(roomCount(plan)) + " rooms, at most " + std::to_string(plan.inFlight) +
         " logins in flight\n";
    r += "bots logged in: " + ofCount(o.loggedIn, plan.count) + "\n";
    r += "bots in their rooms: " + ofCount(o.inRoom, plan.count) + "\n";
    // With no time for the whole fleet, the time of the last login that did come is given instead.
    r += "seconds to log all in: " +
         (o.secondsToLogIn ? fixed(*o.secondsToLogIn, 2)
                           : "never (the last login after " + fixed(o.secondsLastLogin, 2) + ")") +
         "\n";
    if (o.secondsToRooms) r += "seconds to have all in their rooms: " + fixed(*o.secondsToRooms, 2) + "\n";
    if (plan.talk) {
        r += "talks sent: " + std::to_string(o.talksSent) + "\n";
        r += "talks delivered: " + std::to_string(o.talksDelivered) + " of " +
             std::to_string(o.talksExpected) + " (each talk to every other bot in its room)\n";
        if (o.talksStray) r += "talks heard outside the speaker's room: " + std::to_string(o.talksStray) + "\n";
    }
    // Both figures are unsigned, so a peak below the baseline counts as no growth rather than
    // wrapping round. From 10240 to 61440 KiB with 1000 bots is 51200 / 1000 = 51.2 KiB per bot.
    const std::uint64_t grown = o.peakRssKiB > o.baselineRssKiB ? o.peakRssKiB - o.baselineRssKiB : 0;
    const double perBot = plan.count ? static_cast<double>(grown) / static_cast<double>(plan.count) : 0;
    r += "peak RSS: " + mib(o.peakRssKiB) + ", " + fixed(perBot, 1) + " KiB per bot (" +
         mib(o.baselineRssKiB) + " before the first bot" +
         (embedded ? "; the embedded server included" : "") + ")\n";
    if (o.diagnostics) {
        r += "diagnostics: " + std::to_string(o.diagnostics) + " (the first: " + o.firstDiagnostic + ")\n";
    }
    r += "failed bots: " + std::to_string(o.failures.size()) + "\n";
    r += failures(plan, o.failures);
    return r;
}

std::string progressLine(const Plan& plan, const Progress& now, std::size_t width) {
    const bool talking = now.expected > 0;
    // Failed bots count as done, so the bar can fill up though some never reach a room: 150 in
    // rooms and 50 failed of 200 give 1.0. An empty plan is done at once, which avoids dividing by
    // zero.
    const double done = talking ? static_cast<double>(now.delivered) / static_cast<double>(now.expected)
                      : plan.count ? static_cast<double>(now.inRoom + now.failed) / static_cast<double>(plan.count)
                                   : 1.0;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + string.
    std::string text;
    if (talking) {
        text.append(" talks ").append(std::to_string(now.delivered)).append("/").append(std::to_string(now.expected));
    } else {
        text.append(" ").append(std::to_string(now.loggedIn)).append(" logged in, ");
        text.append(std::to_string(now.inRoom)).append(" in rooms");
    }
    if (now.failed) text += ", " + std::to_string(now.failed) + " failed";
    // The 2 is for the brackets. The test keeps the subtraction from wrapping round when the text
    // nearly fills the line, and falls back to 10 cells. Width 78 with 30 bytes of text leaves 46,
    // capped at 40.
    const std::size_t bar = width > text.size() + 12 ? std::min<std::size_t>(40, width - text.size() - 2) : 10;
    // The cap at 1.0 keeps filled within bar; otherwise bar - filled would wrap round if more
    // talks arrived than expected. A quarter done fills 10 of 40 cells.
    const auto filled = static_cast<std::size_t>(std::min(1.0, done) * static_cast<double>(bar));
    std::string line = "[";
    line.append(filled, '#').append(bar - filled, '.').append("]").append(text);
    // The 10-cell fallback can make the line too long, so its end is cut off.
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace parleybot::cli::fleet
