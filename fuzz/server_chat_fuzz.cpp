// The reference chat server's framer and world on arbitrary bytes from two
// clients. Either client may first log in as a guest (and enter a room), so
// the bytes reach the command table as well as the login exchange. Besides
// the sanitizers, it checks that the server holds no more than its bounds:
// a framer never buffers more than one frame at the limit, and what the
// world queues for one step stays within a fixed multiple of what it read.
//
// Input: one flags byte (bit 0: client A logs in first, bit 1: client B
// does, bit 2: both enter the same room), then steps: a byte whose low bit
// picks the client and whose other bits give the chunk length, then that many
// bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "accounts.h"
#include "chat/framer.h"
#include "chat/world.h"
#include "server_login_frames.h"

namespace {

using namespace parley::server::chat;

constexpr std::size_t kMaxFrame = 1u << 16;

void check(bool holds) {
    if (!holds) std::abort();
}

struct Peer {
    ClientId id = 0;
    Framer framer{kMaxFrame};
    bool closed = false;
};

// Cuts what the peer sent into units and hands them to the world, as a
// session does; drops what the world queued, as a socket would send it.
void deliver(World& world, Peer& peer, std::string_view bytes) {
    if (peer.closed) return;
    peer.framer.feed(bytes);
    while (auto unit = peer.framer.next()) world.receive(peer.id, *unit);
    check(peer.framer.buffered() <= kMaxFrame + 5);
    std::size_t queued = 0;
    for (const auto& out : world.outbox) queued += out.bytes.size();
    // A unit may be answered to every occupant, a room listing included, but
    // never with more than a bounded amount per byte read.
    check(queued <= 64 * 1024 + 64 * bytes.size());
    world.outbox.clear();
    for (ClientId id : world.toClose) {
        if (id == peer.id && !peer.closed) {
            peer.closed = true;
            world.disconnect(id);
        }
    }
    world.toClose.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    parley::server::AccountStore accounts;
    WorldOptions options;
    options.maxFrame = kMaxFrame;
    World world(accounts, options);
    Peer peers[2];
    for (int i = 0; i < 2; ++i) {
        peers[i].id = world.connect();
        if (data[0] & (1 << i)) {
            const std::string name = i == 0 ? "fuzz_a" : "fuzz_b";
            deliver(world, peers[i], support::keyAnswer() + support::guestLogin(name) +
                                         support::identityFrame({.name = name}));
            Client* client = world.client(peers[i].id);
            if ((data[0] & 4) && client && client->stage == LoginStage::ready) {
                world.enterRoom(*client, RoomKey{"http://rooms.fuzz.test/lobby", 1, ""}, 1);
                world.outbox.clear();
            }
        }
    }
    for (std::size_t at = 1; at < size;) {
        Peer& peer = peers[data[at] & 1];
        const std::size_t n = std::min<std::size_t>(data[at] >> 1, size - at - 1);
        deliver(world, peer, std::string_view(reinterpret_cast<const char*>(data + at + 1), n));
        at += 1 + n;
    }
    world.tick();
    for (auto& peer : peers)
        if (!peer.closed) world.disconnect(peer.id);
    return 0;
}
