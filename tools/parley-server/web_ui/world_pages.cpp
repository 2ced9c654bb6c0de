/*
 * Answers requests under /world with a static file or an error page, and supplies the text of the
 * event stream. worldPage returns a page for every path under /world, /world/events included, so a
 * caller has to test isEventStream first for the stream to be opened.
 */
#include "web_ui/world_pages.h"

#include "web_ui/world_files.h"

namespace parley::server::web_ui {

namespace {
// The slash in the prefix keeps a path such as /worldly out.
bool underWorld(const std::string& path) {
    return path == "/world" || path.rfind("/world/", 0) == 0;
}
}  // namespace

std::optional<web::Page> worldPage(const web::HttpRequest& request) {
    if (!underWorld(request.path)) return std::nullopt;
    web::Page page;
    if (request.method != "GET") {
        page.status = 405;
        page.contentType = "text/plain; charset=utf-8";
        page.headers.emplace_back("Allow", "GET");
        return page;
    }
    const File* file = fileAt(request.path == "/world/" ? "/world" : request.path);
    if (!file) {
        page.status = 404;
        page.contentType = "text/plain; charset=utf-8";
        page.html = "Not Found";
        return page;
    }
    page.contentType = std::string(file->contentType);
    page.html = std::string(file->body);
    // The page runs no code from elsewhere, and nothing it shows can add any.
    page.headers.emplace_back("Content-Security-Policy",
                              "default-src 'self'; img-src 'self' data:");
    page.headers.emplace_back("X-Content-Type-Options", "nosniff");
    page.headers.emplace_back("Cache-Control", "no-store");
    return page;
}

bool isEventStream(const web::HttpRequest& request) {
    return request.method == "GET" && request.path == "/world/events";
}

// With no Content-Length, the body runs until the connection closes.
std::string eventStreamHead() {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
           "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n";
}

// The blank line ends the event; a raw newline in the JSON would split it, so the text must be one
// line.
std::string eventFrame(const std::string& json) { return "data: " + json + "\n\n"; }

}  // namespace parley::server::web_ui
