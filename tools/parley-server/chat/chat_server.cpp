/*
 * Moves bytes between TCP sessions and the World on one thread. A readable socket is read into the
 * shared buffer, cut into units and passed to the World, whose replies collect in its outbox;
 * flush() sorts those into per-session queues, and a later write turn sends them. Sessions still
 * logging in are also held to byte and time limits. Closing goes through end(), which tells the
 * World and flushes again, so code that calls end() or flush() must expect other sessions to have
 * gone when it returns.
 */
#include "chat/chat_server.h"

#include <algorithm>
#include <utility>

#include "chat/framer.h"

namespace parley::server::chat {

namespace {
constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr std::size_t kHeaderBytes = 5;

// The frames in a run of whole frames the world queued: each a header with
// its 24-bit payload length, then the payload.
std::uint64_t frameCount(std::string_view bytes) {
    std::uint64_t frames = 0;
    for (std::size_t at = 0; at + kHeaderBytes <= bytes.size(); ++frames) {
        const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + i])); };
        // The length is in header bytes 2 to 4: values 0, 1, 4 mean a payload of 260, so the next
        // frame starts 265 bytes on.
        at += kHeaderBytes + (b(2) << 16 | b(3) << 8 | b(4));
    }
    return frames;
}
}  // namespace

struct ChatServer::Session {
    Session(asio::ip::tcp::socket sock, ClientId id, std::size_t maxFrame)
        : socket(std::move(sock)), loginTimer(socket.get_executor()), id(id), framer(maxFrame) {}

    // Declared before loginTimer because members are initialised in this order and the timer takes
    // its executor from the socket.
    asio::ip::tcp::socket socket;
    asio::steady_timer loginTimer;
    std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now();
    ClientId id;
    Framer framer;
    std::string queued;             // frames not yet handed to the socket
    std::string writing;            // the frames of the write under way
    // Covers queued and writing: 300 bytes queued behind a write of 500 make 800, and 300 once
    // that write completes.
    std::size_t pending = 0;        // both together
    bool awaitingWrite = false;     // in the server's list for the next write turn
    bool closing = false;           // close once the queue is written
    bool loggedIn = false;          // past the pre-login limits
    bool ended = false;
};

ChatServer::ChatServer(asio::io_context& io, AccountStore& accounts, ChatOptions options)
    : io_(io),
      listener_(io, "chat server", options.acceptPause),
      timer_(io),
      options_(options),
      world_(accounts, options.world),
      preLogin_(options.preLogin),
      writeHoldTimer_(io),
      readBuffer_(kReadBufferBytes) {}

ChatServer::~ChatServer() = default;

void ChatServer::start(const std::string& bindAddress, std::uint16_t port) {
    listener_.open(bindAddress, port);
    listener_.start([this](asio::ip::tcp::socket sock) { open(std::move(sock)); });
    if (options_.world.crowd) scheduleTick();
}

void ChatServer::stop() {
    stopped_ = true;
    listener_.close();
    timer_.cancel();
    writeHoldTimer_.cancel();
    asio::error_code ignored;
    auto sessions = sessions_;
    for (auto& [id, s] : sessions) {
        // Set directly instead of through end(), so the World hears of no departures and nothing
        // is flushed; handlers that complete later see the flag and return.
        s->ended = true;
        s->loginTimer.cancel();
        s->socket.close(ignored);
    }
    sessions_.clear();
}

void ChatServer::open(asio::ip::tcp::socket sock) {
    if (stopped_) return;
    asio::error_code ignored;
    const auto from = sock.remote_endpoint(ignored);
    if (ignored) return;  // gone already
    // Asked before world_.connect(), so a refused connection never takes up a client id.
    if (!preLogin_.roomFor(from.address())) {
        ++counters_.refusedPerAddress;
        sock.close(ignored);
        return;
    }
    ++counters_.accepted;
    sock.set_option(asio::ip::tcp::no_delay(true), ignored);
    sock.non_blocking(true, ignored);
    ClientId id = world_.connect();
    // At least one byte more than a header, so the subtraction below cannot wrap and the payload
    // limit is never zero.
    const std::size_t unitLimit = std::max(options_.preLogin.unitBytes, kHeaderBytes + 1);
    auto s = std::make_shared<Session>(std::move(sock), id,
                                       std::min(world_.options().maxFrame, unitLimit - kHeaderBytes));
    // Has to come before the flush() at the end, which looks sessions up by id and drops frames
    // for an id it cannot find.
    sessions_.emplace(id, s);
    preLogin_.enter(id, from.address());
    heapReturn_.opened(sessions_.size());
    s->loginTimer.expires_after(options_.loginTimeout);
    // The timer is not cancelled at login: it runs out, finds the client ready and does nothing.
    // Its handler holds the session object until then, or until end() cancels it.
    s->loginTimer.async_wait([this, s](const asio::error_code& ec) {
        if (ec || s->ended) return;
        const Client* c = world_.client(s->id);
        if (!c || c->stage != LoginStage::ready) end(s);
    });
    read(s);
    flush();
}

void ChatServer::read(const std::shared_ptr<Session>& s) {
    // Waits without a buffer: an idle connection holds none.
    s->socket.async_wait(asio::socket_base::wait_read, [this, s](const asio::error_code& ec) {
        if (s->ended) return;
        if (ec) {
            end(s);
            return;
        }
        onReadable(s);
    });
}

void ChatServer::onReadable(const std::shared_ptr<Session>& s) {
    asio::error_code ec;
    // Before its login a session holds at most one unit's bytes: the rest
    // waits in the kernel until the units before it are cut.
    std::size_t room = readBuffer_.size();
    if (!s->loggedIn) room = std::min(room, options_.preLogin.unitBytes - s->framer.buffered());
    const std::size_t n = s->socket.read_some(asio::buffer(readBuffer_.data(), room), ec);
    // Readiness may turn out to be false; as the socket is non-blocking this returns at once, and
    // the session goes back to waiting without stalling the thread.
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        read(s);
        return;
    }
    if (ec) {
        end(s);
        return;
    }
    counters_.bytesIn += n;
    s->framer.feed(std::string_view(readBuffer_.data(), n));
    while (auto unit = s->framer.next()) {
        ++counters_.framesIn;
        world_.receive(s->id, *unit);
        if (s->ended) return;
        if (!s->loggedIn) noteLogin(s);  // the units after it may be larger
    }
    if (s->framer.failed()) {
        end(s);
        return;
    }
    if (!accountPreLogin(s)) return;
    flush();
    // Waiting resumes just here or after a would-block, so a session has one read wait at a time;
    // a closing session reads no further input.
    if (!s->ended && !s->closing) read(s);
}

void ChatServer::noteLogin(const std::shared_ptr<Session>& s) {
    const Client* c = world_.client(s->id);
    if (!c || c->stage != LoginStage::ready) return;
    // Stops the caller from coming here again, so a login is timed once.
    s->loggedIn = true;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - s->openedAt;
    counters_.loginSeconds.observe(took.count());
    preLogin_.leave(s->id);
    s->framer.setMaxPayload(world_.options().maxFrame);
}

bool ChatServer::accountPreLogin(const std::shared_ptr<Session>& s) {
    if (s->loggedIn) return true;
    // holds() names the sessions to close, which may include s. end() flushes and can close others
    // on the list, so each id is looked up afresh.
    for (ClientId id : preLogin_.holds(s->id, s->framer.capacity())) {
        const auto it = sessions_.find(id);
        if (it == sessions_.end()) continue;
        ++counters_.closedPreLoginBytes;
        end(it->second);
    }
    return !s->ended;
}

void ChatServer::queueWrite(const std::shared_ptr<Session>& s) {
    // One entry per session in the list is enough, and the completion handler in write() picks up
    // whatever was queued during a write.
    if (s->awaitingWrite || !s->writing.empty()) return;  // a write under way takes it on
    s->awaitingWrite = true;
    awaitingWrite_.push_back(s);
    if (writeTurnPosted_) return;
    writeTurnPosted_ = true;
    // The posted handler can outlive the server; alive_ dies with it, so an expired pointer means
    // this must not be touched.
    const auto turn = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) writeTurn();
    };
    if (options_.writeHold.time.count() == 0) {
        asio::post(io_, turn);
        return;
    }
    writeHoldTimer_.expires_after(options_.writeHold.time);
    writeHoldTimer_.async_wait([turn](const asio::error_code&) { turn(); });
}

void ChatServer::writeTurn() {
    // Cleared before the list is taken, so output queued from now on gets a turn of its own.
    writeTurnPosted_ = false;
    auto sessions = std::exchange(awaitingWrite_, {});
    for (auto& s : sessions) {
        s->awaitingWrite = false;
        // Since it was listed, the session may have ended or been written early by flush().
        if (!s->ended && s->writing.empty() && !s->queued.empty()) write(s);
    }
}

void ChatServer::write(const std::shared_ptr<Session>& s) {
    // asio::buffer refers to the string without copying it, so writing must stay untouched until
    // the handler runs; new output goes to queued meanwhile.
    s->writing.swap(s->queued);
    asio::async_write(s->socket, asio::buffer(s->writing),
                      [this, s](const asio::error_code& ec, std::size_t) {
                          if (s->ended) return;
                          if (ec) {
                              end(s);
                              return;
                          }
                          s->pending -= s->writing.size();
                          counters_.bytesOut += s->writing.size();
                          // Swapping with a temporary frees the memory, which clear() would
                          // normally keep as capacity.
                          std::string().swap(s->writing);  // an idle session holds no bytes
                          if (!s->queued.empty()) {
                              write(s);
                          } else if (s->closing) {
                              end(s);
                          }
                      });
}

void ChatServer::end(std::shared_ptr<Session> s) {
    if (s->ended) return;
    // Set first because the flush() below can come back to this session, and the second call then
    // returns at the top.
    s->ended = true;
    s->loginTimer.cancel();
    asio::error_code ignored;
    s->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    s->socket.close(ignored);
    sessions_.erase(s->id);
    // Reached a second time for a session that had logged in, since noteLogin() has already called
    // it.
    preLogin_.leave(s->id);
    world_.disconnect(s->id);
    // Sends what disconnect() queued for the others; this session is out of the map by now, so
    // frames addressed to it are dropped.
    flush();
    heapReturn_.closed(sessions_.size());
}

void ChatServer::flush() {
    // Handing frames on may end sessions, which queues departures: loop
    // until the world has nothing more to say. The frames wait in their
    // session until the write turn, which runs once the handlers already
    // due have run: everything a session is sent meanwhile goes out in one
    // write, not in one per event.
    while (!world_.outbox.empty() || !world_.toClose.empty()) {
        // Taken out of the World before looping, because end() below calls flush() again and that
        // would change the outbox under the iteration.
        auto out = std::move(world_.outbox);
        world_.outbox.clear();
        for (auto& o : out) {
            auto it = sessions_.find(o.to);
            if (it == sessions_.end()) continue;
            auto s = it->second;
            if (s->closing) continue;
            s->pending += o.bytes.size();
            // A client that reads too slowly is cut off here, before its queue takes the new
            // frames.
            if (s->pending > options_.maxPendingWrite) {
                end(s);
                continue;
            }
            counters_.framesOut += frameCount(o.bytes);
            if (s->queued.empty()) {
                s->queued = std::move(o.bytes);
            } else {
                s->queued += o.bytes;
            }
            queueWrite(s);
            // Held output that has gathered enough goes now; the turn
            // finds it written.
            if (options_.writeHold.time.count() != 0 && s->writing.empty() &&
                s->queued.size() >= options_.writeHold.bytes) {
                write(s);
            }
        }
        auto closes = std::move(world_.toClose);
        world_.toClose.clear();
        for (ClientId id : closes) {
            auto it = sessions_.find(id);
            if (it == sessions_.end()) continue;
            auto s = it->second;
            s->closing = true;
            // Nothing is queued or being written, so no completion handler would come to close it.
            // Otherwise write() ends the session after its last bytes, which include frames queued
            // in this same round.
            if (s->pending == 0) end(s);
        }
    }
}

bool ChatServer::drop(std::string_view name) {
    Client* c = world_.byName(name);
    if (!c) return false;
    auto it = sessions_.find(c->id);
    if (it == sessions_.end()) return false;
    end(it->second);
    return true;
}

void ChatServer::scheduleTick() {
    timer_.expires_after(options_.crowdInterval);
    timer_.async_wait([this](const asio::error_code& ec) {
        // Cancelling gives an error code, but a wait that had already expired when stop() ran
        // arrives without one, hence the second test.
        if (ec || stopped_) return;
        world_.tick();
        flush();
        // Armed again after the work, so the interval runs from the end of one tick and ticks
        // never pile up.
        scheduleTick();
    });
}

}  // namespace parley::server::chat
