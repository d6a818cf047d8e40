#include <gtest/gtest.h>

#include <string>

#include "engine/text/StringHash.h"

namespace engine {
namespace {

TEST(StringHash, PinnedValues) {
    EXPECT_EQ(StringHash(""), 371857150);
    EXPECT_EQ(StringHash("abc"), 1099313834);
    EXPECT_EQ(StringHash("Track"), -1946902081);
    // Over UTF-16 units: one for é, a surrogate pair for the emoji.
    EXPECT_EQ(StringHash("\xC3\xA9\xF0\x9F\x98\x80"), 923813316);
    // A NUL ends the walk.
    EXPECT_EQ(StringHash(std::string("abc\0def", 7)), StringHash("abc"));
    // A byte that is not UTF-8 counts as U+FFFD.
    EXPECT_EQ(StringHash("a\xFF"), StringHash("a\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace engine
