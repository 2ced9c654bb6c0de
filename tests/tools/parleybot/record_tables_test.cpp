// The records' JSON objects hold exactly their table's fields, in its order,
// and an Entity comes back whole from its JSON with every field set.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "parleybot/json_values.h"

using parleybot::cli::json;

namespace {

// Names come in the order forEachField visits the table, which is the order the JSON keys are held
// to.
template <class R>
std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    parleybot::forEachField<R>([&](const auto& f) { names.emplace_back(f.name); });
    return names;
}

// Keys are listed as the object iterates them, so the order checks rest on json keeping insertion
// order; a type that sorts its keys would fail them.
std::vector<std::string> keysOf(const json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

// Every field of an Entity moved off its empty value.
parleybot::Entity filledEntity() {
    parleybot::Entity e;
    // The counter rises with every field, so numeric fields get differing values and two that were
    // swapped on the way back would show up.
    std::int16_t n = 1;
    parleybot::forEachField<parleybot::Entity>([&](const auto& f) {
        auto& value = e.*f.member;
        using T = std::decay_t<decltype(value)>;
        // The byte FF never occurs in valid UTF-8, so each string also checks that raw bytes
        // survive the trip through JSON.
        if constexpr (std::is_same_v<T, std::string>) value = std::string(f.name) + " \xFF";
        else if constexpr (std::is_same_v<T, parleybot::sidNo>) value = {n, 0, 0, 9};
        else value = static_cast<T>(n);
        ++n;
    });
    return e;
}

}  // namespace

// The records are default-constructed, so a field left out of the JSON because it is empty would
// fail here, as would an extra key.
TEST(RecordTables, EachRecordsJsonHasItsTablesFieldsInOrder) {
    EXPECT_EQ(keysOf(parleybot::cli::toJson(parleybot::sidNo{})), tableNames<parleybot::sidNo>());
    EXPECT_EQ(keysOf(parleybot::cli::toJson(parleybot::groupParam{})),
              tableNames<parleybot::groupParam>());
    EXPECT_EQ(keysOf(parleybot::cli::toJson(parleybot::Group{})), tableNames<parleybot::Group>());
    EXPECT_EQ(keysOf(parleybot::cli::toJson(parleybot::Entity{})), tableNames<parleybot::Entity>());
    EXPECT_EQ(keysOf(parleybot::cli::toJson(parleybot::LocatedUser{})),
              tableNames<parleybot::LocatedUser>());
}

TEST(RecordTables, GroupParametersAreAnArrayOfFifty) {
    parleybot::Group g;
    // Index 49 is the last slot; filling it alone shows that the empty ones before it are still
    // written and keep their places.
    g.paramenters[49] = {7, "last"};
    const json j = parleybot::cli::toJson(g);
    ASSERT_EQ(j["paramenters"].size(), 50u);
    EXPECT_EQ(j["paramenters"][49], json::parse(R"({"refNum":7,"value":"last"})"));
}

TEST(RecordTables, AnEntityComesBackWholeFromItsJson) {
    const parleybot::Entity e = filledEntity();
    EXPECT_EQ(parleybot::cli::entityFrom(parleybot::cli::toJson(e), "entity"), e);
}
