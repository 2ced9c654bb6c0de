// Reading the account web server's requests from raw bytes: what is served,
// what is refused with which status, pipelined requests one after another,
// and the form fields of a body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/form_fields.h"
#include "web/http_request.h"

namespace parley::server::web {
namespace {

using State = RequestReader::State;

// The body is exactly the announced five bytes. Cutting two off the end turns the same text into
// the row whose body is not yet whole.
const std::string kLogin = "POST /mps/loginreq HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\na=1&b";

struct ReadCase {
    const char* name;
    std::string bytes;
    State state;
    // Rows give only what their state needs: badStatus counts for bad, the fields after it for
    // ready, and needMore rows leave them all at their defaults.
    int badStatus = 0;          // when bad
    std::string path = {};      // when ready
    std::string body = {};
    bool keepAlive = true;
};

TEST(RequestReader, ReadsOrRefusesEachRequest) {
    // The rows for the two limits show when a refusal must come. The 70000 byte body is refused
    // with 413 though none of it has arrived, and the header of 9000 bytes with 431 though its
    // closing blank line never came. Repeated lengths are accepted only when they agree: 1 and 1
    // read a body of one byte, 1 and 2 are a 400.
    const ReadCase cases[] = {
        {"a form post", kLogin, State::ready, 0, "/mps/loginreq", "a=1&b"},
        {"the query is not the path",
         "POST /mps/new_validate?x=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", State::ready, 0,
         "/mps/new_validate", ""},
        {"header not yet whole", "POST /mps/loginreq HTTP/1.1\r\nContent-Le", State::needMore},
        {"body not yet whole", kLogin.substr(0, kLogin.size() - 2), State::needMore},
        {"HTTP/1.0 closes after the answer",
         "POST /a HTTP/1.0\r\nContent-Length: 0\r\n\r\n", State::ready, 0, "/a", "", false},
        {"Connection: close",
         "POST /a HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", State::ready, 0,
         "/a", "", false},
        {"the same length twice is one length",
         "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", State::ready, 0,
         "/a", "x"},
        {"conflicting lengths",
         "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", State::bad, 400},
        {"a list of conflicting lengths",
         "POST /a HTTP/1.1\r\nContent-Length: 1, 2\r\n\r\nxy", State::bad, 400},
        {"a length beside chunked coding",
         "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0"
         "\r\n\r\n",
         State::bad, 400},
        {"not a request line", "GARBAGE\r\n\r\n", State::bad, 400},
        {"a header without a colon", "POST /a HTTP/1.1\r\nNoColon\r\n\r\n", State::bad, 400},
        {"a body over the limit", "POST /a HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", State::bad,
         413},
        {"a header over the limit",
         "POST /a HTTP/1.1\r\nX: " + std::string(9000, 'x'), State::bad, 431},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RequestReader reader;
        // An ASSERT, because the checks below read results that belong to the expected state. A
        // mismatch ends the whole test, including the rows still to come.
        ASSERT_EQ(reader.feed(c.bytes), c.state);
        if (c.state == State::bad) {
            EXPECT_EQ(reader.badStatus(), c.badStatus);
        }
        if (c.state != State::ready) continue;
        EXPECT_EQ(reader.request().method, "POST");
        EXPECT_EQ(reader.request().path, c.path);
        EXPECT_EQ(reader.request().body, c.body);
        EXPECT_EQ(reader.request().keepAlive, c.keepAlive);
    }
}

TEST(RequestReader, ReadsPipelinedRequestsOneAfterAnotherWhateverTheChunks) {
    std::string stream;
    for (int i = 0; i < 8; ++i) {
        const std::string body = "n=" + std::to_string(i);
        // The number goes into path, cookie and body alike, so a part carried over from a
        // neighbouring request would show up in the comparison at the end.
        stream += "POST /p" + std::to_string(i) + " HTTP/1.1\r\nCookie: c=" + std::to_string(i) +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // With the whole stream in one chunk, a single feed holds all eight requests and next() has to
    // bring out the other seven without new input.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(chunk);
        RequestReader reader;
        std::vector<std::string> seen;
        State state = State::needMore;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            state = reader.feed(std::string_view(stream).substr(at, chunk));
            // One chunk can finish several requests, so the reader is drained before the next
            // feed. Each request is copied into seen first, because next() moves the reader on to
            // the one after it.
            while (state == State::ready) {
                const HttpRequest& r = reader.request();
                seen.push_back(r.path + " " + r.cookie + " " + r.body);
                state = reader.next();
            }
            // After draining, the reader must be waiting again at every chunk boundary; a bad
            // state would end the loop above just as well.
            ASSERT_EQ(state, State::needMore);
        }
        ASSERT_EQ(seen.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(seen[i], "/p" + n + " c=" + n + " n=" + n);
        }
        // The last body ends exactly where the stream does, so a leftover byte would mean that a
        // request was cut short.
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(FormFields, DecodesTheBodyOfAForm) {
    // The rows fix the order of work: the body is split at "&" and "=" before escapes are decoded,
    // so %26 and %3D stay inside the value of p. An empty piece between two "&" gives no field, a
    // name without "=" gets an empty value, and the broken escapes %zz and %4 are kept as written.
    const struct {
        const char* body;
        Fields fields;
    } cases[] = {
        {"a=1&b=x+y%21", {{"a", "1"}, {"b", "x y!"}}},
        {"p=%26%2B%25%3D", {{"p", "&+%="}}},
        {"flag&&e=", {{"flag", ""}, {"e", ""}}},
        {"bad=%zz%4", {{"bad", "%zz%4"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(formFields(c.body), c.fields);
    }
}

}  // namespace
}  // namespace parley::server::web
