// The account web server over loopback TCP, as careless and hostile clients
// use it: clients that drip a header byte at a time, one address opening
// many connections, requests the parser refuses, pipelined requests, and a
// second server on a port that is taken.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "parley-server/accounts.h"
#include "parley-server/web/web_server.h"

namespace parley::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A blocking TCP connection from `from` (a loopback address) to 127.0.0.1.
class Client {
public:
    // Binding to `from` before connecting is what makes the server see that address as the peer,
    // so one test process can pose as many hosts. If either step fails, fd_ stays at -1: send()
    // then returns false, and the read methods see nothing arrive.
    Client(const char* from, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        // sin_port stays zero, so the kernel picks a free port and several clients can share one
        // `from` address.
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd_);
            // The descriptor is already closed here; -1 keeps the destructor from closing that
            // number again.
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the server has closed the connection.
    bool send(std::string_view bytes) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test process. A partial write counts as a failure too.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads what arrives until the server closes or `wait` passes; `closed`
    // tells which.
    std::string readUntilClosed(std::chrono::milliseconds wait) {
        // One deadline covers the whole loop, so a server that keeps trickling bytes cannot
        // stretch the wait.
        const auto deadline = Clock::now() + wait;
        std::string got;
        while (!closed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // This must come before poll(), which takes a negative timeout to mean waiting
            // forever.
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed.
            if (n <= 0) {
                closed = true;
            } else {
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got;
    }
    // Has the server closed it? (Reads and drops what has arrived.)
    bool closedByServer() {
        pollfd p{fd_, POLLIN, 0};
        // The zero timeout means this never waits. The loop is needed because the end of the
        // stream shows only after the bytes queued ahead of it are read; an answer dropped here is
        // lost to readUntilClosed().
        while (!closed && ::poll(&p, 1, 0) > 0) {
            char buf[4096];
            if (::recv(fd_, buf, sizeof buf, 0) <= 0) closed = true;
        }
        return closed;
    }
    // Once set it stays set, and both read methods then leave the socket alone.
    bool closed = false;

private:
    int fd_ = -1;
};

// Content-Length is taken from the body, so several results can be joined into one pipelined
// stream. HTTP/1.1 keeps a connection open by default; `close` asks the server to end it after
// this answer, which lets readUntilClosed() return early instead of using up its wait.
std::string formPost(const std::string& path, const std::string& body, bool close = false) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\n" +
           (close ? "Connection: close\r\n" : "") + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The values go in without percent-encoding, so they must not contain characters such as & or +.
// For Bob and builder the body is acctname=Bob&passwd=builder, 27 bytes.
std::string login(const std::string& name, const std::string& password, bool close = false) {
    return formPost("/mps/loginreq", "acctname=" + name + "&passwd=" + password, close);
}

struct Answer {
    int status;
    std::string body;
};

// The answers in a byte stream, each cut by its Content-Length.
std::vector<Answer> answersIn(std::string stream) {
    std::vector<Answer> out;
    for (;;) {
        const auto end = stream.find("\r\n\r\n");
        // Anything that does not begin with a status line, or whose head is incomplete, ends the
        // parse and is dropped. An emptied stream ends it the same way.
        if (stream.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return out;
        const std::string head = stream.substr(0, end);
        const auto at = head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ", and stoul stops at the carriage return after the
        // digits. An answer without the header is taken to have no body.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        // The status code starts at offset 9, just after "HTTP/1.1 ". A body cut off in transit is
        // kept as the shorter text that arrived.
        out.push_back({std::stoi(stream.substr(9, 3)), stream.substr(end + 4, length)});
        stream.erase(0, end + 4 + length);
    }
}

class WebServerE2E : public ::testing::Test {
protected:
    WebServerE2E() {
        accounts.add({"Alice", "wonderland", {}});
        accounts.add({"Bob", "builder", {}});
    }
    void start(WebOptions options) {
        // Port 0 lets the system choose a free port, so tests must read the real one from
        // web->port() after this.
        web = std::make_unique<WebServer>(accounts, "127.0.0.1", 0, ".example.test", options);
        web->start();
    }
    // A whole login from 127.0.0.1 on a connection of its own: served?
    bool loginServed(std::chrono::milliseconds wait = 1s) {
        Client c("127.0.0.1", web->port());
        // The login asks for a close; otherwise a served login would still take the full `wait`.
        if (!c.send(login("Alice", "wonderland", true))) return false;
        const auto answers = answersIn(c.readUntilClosed(wait));
        return answers.size() == 1 && answers[0].status == 200 &&
               answers[0].body.find("Welcome back, Alice.") != std::string::npos;
    }

    // Declared before `web`, so the server is destroyed before the accounts it was built with.
    AccountStore accounts;
    std::unique_ptr<WebServer> web;
};

TEST_F(WebServerE2E, ClientsThatDripAHeaderAreCutOffWhileOthersAreServed) {
    WebOptions options;
    options.requestTimeout = 1500ms;
    start(options);
    // 15 clients, from addresses of their own, each send a byte of a login
    // request every 250 ms: far quicker than any read times out, far slower
    // than a whole request may take.
    const std::string request = login("Alice", "wonderland");
    std::vector<std::unique_ptr<Client>> drippers;
    for (int i = 0; i < 15; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i);
        drippers.push_back(std::make_unique<Client>(from.c_str(), web->port()));
        ASSERT_TRUE(drippers.back()->connected()) << from;
    }
    const auto began = Clock::now();
    int served = 0, asked = 0;
    // At one byte per round of at least 250 ms, about ten bytes are sent in 2.5 s, far from a
    // complete header. The modulo only keeps the index in range.
    for (std::size_t byte = 0; Clock::now() - began < 2500ms; ++byte) {
        for (auto& d : drippers) {
            if (!d->closedByServer()) d->send(request.substr(byte % request.size(), 1));
        }
        // Stopping at 1.2 s leaves a margin before the 1.5 s deadline starts to cut the drippers
        // off.
        if (Clock::now() - began < 1200ms) {  // while every dripper is still on
            ++asked;
            if (loginServed()) ++served;
        }
        std::this_thread::sleep_for(250ms);
    }
    // Without this, zero logins asked and zero served would pass the next check.
    EXPECT_GT(asked, 0);
    EXPECT_EQ(served, asked) << "logins answered while 15 clients dripped";
    for (std::size_t i = 0; i < drippers.size(); ++i) {
        EXPECT_TRUE(drippers[i]->closedByServer())
            << "dripper " << i << " still open after 2.5 s with a 1.5 s request deadline";
    }
}

TEST_F(WebServerE2E, OneAddressHoldsAtMostItsShareOfConnections) {
    WebOptions options;
    options.connectionsPerAddress = 3;
    start(options);
    std::vector<std::unique_ptr<Client>> held;
    // These three send nothing: merely being open has to count towards the share.
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Client>("127.0.0.20", web->port()));
        ASSERT_TRUE(held.back()->connected());
    }
    Client extra("127.0.0.20", web->port());
    // The kernel completes the TCP connection, so the refusal shows only as a 503 that arrives
    // without any request being sent.
    ASSERT_TRUE(extra.connected());
    const auto answers = answersIn(extra.readUntilClosed(2s));
    EXPECT_TRUE(extra.closed);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 503);

    EXPECT_TRUE(loginServed()) << "another address is not held back";
    // A connection given back makes room for one more.
    held.pop_back();
    // The server needs a moment to notice the closed socket before the address has room again.
    std::this_thread::sleep_for(100ms);
    Client again("127.0.0.20", web->port());
    ASSERT_TRUE(again.send(login("Bob", "builder", true)));
    const auto second = answersIn(again.readUntilClosed(2s));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].status, 200);
}

TEST_F(WebServerE2E, RefusedRequestsCloseAndPipelinedOnesAreAnsweredInOrder) {
    start({});  // the default 10 s request deadline: a close below comes from the answer
    std::string eight;
    for (int i = 0; i < 8; ++i) {
        // Even turns log in Alice and odd ones Bob, so an answer out of order shows up. Only the
        // last, i == 7, asks for a close.
        eight += i % 2 ? login("Bob", "builder", i == 7) : login("Alice", "wonderland");
    }
    // Each row goes out in a single send on its own connection. The rows expecting a 400 never ask
    // for a close, so the server has to end those connections by itself.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::pair<int, std::string>> answers;  // status, a text of the body
    } cases[] = {
        {"conflicting lengths",
         "POST /mps/loginreq HTTP/1.1\r\nContent-Length: 27\r\nContent-Length: 20\r\n\r\n"
         "acctname=Alice&passwd=wonderland",
         {{400, "Bad Request"}}},
        {"a malformed request line", "NOT A REQUEST\r\n\r\n", {{400, "Bad Request"}}},
        {"a page after a 400 is not served",
         "BAD\r\n\r\n" + login("Alice", "wonderland"),
         {{400, "Bad Request"}}},
        {"eight pipelined logins",
         eight,
         {{200, "Alice"}, {200, "Bob"}, {200, "Alice"}, {200, "Bob"},
          {200, "Alice"}, {200, "Bob"}, {200, "Alice"}, {200, "Bob"}}},
        {"an unknown page, then a login",
         formPost("/nosuch", "") + login("Bob", "builder", true),
         {{404, "Not Found"}, {200, "Bob"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client("127.0.0.1", web->port());
        ASSERT_TRUE(client.send(c.bytes));
        const auto began = Clock::now();
        const auto answers = answersIn(client.readUntilClosed(3s));
        EXPECT_TRUE(client.closed);
        // Two seconds is below both the 3 s read wait and the 10 s request deadline, so neither
        // can pass for a prompt close.
        EXPECT_LT(Clock::now() - began, 2s) << "closed only by a timeout";
        // This has to be fatal, because the loop below indexes both lists by the same i.
        ASSERT_EQ(answers.size(), c.answers.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, c.answers[i].first) << "answer " << i;
            EXPECT_NE(answers[i].body.find(c.answers[i].second), std::string::npos)
                << "answer " << i << ": " << answers[i].body;
        }
    }
}

TEST_F(WebServerE2E, APortThatIsTakenIsRefusedNamingTheAddressAndPort) {
    start({});
    // Construction stands outside the try block: the error is expected from start().
    WebServer second(accounts, "127.0.0.1", web->port());
    try {
        second.start();
        // This records a failure without throwing, so the check on the first server still runs.
        ADD_FAILURE() << "a second server started on a taken port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(web->port())),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(loginServed()) << "the first server still serves";
}

}  // namespace
}  // namespace parley::server
