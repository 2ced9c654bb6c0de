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
constexpr std::string_view kClosingLine = "!\r\n";
}  // namespace

struct RequestReader::Parser {
    explicit Parser(const HttpLimits& limits) {
        // The limit is ours (RequestReader::headerTooLong): the parser's own
        // count depends on how the bytes arrived, so its bound sits above ours.
        p.header_limit(static_cast<std::uint32_t>(2 * limits.headerBytes + 64));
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
    headerTaken_ = 0;
    closingLineSeen_ = 0;
    state_ = State::needMore;
    return parse();
}

void RequestReader::skipClosingLine() {
    std::size_t dropped = 0;
    while (closingLineSeen_ < kClosingLine.size() && dropped < pending_.size()) {
        if (pending_[dropped] != kClosingLine[closingLineSeen_]) {
            closingLineSeen_ = std::string::npos;
            break;
        }
        ++dropped;
        ++closingLineSeen_;
    }
    pending_.erase(0, dropped);
}

bool RequestReader::headerTooLong() const {
    constexpr std::string_view kHeaderEnd = "\r\n\r\n";
    const std::size_t end = std::string_view(pending_).find(kHeaderEnd);
    const std::size_t length = end == std::string_view::npos ? pending_.size() : end + kHeaderEnd.size();
    return headerTaken_ + length > limits_.headerBytes;
}

RequestReader::State RequestReader::parse() {
    auto& p = parser_->p;
    if (closingLineSeen_ != std::string::npos) skipClosingLine();
    while (!pending_.empty() && !p.is_done()) {
        boost::system::error_code ec;
        // The header's length is judged here, whole or not, so a header over
        // the limit is refused however its bytes arrived.
        if (!p.is_header_done() && headerTooLong()) ec = http::error::header_limit;
        const bool inHeader = !p.is_header_done();
        const std::size_t used = ec ? 0 : p.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
        if (inHeader && !p.is_header_done()) headerTaken_ += used;
        pending_.erase(0, used);
        if (ec == http::error::need_more) return state_ = State::needMore;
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
