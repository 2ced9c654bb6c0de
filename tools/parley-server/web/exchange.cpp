/*
 * Turns a connection's bytes into response bytes. Exchange::feed passes them to the RequestReader,
 * and each whole request goes to the world pages if those are switched on, else to pageFor, whose
 * Page responseOf writes out. Answers pile up in one Reply in request order, and ended_, once set,
 * stops all further reading.
 */
#include "web/exchange.h"

#include <optional>

#include "web/form_fields.h"
#include "web_ui/world_pages.h"

namespace parley::server::web {

namespace {

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return status < 400 ? "OK" : "Error";
    }
}

Page plainPage(int status, const std::string& text) {
    // The text goes into the HTML unescaped, so callers pass fixed phrases, not request data.
    return {status, {}, "<html><head><title>" + text + "</title></head><body>\n<p>" + text +
                            "</p>\n</body></html>"};
}

}  // namespace

Page pageFor(AccountStore& accounts, const std::string& cookieDomain, const HttpRequest& req) {
    if (req.method == "POST") {
        if (req.path == "/mps/loginreq") {
            return loginPage(accounts, formFields(req.body), cookieDomain);
        }
        if (req.path == "/mps/new_validate") return signupPage(accounts, formFields(req.body));
        if (req.path == "/private_profile/change_password_val") {
            return changePasswordPage(accounts, formFields(req.body),
                                      parseCookieHeader(req.cookie));
        }
    }
    return plainPage(404, "Not Found");
}

// The page goes out as plain bytes of known length: the control asks for
// "gzip, deflate" but reads replies as they arrive.
std::string responseOf(const Page& page, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(page.status) + " " + reasonOf(page.status) +
                      "\r\nContent-Type: " + page.contentType + "\r\nContent-Length: " +
                      std::to_string(page.html.size()) + "\r\n";
    for (const auto& [name, value] : page.headers) out += name + ": " + value + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n" + page.html;
}

// The store is held by reference and must outlive the exchange.
Exchange::Exchange(AccountStore& accounts, std::string cookieDomain, HttpLimits limits)
    : accounts_(accounts), cookieDomain_(std::move(cookieDomain)), reader_(limits) {}

Reply Exchange::feed(std::string_view bytes) {
    Reply reply;
    reply.close = ended_;
    if (ended_) return reply;
    using State = RequestReader::State;
    // One call may answer several requests: with one and a half in the bytes, the first is
    // answered, next() reports needMore, and the half stays in the reader for a later feed.
    for (State state = reader_.feed(bytes); state != State::needMore; state = reader_.next()) {
        if (state == State::bad) {
            const int status = reader_.badStatus();
            if (counts_) counts_->count(status);
            // Appended, so answers to earlier requests in the same bytes still go out ahead of the
            // error.
            reply.bytes += responseOf(plainPage(status, reasonOf(status)), true);
            ended_ = true;
            break;
        }
        // Refers into the reader, so it holds only until next() replaces the request at the end of
        // this pass.
        const HttpRequest& req = reader_.request();
        // The stream's head has to be the last bytes of the reply, since event frames follow it;
        // requests pipelined behind it are therefore not answered.
        if (serveWorld_ && web_ui::isEventStream(req)) {
            if (counts_) counts_->count(200);
            reply.bytes += web_ui::eventStreamHead();
            reply.stream = true;
            ended_ = true;
            break;
        }
        // An empty result means the request is not for a world page and falls through to the
        // account forms.
        std::optional<Page> world = serveWorld_ ? web_ui::worldPage(req) : std::nullopt;
        const Page page = world ? std::move(*world) : pageFor(accounts_, cookieDomain_, req);
        if (counts_) counts_->count(page.status);
        reply.bytes += responseOf(page, !req.keepAlive);
        if (!req.keepAlive) {
            ended_ = true;
            break;
        }
    }
    reply.close = ended_;
    return reply;
}

}  // namespace parley::server::web
