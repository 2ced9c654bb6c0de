/*
 * Relays bot connections to a server on loopback and disturbs the stream towards the bot in a
 * chosen way at a chosen moment. Bytes from the bot pass through as they come, while server bytes
 * are cut into protocol units until the fault begins, so that it starts on a unit boundary.
 * Relayed and injected bytes share one queue, which keeps their order, and a hang-up waits until
 * that queue is empty. There is no locking: the proxy is meant to be used from the thread that
 * runs its io_context.
 */
#include "fault_proxy.h"

#include <array>
#include <deque>
#include <random>
#include <stdexcept>

#include <asio.hpp>

namespace parleybot::e2e {

namespace {

using asio::ip::tcp;

constexpr int kLastHandshakeStep = 132;  // "identify": the bot is logged in once it answers
constexpr std::size_t kRandomBytes = 4096;

// The length of the unit at the front of `bytes`, or 0 while it is incomplete.
std::size_t unitLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    // This byte is a whole unit by itself, without a header or a length.
    if (static_cast<unsigned char>(bytes[0]) == 128) return 1;
    if (bytes.size() < 5) return 0;
    auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])); };
    // Bytes 2 to 4 hold the body length, high byte first, and the five header bytes are not
    // counted in it. A header of 1 0 0 0 8 gives 5 + 8 = 13.
    const std::size_t length = 5 + (b(2) << 16 | b(3) << 8 | b(4));
    return bytes.size() >= length ? length : 0;
}

}  // namespace

// The units followed by `rest` give back the stream unchanged; `rest` is an incomplete unit, or
// empty when the stream ends on a boundary.
StreamCut cutUnits(const std::string& stream) {
    StreamCut cut;
    std::string_view rest = stream;
    while (const std::size_t n = unitLength(rest)) {
        cut.units.emplace_back(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    cut.rest = rest;
    return cut;
}

// Thirteen bytes: a five-byte header announcing 8, then the eight bytes of the body, so unitLength
// takes it as one complete unit.
std::string FaultProxy::burstFrame() { return {1, 0, 0, 0, 8, 0, 99, 0, 1, 2, 3, 4, 5}; }

// One relayed connection: the bot's socket and ours to the server.
struct Link : std::enable_shared_from_this<Link> {
    Link(asio::io_context& io, Fault fault) : client(io), server(io), fault(fault) {}

    tcp::socket client, server;
    Fault fault;
    bool begun = false;        // the fault has begun
    bool stalled = false;      // nothing more goes to the client
    bool silent = false;       // nothing more goes either way (half-open)
    std::string toClient;      // every byte written to the client
    std::string unseen;        // server bytes not yet cut into units (until the fault begins)
    // The front string is the buffer of the write in progress. Appending to a deque leaves its
    // elements in place, so that buffer stays valid while more is queued.
    std::deque<std::string> writes;
    bool closeAfterWrites = false;
    std::array<char, 16384> fromServer{}, fromClient{};

    void start(std::uint16_t serverPort) {
        // Each handler holds a shared pointer, which keeps the link alive while an operation is
        // pending. This needs the link to be owned by a shared_ptr, as accept() makes it.
        auto self = shared_from_this();
        server.async_connect({asio::ip::address_v4::loopback(), serverPort},
                             [self](std::error_code ec) {
                                 if (ec) return self->closeBoth();
                                 self->readServer();
                                 self->readClient();
                             });
    }

    void closeBoth() {
        std::error_code ignored;
        client.close(ignored);
        server.close(ignored);
    }

    // Ends the client's stream gracefully: a FIN after the bytes written, and
    // whatever the bot still sends is read and dropped until it closes. A
    // plain close with unread bytes would reset the connection, and a reset
    // may discard bytes the bot has not read yet.
    void hangUp() {
        std::error_code ignored;
        server.close(ignored);
        client.shutdown(tcp::socket::shutdown_send, ignored);
        silent = true;
    }

    void readClient() {
        auto self = shared_from_this();
        client.async_read_some(asio::buffer(fromClient), [self](std::error_code ec, std::size_t n) {
            if (ec) return self->closeBoth();
            if (!self->silent) {
                // A copy, because the next read refills fromClient while this write may still be
                // under way.
                auto bytes = std::make_shared<std::string>(self->fromClient.data(), n);
                asio::async_write(self->server, asio::buffer(*bytes),
                                  [self, bytes](std::error_code, std::size_t) {});
            }
            self->readClient();
        });
    }

    void readServer() {
        auto self = shared_from_this();
        server.async_read_some(asio::buffer(fromServer), [self](std::error_code ec, std::size_t n) {
            if (ec) {
                // Our own hangUp or closeBoth closed the socket, so the end is already being
                // handled.
                if (!self->server.is_open()) return;
                // The server closed: so does the relay, once the client has its bytes.
                self->closeAfterWrites = true;
                return self->flush();
            }
            self->fromServerChunk(std::string_view(self->fromServer.data(), n));
            self->readServer();
        });
    }

    // Until the fault begins, forwards unit by unit and watches for its moment.
    void fromServerChunk(std::string_view chunk) {
        // The bytes are still read from the server and dropped here, so the server does not block
        // on a full connection.
        if (silent || stalled) return;
        if (begun) return forward(chunk);
        unseen.append(chunk);
        while (!begun) {
            const std::size_t n = unitLength(unseen);
            if (n == 0) break;
            const std::string unit = unseen.substr(0, n);
            unseen.erase(0, n);
            // The unit goes out before the fault is considered, so the bot receives in full the
            // reply that sets it off.
            forward(unit);
            if (beginsFault(unit)) begin();
        }
        // The chunk may hold more than the unit that set off the fault. What follows goes after
        // the injected bytes, or is dropped if the fault stalls the link.
        if (begun && !unseen.empty()) {
            const std::string rest = std::move(unseen);
            unseen.clear();
            if (!silent && !stalled) forward(rest);
        }
    }

    // The login faults start after the server's first unit, the others after the unit that ends
    // the handshake. byteAtATime does not begin at all, since forward() does its work from the
    // first byte.
    bool beginsFault(const std::string& unit) const {
        switch (fault) {
            case Fault::none:
            case Fault::byteAtATime: return false;
            case Fault::closeInHandshake:
            case Fault::garbageInLogin:
            case Fault::hugeInLogin: return true;
            default: return static_cast<unsigned char>(unit[0]) == kLastHandshakeStep;
        }
    }

    void begin() {
        begun = true;
        switch (fault) {
            case Fault::cutInFrame: {
                const std::string frame = FaultProxy::burstFrame();
                // Half of 13 is 6, so the bot gets the header and one of the eight announced body
                // bytes before the stream ends.
                write(frame.substr(0, frame.size() / 2));
                stalled = closeAfterWrites = true;
                break;
            }
            case Fault::announceHugeStall:
                // Announces 16777215 bytes and sends 100, then leaves the connection open, so the
                // bot is left waiting inside a frame.
                write(std::string{1, 0, '\xff', '\xff', '\xff'} + std::string(100, 'x'));
                stalled = true;
                break;
            case Fault::randomAfterLogin: {
                // The fixed seed gives the same noise in each run, so a failure can be repeated.
                std::mt19937 random(7);
                std::string noise(kRandomBytes, '\0');
                for (char& c : noise) c = static_cast<char>(random());
                write(noise);
                break;
            }
            case Fault::burst: {
                std::string frames;
                const std::string frame = FaultProxy::burstFrame();
                frames.reserve(frame.size() * FaultProxy::kBurstFrames);
                for (std::size_t i = 0; i < FaultProxy::kBurstFrames; ++i) frames += frame;
                write(frames);
                break;
            }
            case Fault::closeInHandshake:
            case Fault::closeAfterLogin: stalled = closeAfterWrites = true; break;
            case Fault::garbageInLogin:
                // A direct command of kind 40 (0 40 0 ...): no login step answers with it.
                write(std::string{1, 0, 0, 0, 8, 0, 40, 0} + std::string(5, 'g'));
                stalled = true;
                break;
            case Fault::hugeInLogin:
                write(std::string{1, 0, '\xff', '\xff', '\xff'} + std::string(64 * 1024, 'x'));
                stalled = true;
                break;
            // Both sockets stay open and no end of stream is sent; bytes already queued still
            // reach the bot.
            case Fault::halfOpen: silent = true; break;
            default: break;
        }
        // Hangs up now if nothing is queued; otherwise the completion of the last write does it.
        flush();
    }

    void forward(std::string_view bytes) {
        if (fault == Fault::byteAtATime) {
            // A 13-byte unit becomes 13 writes, though TCP may still join some of them on the way.
            for (char c : bytes) write(std::string(1, c));
        } else {
            write(std::string(bytes));
        }
    }

    void write(std::string bytes) {
        // Recorded when queued, so this can be ahead of what the bot has received.
        toClient += bytes;
        // Looked at before the push: a queue with entries has a write in progress, whose handler
        // goes on to the next. Starting a second one could mix their bytes.
        const bool idle = writes.empty();
        writes.push_back(std::move(bytes));
        if (idle) writeNext();
    }

    void flush() {
        if (writes.empty() && closeAfterWrites) hangUp();
    }

    void writeNext() {
        auto self = shared_from_this();
        asio::async_write(client, asio::buffer(writes.front()), [self](std::error_code ec, std::size_t) {
            if (ec) return self->closeBoth();
            self->writes.pop_front();
            if (!self->writes.empty()) return self->writeNext();
            self->flush();
        });
    }
};

struct FaultProxy::Impl {
    Impl(asio::io_context& io, std::uint16_t serverPort)
        : io(io), acceptor(io, {asio::ip::address_v4::loopback(), 0}), serverPort(serverPort) {}

    asio::io_context& io;
    tcp::acceptor acceptor;
    std::uint16_t serverPort;
    Fault fault = Fault::none;
    std::vector<std::shared_ptr<Link>> links;

    void accept() {
        auto link = std::make_shared<Link>(io, fault);
        acceptor.async_accept(link->client, [this, link](std::error_code ec) {
            // Closing the acceptor ends the pending accept with an error, and the handler returns
            // before it touches the Impl, which may be gone by then.
            if (ec) return;
            link->fault = fault;  // the fault armed when the connection came
            // Links are kept after their connection ends, so the number n used by the accessors
            // stays valid and follows the order of acceptance.
            links.push_back(link);
            link->start(serverPort);
            accept();
        });
    }
};

FaultProxy::FaultProxy(asio::io_context& io, std::uint16_t serverPort)
    : impl_(std::make_unique<Impl>(io, serverPort)) {
    impl_->accept();
}

FaultProxy::~FaultProxy() {
    std::error_code ignored;
    impl_->acceptor.close(ignored);
    // Closing the sockets makes the pending handlers fail, and these then let go of their links.
    for (auto& link : impl_->links) link->closeBoth();
}

std::uint16_t FaultProxy::port() const { return impl_->acceptor.local_endpoint().port(); }
// Affects connections accepted from now on; existing links keep the fault they came with.
void FaultProxy::arm(Fault fault) { impl_->fault = fault; }
std::size_t FaultProxy::connections() const { return impl_->links.size(); }

const std::string& FaultProxy::sentToClient(std::size_t n) const {
    if (n >= impl_->links.size()) throw std::out_of_range("no such proxied connection");
    return impl_->links[n]->toClient;
}

bool FaultProxy::faultBegun(std::size_t n) const {
    // An unknown connection gives false here instead of the exception above, so a test can poll
    // before the bot has connected.
    return n < impl_->links.size() && impl_->links[n]->begun;
}

}  // namespace parleybot::e2e
