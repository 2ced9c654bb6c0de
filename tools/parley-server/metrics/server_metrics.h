// The reference server's metrics, as a scrape writes them: the chat
// server's (read on its thread) and the account web server's answers.
//
//   parley_server_connections          chat connections open (gauge)
//   parley_server_clients              real clients logged in (gauge)
//   parley_server_rooms                rooms with someone in them (gauge)
//   parley_server_logins_total{outcome="accepted"|"refused"}
//   parley_server_frames_total{direction="in"|"out"}
//   parley_server_bytes_total{direction="in"|"out"}
//   parley_server_connections_refused_total{reason="per_address"}
//   parley_server_connections_closed_total{reason="pre_login_bytes"}
//   parley_server_login_seconds        accept to completed login (histogram)
//   parley_server_web_requests_total{status}
#pragma once

#include "chat/chat_server.h"
#include "metrics/exposition.h"
#include "web/status_counts.h"

namespace parley::server::metrics {

void writeChatMetrics(parleybot::metrics::Exposition& out, chat::ChatServer& chat);
void writeWebMetrics(parleybot::metrics::Exposition& out, const web::StatusCounts& statuses);

}  // namespace parley::server::metrics
