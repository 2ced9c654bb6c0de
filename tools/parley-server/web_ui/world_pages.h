// The live page's requests on the account web server: GET /world (the
// page), its script and style sheet, and GET /world/events, the stream of
// the world's events (Server-Sent Events) the page listens to.
#pragma once

#include <optional>
#include <string>

#include "web/account_pages.h"
#include "web/http_request.h"

namespace parley::server::web_ui {

// The page or file a request asks for under /world; nullopt for any other
// path (the account pages answer those).
std::optional<web::Page> worldPage(const web::HttpRequest& request);
bool isEventStream(const web::HttpRequest& request);
// What opens the event stream: the answer's head, with no length.
std::string eventStreamHead();
// One event of the stream: a JSON text of one line.
std::string eventFrame(const std::string& json);

}  // namespace parley::server::web_ui
