/*
 * Checks how title data records are read from JSON, how their content hash reacts to changes, and
 * how server dates are parsed. Each test works on plain records, without a title or a connection.
 * The hash must change with a record's values and return when they do, since it serves to compare
 * contents.
 */
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"

#include <gtest/gtest.h>

namespace kiln::testing {
namespace {

using engine::ClientJsonPlugin;

TEST(TitleDataRecordsTest, DecodeByMemberNameWithEnumsByNameOrNumber) {
    const auto track = ClientJsonPlugin::DeserializeObject<TitleData::TrackData>(
        R"({"RegionId":"usa","TierId":"usa_easy","SceneName":"s1","RaceType":"Daily","QualifyingTime":90000,
            "MedalTimes":[80000,70000,60000],"XPReward":[1,2,3],"Unknown":5})");
    // The JSON also has a member "Unknown" that the record lacks; it is passed over without
    // spoiling the others.
    EXPECT_EQ(track.RegionId, "usa");
    EXPECT_EQ(track.RaceType, RaceType::Daily);
    EXPECT_EQ(track.MedalTimes, (std::vector<std::int32_t>{80000, 70000, 60000}));

    const auto tier = ClientJsonPlugin::DeserializeObject<TitleData::TierData>(R"({"MedalLockType":2})");
    // The same kind of enum member is accepted as a number: 2 gives Gold.
    EXPECT_EQ(tier.MedalLockType, Medal::Gold);

    // Created without the arrays, a track record has three zeros in each.
    const auto bare = ClientJsonPlugin::DeserializeObject<TitleData::TrackData>("{}");
    EXPECT_EQ(bare.MedalTimes, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(bare.XPReward, (std::vector<std::int32_t>{0, 0, 0}));

    const auto schedule = ClientJsonPlugin::DeserializeObject<TitleData::DailyRaceScheduleData>(
        R"({"TrackId":"d1","Category":"ProCup","RankRewards":[1,2],"StartDateUTC":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(schedule.TrackId, "d1");
    EXPECT_EQ(schedule.Category, LimitedSeriesType::ProCup);
    // Regions is absent from the JSON. It stays without a value, which differs from an empty list;
    // an explicit null, as for StatisticsData below, has the same effect.
    EXPECT_FALSE(schedule.Regions.has_value());

    const auto result = ClientJsonPlugin::DeserializeObject<TitleData::TrackStatisticsResult>(
        R"({"TrackId":"t","StatisticsData":null,"TrackSkillGhosts":[{"Id":"p","Time":5,"VerifiedGhost":true}]})");
    EXPECT_FALSE(result.StatisticsData.has_value());
    ASSERT_TRUE(result.TrackSkillGhosts.has_value());
    EXPECT_TRUE((*result.TrackSkillGhosts)[0].VerifiedGhost);
}

TEST(TitleDataRecordsTest, ContentHashFollowsEveryValueAndSkipsEmptyTexts) {
    EXPECT_EQ(TitleData::GhostData().Hash(), 1);  // zeros and empty texts leave the 1
    TitleData::TrackData a;
    TitleData::TrackData b = a;
    // A fresh record already has three medal times, so index 2 exists.
    b.MedalTimes[2] = 60000;
    EXPECT_NE(a.Hash(), b.Hash());
    b.MedalTimes[2] = 0;
    EXPECT_EQ(a.Hash(), b.Hash());
    TitleData::GhostData ghost;
    ghost.Time = 6;
    // Values are combined by exclusive or, starting from 1: 1 ^ 6 is 7. A zero changes nothing.
    EXPECT_EQ(ghost.Hash(), 1 ^ 6);
}

TEST(TitleDataRecordsTest, ServerDatesAreUtcWithOrWithoutAZone) {
    const engine::DateTime zoned = ParseServerDate("2024-03-01T10:00:00Z");
    const engine::DateTime bare = ParseServerDate("2024-03-01T10:00:00");
    EXPECT_EQ(zoned.Kind(), engine::DateTimeKind::Utc);
    EXPECT_EQ(bare.Kind(), engine::DateTimeKind::Utc);
    // Equal ticks show that the text without a zone is read as UTC and not shifted from local
    // time.
    EXPECT_EQ(zoned.Ticks(), bare.Ticks());
    // A text in another format gives MinValue, so callers compare against that.
    EXPECT_EQ(ParseServerDate("1/3/2024"), engine::DateTime::MinValue);
}

}  // namespace
}  // namespace kiln::testing
