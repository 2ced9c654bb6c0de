#include "web/http_request.h"

// GCC 12 reports a boost::optional inside Beast's Content-Length check as
// maybe uninitialized once it is inlined here; it is set before every read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace parley::server::web {

namespace http = boost::beast::http;

namespace {
std::string text(boost::beast::string_view v) { return std::string(v.data(), v.size()); }
}  // namespace

struct RequestReader::Parser {
    explicit Parser(const HttpLimits& limits) {
        p.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
        p.body_limit(limits.bodyBytes);
        p.eager(true);  // the body in the same put() as the header, when it is there
    }
    http::request_parser<http::string_body> p;
};

RequestReader::RequestReader(HttpLimits limits)
    : limits_(limits), parser_(std::make_unique<Parser>(limits_)) {}

RequestReader::~RequestReader() = default;

RequestReader::State RequestReader::feed(std::string_view bytes) {
    pending_.append(bytes);
    return state_ == State::needMore ? parse() : state_;
}

RequestReader::State RequestReader::next() {
    if (state_ != State::ready) return state_;
    parser_ = std::make_unique<Parser>(limits_);
    request_ = {};
    state_ = State::needMore;
    return parse();
}

RequestReader::State RequestReader::parse() {
    auto& p = parser_->p;
    while (!pending_.empty() && !p.is_done()) {
        boost::system::error_code ec;
        const std::size_t used = p.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
        pending_.erase(0, used);
        if (ec == http::error::need_more) {
            // A header longer than the limit is refused before it is whole.
            if (!p.is_header_done() && pending_.size() > limits_.headerBytes) {
                ec = http::error::header_limit;
            } else {
                return state_ = State::needMore;
            }
        }
        if (ec) {
            badStatus_ = ec == http::error::header_limit ? 431
                         : ec == http::error::body_limit ? 413
                                                          : 400;
            badReason_ = ec.message();
            return state_ = State::bad;
        }
        if (used == 0) break;
    }
    if (!p.is_done()) return state_ = State::needMore;

    const auto& m = p.get();
    request_.method = text(m.method_string());
    const std::string target = text(m.target());
    request_.path = target.substr(0, target.find('?'));
    request_.cookie = text(m[http::field::cookie]);
    request_.body = m.body();
    request_.keepAlive = m.keep_alive();
    return state_ = State::ready;
}

}  // namespace parley::server::web
