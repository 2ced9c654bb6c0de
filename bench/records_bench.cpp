// Getuser then BuildUser of a group entity holding 20 users (entities/s),
// after checking once that the rebuilt bytes are the ones decoded.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "fakes.h"
#include "records/entity.h"

namespace {

using parleybot::testing::bytesOf;
using parleybot::testing::lp16;
using parleybot::testing::sid;
using parleybot::testing::u16;

// A group is encoded by hand, decoded into an Entity and encoded again, directly through the
// records functions with no bot or socket involved. One untimed pass first requires that the
// decoder used up its input, kept the original bytes in Fullstring and rebuilt them exactly. The
// timed loop then repeats the trip without checks.
std::string nestedUser(int i) {
    return bytesOf({1, 0}) + sid(10, 0, 1, i) + bytesOf({2}) + u16(100 + i) + u16(200) +
           bytesOf({0}) + lp16("guest" + std::to_string(100 + i)) + u16(i) + u16(1) +
           bytesOf({0, 0, 5}) + lp16("v") + lp16("Nick " + std::to_string(i)) + lp16("Oslo") +
           lp16("") + lp16("pbot/1") + bytesOf({127, 0, 0, 1, 0, 0, 0});
}

// The owner's 10 0 1 5 is the sid of nestedUser(5), so it names a user who is in the group.
std::string groupOfTwenty() {
    std::string g = bytesOf({2, 0}) + sid(40, 41, 42, 43) + bytesOf({0, 0}) + lp16("a table") +
                    u16(3) + u16(2) + bytesOf({0, 0, 1}) + lp16("x") + bytesOf({0, 0, 2}) + lp16("yz") +
                    u16(20) + u16(4) + u16(20);
    for (int i = 0; i < 20; ++i) g += nestedUser(i);
    return g + bytesOf({1, 10, 0, 1, 5});  // one owner
}

void entity_roundtrip(benchmark::State& state) {
    const std::string encoded = groupOfTwenty();
    {
        std::string list = encoded;
        const parleybot::Entity e = parleybot::records::Getuser(list);
        parleybot::bench::require(list.empty() && e.grpkids == 20 && e.Fullstring == encoded &&
                                      parleybot::records::BuildUser(e) == encoded,
                                  "entity_roundtrip", "the group does not rebuild to its bytes");
    }
    for (auto _ : state) {
        // Getuser consumes its argument, so the copy is needed on every pass and its cost is part
        // of the time.
        std::string list = encoded;
        const parleybot::Entity e = parleybot::records::Getuser(list);
        benchmark::DoNotOptimize(parleybot::records::BuildUser(e));
    }
    parleybot::bench::reportRate(state, "entities/s", 1);
    // The group's 1315 bytes count once per pass, though they are both read and written.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(entity_roundtrip);

}  // namespace
