// The room listings the reference server sends, read by the control's own
// listing decoder, over many room entries: the room name it reads from the
// body stays empty and every occupant comes out whole, however many SIDs the
// server has given out (crowd members, rooms, clients come and gone) and for
// the room type whose name sits elsewhere in the body.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "chat/framer.h"
#include "chat/world.h"
#include "inbound/handlers.h"
#include "inbound_test_rig.h"
#include "server_test_support.h"

namespace parley::server::chat {
namespace {

using parleybot::DispatchId;
using parleybot::Entity;

struct ListingCase {
    const char* name;
    bool crowd;
    std::uint16_t roomType;
    int guestsBefore;  // guests that log in and leave before the walker
};

std::ostream& operator<<(std::ostream& os, const ListingCase& c) { return os << c.name; }

class ListingTest : public ::testing::TestWithParam<ListingCase> {
protected:
    ClientId guest(const std::string& name) {
        ClientId id = world.connect();
        world.receive(id, support::keyAnswer());
        world.receive(id, support::guestLogin(name));
        world.receive(id, support::identityFrame({.name = name, .avatar = "GIF89a"}));
        return id;
    }

    // rmgotoURL as the control sends it: its own move, public room 1.
    static std::string gotoRoom(const Sid& me, std::uint16_t counter, const std::string& url) {
        const std::uint16_t next = counter + 1;
        return serverFrame(129, bytes({0, 15, 0}) + u16(counter) + me.bytes() + bytes({0, 0}) +
                                    u16(next) + lp16(url) + bytes({0, 1, 1, 0, 0}));
    }

    // The form-1 listings queued for `id`; drops everything else queued.
    std::vector<std::string> listingsFor(ClientId id) {
        std::vector<std::string> out;
        for (const auto& o : world.outbox) {
            if (o.to != id) continue;
            Framer f;
            f.feed(o.bytes);
            while (auto unit = f.next()) {
                const std::string& u = *unit;
                if (u.size() > 16 && u.compare(5, 3, bytes({0, 15, 0})) == 0 &&
                    u.compare(14, 2, bytes({0, 1})) == 0) {
                    out.push_back(u);
                }
            }
        }
        world.outbox.clear();
        return out;
    }

    static WorldOptions withCrowd(bool crowd) {
        WorldOptions o;
        o.crowd = crowd;
        return o;
    }

    AccountStore accounts;
    World world{accounts, withCrowd(GetParam().crowd)};
};

TEST_P(ListingTest, TheControlReadsAnEmptyRoomNameAndEveryOccupantInEachListing) {
    const ListingCase& c = GetParam();
    for (int i = 0; i < c.guestsBefore; ++i) world.disconnect(guest("passer" + std::to_string(i)));
    const ClientId stayer = guest("stayer");
    const ClientId walker = guest("walker");
    world.outbox.clear();

    std::set<Sid> seen;
    std::uint16_t counter = 0;
    constexpr int kRooms = 150;
    for (int n = 0; n < kRooms; ++n) {
        const std::string url = "http://rooms.test/" + std::to_string(n);
        Room& room = world.room({url, 1, {}});
        room.type = c.roomType;
        Client& me = *world.client(walker);
        // A position whose bytes read as texts: none at byte 8, then one of
        // seven bytes.
        me.x = 0;
        me.y = 7;
        if (n % 10 == 0) {  // now and then with company
            Client& other = *world.client(stayer);
            world.receive(stayer, gotoRoom(other.sid, other.roomCount, url));
        }
        world.receive(walker, gotoRoom(me.sid, counter, url));
        counter = static_cast<std::uint16_t>(me.roomCount);

        const std::vector<Client*> present = world.occupants(room);
        for (const Client* p : present) seen.insert(p->sid);
        const auto listings = listingsFor(walker);
        ASSERT_EQ(listings.size(), 1u) << "room " << n;

        parleybot::testing::InboundRig<> rig;
        parleybot::inbound::roomListingForm1(rig.s, rig.io, listings[0]);
        ASSERT_EQ(rig.events.count(DispatchId::roomChange), 1u) << "room " << n;
        EXPECT_EQ(rig.events.text(DispatchId::roomChange, 3), "") << "room " << n;
        const auto entered = rig.events.of(DispatchId::usrEnterance);
        ASSERT_EQ(entered.size(), present.size()) << "room " << n;
        for (std::size_t i = 0; i < present.size(); ++i) {
            const Entity& e = std::get<Entity>(entered[i]->args[0]);
            EXPECT_EQ(e.name, present[i]->name) << "room " << n;
            const std::string sid = std::to_string(e.sID.SidNo1) + " " +
                                    std::to_string(e.sID.SidNo2) + " " +
                                    std::to_string(e.sID.SidNo3) + " " +
                                    std::to_string(e.sID.SidNo4);
            EXPECT_EQ(sid, present[i]->sid.text())
                << "room " << n;
        }
    }
    // The entries went through a few hundred SIDs, as a server that has run
    // for a while does.
    EXPECT_GE(seen.size(), c.crowd ? 300u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    ManyRooms, ListingTest,
    ::testing::Values(ListingCase{"crowd", true, 0x0800, 0},
                      ListingCase{"crowd_named_after_second_text", true, 0x0881, 0},
                      ListingCase{"alone_named_after_second_text", false, 0x0881, 0},
                      ListingCase{"alone_after_many_guests", false, 0x0800, 300},
                      ListingCase{"crowd_after_many_guests", true, 0x0820, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListedSidPool, GivesFreshSidsWithAZeroMiddleThenTheLongestReleased) {
    ListedSidPool pool;
    const Sid first = pool.take().value();
    EXPECT_EQ(first, Sid::of(1, 0, 0, 0));
    pool.release(first);
    for (int i = 1; i < 65280; ++i) {
        const Sid s = pool.take().value();
        ASSERT_TRUE(ListedSidPool::isListed(s)) << s.text();
        ASSERT_NE(s, first) << "reused before the fresh ones ran out";
    }
    pool.release(Sid::of(2, 0, 1, 0));  // not one of the pool's: ignored
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(pool.take(), std::nullopt) << "every listed SID is in use";
}

}  // namespace
}  // namespace parley::server::chat
