/*
 * Checks the static helpers of Globals: time conversion, localisation ids and the connection
 * string, which is shared state and so is restored after use.
 */
#include "data/Globals.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kiln {
namespace {

TEST(Globals, LeaderboardTimeToRaceTime) {
    struct Case {
        std::int32_t statistic;
        std::int32_t expected;
    };
    // A statistic stores 2147483647 minus the race time, so faster times give larger values. Zero
    // and below mean no time and give -1.
    for (const Case& c : {Case{2147483647 - 61234, 61234}, Case{0, -1}, Case{-5, -1}, Case{1, 2147483646},
                          Case{2147483647, 0}}) {
        EXPECT_EQ(Globals::LeaderboardTimeToRaceTime(c.statistic), c.expected) << c.statistic;
    }
}

TEST(Globals, StringIdsAreUpperCasedAndCached) {
    EXPECT_EQ(Globals::StringIdForCurrencyId("EC"), "CURRENCY_EC_X");
    EXPECT_EQ(Globals::StringIdForCurrencyId("rm"), "CURRENCY_RM_X");
    EXPECT_EQ(Globals::StringIdForMedal(Medal::Gold), "MEDAL_GOLD");
    EXPECT_EQ(Globals::StringIdForVehicleClassId("rally_a"), "VEHICLE_RALLY_A");

    const std::string& first = Globals::StringIdForMedal(Medal::None);
    const std::string& second = Globals::StringIdForMedal(Medal::None);
    EXPECT_EQ(first, "MEDAL_NONE");
    // Equal addresses show that the second call returns the cached string rather than a new one.
    EXPECT_EQ(&first, &second);
}

TEST(Globals, ConnectionStringMustEndWithSlash) {
    const std::string previous = Globals::ConnectionString();
    EXPECT_THROW(Globals::SetConnectionString("https://ghosts.example"), std::invalid_argument);
    // A rejected value must leave the old one in place.
    EXPECT_EQ(Globals::ConnectionString(), previous);
    Globals::SetConnectionString("https://ghosts.example/");
    EXPECT_EQ(Globals::ConnectionString(), "https://ghosts.example/");
    Globals::SetConnectionString(previous);
}

}  // namespace
}  // namespace kiln
