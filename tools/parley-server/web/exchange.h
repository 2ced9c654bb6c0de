// One connection's conversation with the account web server, with no I/O:
// the bytes a client sends go in as they arrive, and out come the bytes to
// send back and whether to close the connection once they are sent. The web
// server (web_server.h) only moves bytes and keeps time; everything a
// request's bytes can decide is decided here, so it can be tested and fuzzed
// without sockets.
//
// - Requests are answered in the order they came, pipelined ones included.
// - A request the reader refuses (conflicting Content-Length headers, a
//   malformed line, a header or body over the limits) is answered with its
//   4xx status and ends the conversation, as does "Connection: close" or
//   HTTP/1.0.
// - Once the conversation has ended, further bytes are dropped unread.
#pragma once

#include <string>
#include <string_view>

#include "accounts.h"
#include "web/account_pages.h"
#include "web/http_request.h"
#include "web/status_counts.h"

namespace parley::server::web {

struct Reply {
    std::string bytes;   // to send, in order (may be empty)
    bool close = false;  // close the connection once `bytes` are sent
    // The bytes end with the head of the world's event stream: the
    // connection carries the stream from now on (`close` is set too: no
    // further request is read from it).
    bool stream = false;
};

class Exchange {
public:
    Exchange(AccountStore& accounts, std::string cookieDomain, HttpLimits limits = {});

    // Reads what the bytes complete and answers it. After a Reply with
    // `close`, every further call returns an empty Reply with `close` set.
    Reply feed(std::string_view bytes);
    // Serves the live page of the world under /world (web_ui/world_pages.h).
    void serveWorld(bool on) { serveWorld_ = on; }
    // Counts every answer's status there (it must outlive the exchange).
    void countInto(StatusCounts* counts) { counts_ = counts; }
    bool ended() const { return ended_; }
    // Bytes of a request not yet whole.
    std::size_t buffered() const { return reader_.buffered(); }

private:
    AccountStore& accounts_;
    std::string cookieDomain_;
    RequestReader reader_;
    StatusCounts* counts_ = nullptr;
    bool serveWorld_ = false;
    bool ended_ = false;
};

// The page for one request: the three form handlers by method and path, 404
// for anything else.
Page pageFor(AccountStore& accounts, const std::string& cookieDomain, const HttpRequest& request);
// The bytes of an answer: status line, headers (with "Connection: close"
// when `close`), the page as plain bytes of known length.
std::string responseOf(const Page& page, bool close);

}  // namespace parley::server::web
