// Copying decoded bytes into a reused record field: every length through
// every inline copy width and past it, into fields that were empty, shorter,
// longer or already large.
#include <gtest/gtest.h>

#include <string>

#include "codec/field_copy.h"

namespace {

using parleybot::codec::assignField;

// Distinct bytes, so that a byte copied to the wrong place shows.
std::string pattern(std::size_t n, char first) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 90));
    return s;
}

const std::string kBefore[] = {"", "ab", pattern(15, 'a'), pattern(40, 'a'), pattern(200, 'a')};

TEST(AssignField, GivesExactlyTheBytesWhateverTheFieldHeldBefore) {
    for (const std::string& before : kBefore) {
        for (std::size_t n = 0; n <= 130; ++n) {
            const std::string bytes = pattern(n, '#');
            std::string field = before;
            assignField(field, bytes);
            EXPECT_EQ(field, bytes) << "length " << n << " over " << before.size();
            EXPECT_EQ(field.c_str()[n], '\0') << n;
            if (n > 16) continue;
            std::string shortField = before;
            assignField<16>(shortField, bytes);
            EXPECT_EQ(shortField, bytes) << "short length " << n << " over " << before.size();
        }
    }
}

TEST(AssignField, ReusedFieldKeepsItsMemoryWithinItsCapacity) {
    std::string field = pattern(200, 'a');
    const char* memory = field.data();
    for (std::size_t n : {60u, 0u, 3u, 200u, 17u}) {
        assignField(field, pattern(n, '#'));
        EXPECT_EQ(field.data(), memory) << n;
        EXPECT_EQ(field, pattern(n, '#'));
    }
}

}  // namespace
