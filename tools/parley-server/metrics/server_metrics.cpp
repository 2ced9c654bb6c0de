/*
 * Writes the current numbers of both servers into an exposition, reading them afresh on each call
 * and keeping no state of its own. Gauges are sizes at that moment and may fall, while counters
 * are running totals. The chat half reads the live World and the chat counters without taking a
 * lock, so it has to run on the chat server's thread.
 */
#include "metrics/server_metrics.h"

#include <string>

namespace parley::server::metrics {

void writeChatMetrics(parleybot::metrics::Exposition& out, chat::ChatServer& chat) {
    const chat::ChatCounters& n = chat.counters();
    chat::World& world = chat.world();
    out.gauge("parley_server_connections", "Chat connections open.",
              static_cast<double>(chat.sessions()));
    out.gauge("parley_server_clients", "Real clients logged in.",
              static_cast<double>(world.loggedIn().size()));
    out.gauge("parley_server_rooms", "Rooms with someone in them.",
              static_cast<double>(world.rooms().size()));
    // One help text is shared by both samples, as they belong to one metric and differ only in
    // their label; the frames and bytes below are done the same way.
    const char* logins = "Chat logins, by outcome.";
    out.counter("parley_server_logins_total", logins, world.logins.accepted,
                {{"outcome", "accepted"}});
    out.counter("parley_server_logins_total", logins, world.logins.refused,
                {{"outcome", "refused"}});
    const char* frames = "Chat frames, by direction.";
    out.counter("parley_server_frames_total", frames, n.framesIn, {{"direction", "in"}});
    out.counter("parley_server_frames_total", frames, n.framesOut, {{"direction", "out"}});
    const char* bytes = "Chat bytes, by direction.";
    out.counter("parley_server_bytes_total", bytes, n.bytesIn, {{"direction", "in"}});
    out.counter("parley_server_bytes_total", bytes, n.bytesOut, {{"direction", "out"}});
    out.counter("parley_server_connections_accepted_total", "Chat connections taken on.",
                n.accepted);
    // Refused means turned away on arrival; the closed counter below is for connections that were
    // taken on and then dropped before their login.
    out.counter("parley_server_connections_refused_total",
                "Chat connections closed at once, by reason (per_address: the address holds "
                "its share of connections waiting for their login).",
                n.refusedPerAddress, {{"reason", "per_address"}});
    out.counter("parley_server_connections_closed_total",
                "Chat connections closed before their login, by reason (pre_login_bytes: the "
                "bytes all such connections hold).",
                n.closedPreLoginBytes, {{"reason", "pre_login_bytes"}});
    out.histogram("parley_server_login_seconds",
                  "Seconds from a chat connection's accept to its completed login.",
                  n.loginSeconds);
}

void writeWebMetrics(parleybot::metrics::Exposition& out, const web::StatusCounts& statuses) {
    // Position i ties a status to its count, so both must be read with the same index. Each
    // position gives one sample, whatever its count.
    for (std::size_t i = 0; i < web::StatusCounts::kStatuses.size(); ++i) {
        const int status = web::StatusCounts::kStatuses[i];
        // The entry 0 is no HTTP status and is written as "other"; 404 is written as "404".
        const std::string label = status == 0 ? "other" : std::to_string(status);
        out.counter("parley_server_web_requests_total",
                    "Account web server answers, by status.", statuses.of(i),
                    {{"status", label}});
    }
}

}  // namespace parley::server::metrics
