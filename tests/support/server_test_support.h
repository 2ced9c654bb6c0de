// What the reference chat server's unit tests share: the frames a client
// sends to log in, a fixture that drives a World of its own frame by frame,
// and a copy of the control's inbound catalogue, so that every frame the
// server queues can be checked against the tests its recipient would run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/world.h"
#include "server_login_frames.h"

namespace parley::server::chat::support {

// --- the control's inbound catalogue -----------------------------------------

// The catalogue tests a recipient with SID `me` would run for a frame
// (positions from 1 at the first header byte). The talk test (5) compares the
// recipient's room counter; without one it is left out.
inline std::vector<int> catalogueTests(std::string_view f, const Sid& me,
                                       std::optional<std::uint16_t> roomCounter) {
    auto at = [&](std::size_t p, std::string_view v) {
        return p - 1 + v.size() <= f.size() && f.substr(p - 1, v.size()) == v;
    };
    auto b = [](std::initializer_list<int> v) { return bytes(v); };
    std::string m = me.bytes();
    bool talkCounter = roomCounter && f.size() >= 10 && u16(*roomCounter) == f.substr(8, 2);
    bool rows[19] = {
        at(6, b({0, 15})) && at(15, b({0, 3})),
        at(6, b({0, 15})) && at(15, b({0, 1})),
        at(6, b({0, 15})) && at(15, b({0, 10, 0})) && f.size() >= 4 && f.substr(f.size() - 4) == m,
        at(6, b({0, 15, 0, 0})) && at(15, b({0, 6})),
        at(6, b({0, 15, 0})) && talkCounter && at(15, b({0, 17})),
        at(6, b({0, 5, 0})) && f.size() >= 14 && f.substr(12, 2) != b({0, 0}),
        at(6, b({0, 5, 0})) && at(13, b({0, 0, 0, 0, 0, 2, 2, 0})),
        at(6, b({0, 29, 0})) && at(14, b({0, 0, 1, 0})),
        at(6, b({0, 10, 0})) && at(9, m) && at(13, b({0, 0, 0, 1})),
        at(6, b({0, 21, 0})),
        at(6, b({0, 15, 0})) && at(15, b({0, 4})),
        at(6, b({0, 15, 0})) && at(15, b({0, 5})),
        at(6, b({0, 15, 0, 0})) && at(15, b({0, 23})),
        at(6, b({0, 15, 0})) && at(15, b({0, 10})),
        at(6, b({0, 15, 0})) && at(15, b({0, 21})),
        at(6, b({0, 19, 0})),
        at(6, b({0, 7, 0}) + m),
        at(6, b({0, 29, 0}) + m + b({0, 0, 2, 154, 0, 111})),
        at(6, b({0, 29, 0}) + m + b({0, 0, 2, 154, 0, 117})),
    };
    std::vector<int> passed;
    for (int i = 0; i < 19; ++i) {
        if (rows[i]) passed.push_back(i + 1);
    }
    return passed;
}

// --- a World driven frame by frame ------------------------------------------

class WorldFixture : public ::testing::Test {
protected:
    AccountStore accounts;
    World w{accounts};

    // A guest through the whole login; what the server sent on the way,
    // to it and to others, is still queued.
    Client& loginGuest(const IdentityTexts& id) {
        ClientId cid = w.connect();
        w.receive(cid, keyAnswer());
        w.receive(cid, guestLogin(id.name));
        w.receive(cid, identityFrame(id));
        Client* c = w.client(cid);
        EXPECT_TRUE(c && c->stage == LoginStage::ready);
        return *c;
    }

    // rmgotoURL from the client's room counter, to a public room.
    void goToRoom(Client& c, const std::string& address, std::uint8_t number) {
        send(c, inRoomEvent(c.roomCount, c.sid, 0,
                            u16(c.roomCount + 1u) + lp16(address) + bytes({0, 1, number, 0, 0})));
        ASSERT_NE(w.roomOf(c), nullptr);
    }

    void send(Client& from, std::string_view payload) {
        w.receive(from.id, serverFrame(129, payload));
    }

    // The frames queued for a client, taken out of the outbox.
    std::vector<std::string> framesTo(const Client& c) {
        std::vector<std::string> frames;
        for (auto it = w.outbox.begin(); it != w.outbox.end();) {
            if (it->to != c.id) {
                ++it;
                continue;
            }
            std::string_view all = it->bytes;
            while (all.size() >= 5) {
                std::size_t n = 5 + (static_cast<std::uint8_t>(all[2]) << 16 |
                                     static_cast<std::uint8_t>(all[3]) << 8 |
                                     static_cast<std::uint8_t>(all[4]));
                frames.emplace_back(all.substr(0, n));
                all.remove_prefix(std::min(n, all.size()));
            }
            it = w.outbox.erase(it);
        }
        return frames;
    }

    // Every cut of a command, then the whole command with each byte from
    // `hostileFrom` on set to 255 (every length field at its largest).
    void sendEveryCutAndHostileLengths(Client& from, const std::string& command,
                                       std::size_t hostileFrom) {
        for (std::size_t n = 0; n <= command.size(); ++n) send(from, command.substr(0, n));
        std::string big = command;
        for (std::size_t i = hostileFrom; i < big.size(); ++i) big[i] = static_cast<char>(0xFF);
        send(from, big);
    }
};

}  // namespace parley::server::chat::support
