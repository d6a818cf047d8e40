/*
 * Checks the rules that turn a track time into a skill rating, a medal, experience points or a
 * ranked place, and those for levels and league ratings. Most tests build a track with MakeTrack,
 * then give it a percentile table and after that its ghosts, because ghosts and legend are judged
 * against the table. Lower times are better, and a time of 0 or less stands for no time. Most
 * rules are checked on both sides of their limits.
 */
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kiln {
namespace {

using Track = TitleData::Track;

// 500, 510, 520, ...: each percentile 10 ms slower than the one before.
TitleData::StatisticData SteppedPercentiles() {
    TitleData::StatisticData data;
    data.Name = "usa_easy_01";
    data.Size = 1000;
    data.Version = 3;
    data.Percentiles.emplace();
    // Entry i is the slowest time that still rates 100 - i: entry 0 is 500 and rates 100, entry 99
    // is 1490 and rates 1.
    for (int i = 0; i < 100; ++i) {
        data.Percentiles->push_back(500 + 10 * i);
    }
    return data;
}

// Rating and rank are separate: the rating is compared with the percentile table, the rank is the
// place on the board. Both are plain integers side by side, so mind their order.
TitleData::GhostData Ghost(std::string id, std::int32_t time, std::int32_t rating, std::int32_t rank) {
    TitleData::GhostData ghost;
    ghost.Id = std::move(id);
    ghost.Name = ghost.Id + "-name";
    ghost.Time = time;
    ghost.Rating = rating;
    ghost.Rank = rank;
    return ghost;
}

Track MakeTrack(RaceType raceType = RaceType::Campaign) {
    TitleData::TrackData record;
    record.RaceType = raceType;
    record.QualifyingTime = 900;
    // Limits and rewards run in parallel as bronze, silver, gold: 600 is the gold limit and pays
    // 30.
    record.MedalTimes = {800, 700, 600};
    record.XPReward = {10, 20, 30};
    Track track;
    track.SetData(record, "usa_easy_01", 0, 0, 0);
    return track;
}

// The server clock, set by each test.
class ServerClock : public ::testing::Test {
protected:
    ServerClock() {
        // The lambda reads the member at each call, so a test moves the time by assigning to it.
        // The destructor clears the clock before the member it reads is gone.
        TitleData::SetServerClock([this] { return mNow; });
    }
    ~ServerClock() override { TitleData::SetServerClock(nullptr); }

    engine::DateTime mNow = engine::DateTime(2024, 5, 1, 0, 0, 0, engine::DateTimeKind::Utc);
};

using TrackSkillRating = ServerClock;

TEST_F(TrackSkillRating, PercentileTable) {
    Track track = MakeTrack();
    const TitleData::StatisticData stats = SteppedPercentiles();
    track.SetStatisticData(&stats);
    track.SetGhostData("bench", nullptr);
    struct Case {
        std::int32_t time;
        std::int32_t rating;
    };
    // The first entry not below the time decides. 501 is slower than entry 0 and fits entry 1
    // (510), giving 99; 511 fits entry 2 and gives 98. 1491 is beyond the last entry and gives 0,
    // while a missing time gives -1, so the two can be told apart.
    for (const Case& c : {Case{500, 100}, Case{1, 100}, Case{501, 99}, Case{510, 99}, Case{511, 98},
                          Case{1490, 1}, Case{1491, 0}, Case{0, -1}, Case{-1, -1}}) {
        EXPECT_EQ(track.CalculateTrackSkillRating("me", c.time), c.rating) << c.time;
    }
    EXPECT_EQ(track.StatisticName(), "usa_easy_01");
    EXPECT_EQ(track.StatisticVersion(), 3);
    EXPECT_EQ(track.StatisticPlayerCount(), 1000);
    // The track noted the clock when it received its statistics; one minute later the difference
    // is 60 s.
    mNow = engine::DateTime(2024, 5, 1, 0, 1, 0, engine::DateTimeKind::Utc);
    EXPECT_EQ(track.TimeSinceStatisticDataSync(), engine::TimeSpan::FromSeconds(60));
}

TEST_F(TrackSkillRating, WrongTableLengthWarnsAndRatesZero) {
    Track track = MakeTrack();
    TitleData::StatisticData stats = SteppedPercentiles();
    // Leaves 99 entries. With the full table 505 would rate 99, but a table of another length is
    // not used at all.
    stats.Percentiles->pop_back();
    track.SetStatisticData(&stats);
    engine::LogCapture log;
    EXPECT_EQ(track.CalculateTrackSkillRating("me", 505), 0);
    EXPECT_EQ(track.CalculateTrackSkillRating("me", 0), -1);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "TrackSkillRatings data in improper format."));
    // The call with time 0 is answered with -1 before the table is looked at, so it adds no second
    // warning.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
}

TEST_F(TrackSkillRating, LegendTieRatesNinetyNineForOthers) {
    Track track = MakeTrack();
    const TitleData::StatisticData stats = SteppedPercentiles();
    track.SetStatisticData(&stats);
    // The legend is the ghost rated 0 and is listed second to show the sorting. The other has
    // rating 2 and time 520, which is exactly entry 2, so it is a rating ghost with a skill rating
    // of 98.
    const std::vector<TitleData::GhostData> ghosts = {Ghost("other", 520, 2, 1), Ghost("legend", 500, 0, 0)};
    track.SetGhostData("bench", &ghosts);

    EXPECT_EQ(track.LegendId(), "legend");
    EXPECT_EQ(track.LegendTime(), 500);
    EXPECT_FALSE(track.LegendIsFallback());
    // Matching the legend's time is not enough for 100 unless the player is the legend; 499 beats
    // it and earns the full rating.
    EXPECT_EQ(track.CalculateTrackSkillRating("me", 500), 99);
    EXPECT_EQ(track.CalculateTrackSkillRating("legend", 500), 100);
    EXPECT_EQ(track.CalculateTrackSkillRating("me", 499), 100);
    // Sorted by rating; rating ghosts sit exactly on their percentile.
    ASSERT_EQ(track.TrackSkillGhosts().size(), 2u);
    EXPECT_EQ(track.TrackSkillGhosts()[0]->Id(), "legend");
    EXPECT_TRUE(track.TrackSkillGhosts()[0]->IsRatingGhost());
    EXPECT_TRUE(track.TrackSkillGhosts()[1]->IsRatingGhost());
    EXPECT_EQ(track.TrackSkillGhosts()[1]->TrackSkillRating(), 98);
    EXPECT_EQ(track.TrackSkillGhosts()[1]->TrackId(), "usa_easy_01");
}

TEST_F(TrackSkillRating, BenchmarkLegendIsFallbackAndKeepsNoTie) {
    Track track = MakeTrack();
    const TitleData::StatisticData stats = SteppedPercentiles();
    track.SetStatisticData(&stats);
    // This ghost is rated 0 but carries the benchmark's id, so it counts as a fallback, and a
    // player who equals its time gets 100.
    const std::vector<TitleData::GhostData> ghosts = {Ghost("bench", 500, 0, 0)};
    track.SetGhostData("bench", &ghosts);
    EXPECT_TRUE(track.LegendIsFallback());
    EXPECT_EQ(track.CalculateTrackSkillRating("me", 500), 100);
}

TEST(TrackLegend, FallbackWithoutRatingZeroGhost) {
    Track track = MakeTrack();
    const TitleData::StatisticData stats = SteppedPercentiles();
    track.SetStatisticData(&stats);
    // No ghost is rated 0, so the benchmark takes the legend's place with the table's first time,
    // 500.
    const std::vector<TitleData::GhostData> ghosts = {Ghost("a", 530, 3, 0)};
    track.SetGhostData("bench", &ghosts);
    EXPECT_EQ(track.LegendId(), "bench");
    EXPECT_EQ(track.LegendName(), "Pitmoor");
    EXPECT_EQ(track.LegendTime(), 500);
    EXPECT_TRUE(track.LegendIsFallback());

    TitleData::StatisticData empty;
    // A table that is present but empty has no first time to offer, so the gold limit is used.
    empty.Percentiles.emplace();
    track.SetStatisticData(&empty);
    track.SetGhostData("bench", nullptr);
    EXPECT_EQ(track.LegendTime(), 600);  // MedalTimes[Gold]
    ASSERT_EQ(track.TrackSkillGhosts().size(), 1u);  // no list keeps the ghosts

    // An empty list replaces the ghosts, whereas a null pointer leaves the earlier ones in place.
    const std::vector<TitleData::GhostData> none;
    track.SetGhostData("bench", &none);
    EXPECT_TRUE(track.TrackSkillGhosts().empty());
}

TEST(TrackMedals, InclusiveLimits) {
    const Track track = MakeTrack();
    struct Case {
        std::int32_t time;
        Medal medal;
    };
    // A time gets the best medal whose limit it meets: 600 meets all three and gives gold, 601
    // misses gold by one and gives silver.
    for (const Case& c : {Case{1, Medal::Gold}, Case{600, Medal::Gold}, Case{601, Medal::Silver},
                          Case{700, Medal::Silver}, Case{800, Medal::Bronze}, Case{801, Medal::None},
                          Case{0, Medal::None}, Case{-3, Medal::None}}) {
        EXPECT_EQ(track.MedalForTime(c.time), c.medal) << c.time;
    }
    // A short array from the server is read only as far as it goes.
    EXPECT_EQ(Track::MedalForTime({800}, 500), Medal::Bronze);
    EXPECT_EQ(Track::MedalForTime({}, 500), Medal::None);
}

TEST(TrackExperience, PointsForTimeAndMedals) {
    const Track campaign = MakeTrack(RaceType::Campaign);
    const Track daily = MakeTrack(RaceType::Daily);
    struct Case {
        std::int32_t time;
        std::int32_t base;
        std::int32_t withMedals;
    };
    // Times of 0 or less earn nothing (not the whole qualifying time).
    for (const Case& c : {Case{700, 20, 50}, Case{600, 30, 90}, Case{900, 0, 0}, Case{950, -5, -5},
                          Case{0, 0, 0}, Case{-1, 0, 0}}) {
        EXPECT_EQ(campaign.PointsForTrackTime(c.time, 0.1f), c.base) << c.time;
        EXPECT_EQ(campaign.PointsForTrackTimeMedals(c.time, 0.1f), c.withMedals) << c.time;
        // The same times on a daily track earn nothing, medals included.
        EXPECT_EQ(daily.PointsForTrackTime(c.time, 0.1f), 0) << c.time;
        EXPECT_EQ(daily.PointsForTrackTimeMedals(c.time, 0.1f), 0) << c.time;
    }
}

TEST(TrackExperience, NoTimeCountsAsTheQualifyingTimeForTheBonuses) {
    TitleData::TrackData record;
    record.RaceType = RaceType::Campaign;
    record.QualifyingTime = 900;
    // Bronze and silver lie at or above the qualifying time. A negative time is treated as 900,
    // meets both and earns 10 + 20, while gold at 600 stays out of reach.
    record.MedalTimes = {950, 900, 600};
    record.XPReward = {10, 20, 30};
    Track track;
    track.SetData(record, "usa_easy_01", 0, 0, 0);
    // Base 0 (the qualifying time); the limits at or above 900 pay.
    EXPECT_EQ(track.PointsForTrackTimeMedals(-1, 0.1f), 30);
    EXPECT_EQ(track.PointsForTrackTimeMedals(-500, 0.1f), 30);
    // Exactly 0 is not replaced by the qualifying time, so it earns no bonus.
    EXPECT_EQ(track.PointsForTrackTimeMedals(0, 0.1f), 0);
}

TEST(TrackExperience, SinglePrecisionProduct) {
    // 899 x 0.1f is 89.9000015 in single precision: floor gives 89.
    const Track track = MakeTrack();
    EXPECT_EQ(track.PointsForTrackTime(1, 0.1f), 89);
    // The expected value is computed in float as well, so both sides round alike.
    EXPECT_EQ(track.PointsForTrackTime(1, 0.3f), static_cast<std::int32_t>(std::floor(899.0f * 0.3f)));
}

TEST(RankedGhosts, GetRankedGhostAndIsPlayerRanked) {
    Track track = MakeTrack();
    const TitleData::StatisticData stats = SteppedPercentiles();
    track.SetStatisticData(&stats);
    // rank 0: rating 0 (legend); rank 1: rating 5; rank 2: rating 10 (not a top-10 place).
    const std::vector<TitleData::GhostData> ghosts = {Ghost("l", 500, 0, 0), Ghost("p", 550, 5, 1),
                                                      Ghost("q", 600, 10, 2)};
    track.SetGhostData("bench", &ghosts);
    ASSERT_NE(track.GetRankedGhost(1), nullptr);
    EXPECT_EQ(track.GetRankedGhost(1)->Id(), "p");
    // A ghost with rank 2 exists, but its rating of 10 keeps it from being returned; a null result
    // does not mean that the rank is unknown.
    EXPECT_EQ(track.GetRankedGhost(2), nullptr);
    EXPECT_EQ(track.GetRankedGhost(7), nullptr);

    EXPECT_TRUE(track.IsPlayerRanked(1, 540, "me"));   // faster than the holder
    EXPECT_FALSE(track.IsPlayerRanked(1, 550, "me"));  // equal, holder not a fallback
    EXPECT_TRUE(track.IsPlayerRanked(1, 550, "p"));    // the holder's own place
    // 590 is entry 9 and rates 91; 600 is entry 10 and rates 90. A free place therefore needs a
    // rating above 90.
    EXPECT_TRUE(track.IsPlayerRanked(5, 590, "me"));   // rating 91, free place
    EXPECT_FALSE(track.IsPlayerRanked(5, 600, "me"));  // rating 90 is not enough
    EXPECT_FALSE(track.IsPlayerRanked(5, 0, "me"));
}

TEST(Levels, LevelForPointsAndPointsForLevel) {
    TitleData titleData;
    EXPECT_EQ(titleData.LevelForPoints(500), 1);  // no parameters: no division by zero
    EXPECT_EQ(titleData.PointsForLevel(4), 0);

    TitleData::TitleParameters parameters;
    parameters.XPPerLevel = 100;
    TitleData::Fields fields;
    fields.Parameters = parameters;
    // Levels are worked out from the bound parameters directly, so no OnRefreshed is needed here.
    titleData.SetBoundFields(std::move(fields));
    struct Case {
        std::int32_t points;
        std::int32_t level;
    };
    // Levels start at 1 and rise with each full 100 points: 250 holds two full steps and gives 3.
    for (const Case& c : {Case{0, 1}, Case{99, 1}, Case{100, 2}, Case{250, 3}}) {
        EXPECT_EQ(titleData.LevelForPoints(c.points), c.level) << c.points;
    }
    EXPECT_EQ(titleData.PointsForLevel(1), 0);
    // This is where a level begins, so level 3 starts at 200 and level 1 at 0.
    EXPECT_EQ(titleData.PointsForLevel(3), 200);
}

TEST(Levels, LeagueRating) {
    struct Case {
        std::int32_t rank;
        std::int32_t size;
        float rating;
    };
    // The rating is the share of the other players behind this rank, in whole percent rounded
    // down: rank 2 of 100 has 98 of 99 behind it, 98.98, giving 98. Rank 3 of 4 has 1 of 3, giving
    // 33. A rank beyond the board gives 0, and so does a board of one or none, where there is
    // nobody to divide by. The last case uses the largest 32-bit size.
    for (const Case& c : {Case{1, 100, 100.0f}, Case{2, 100, 98.0f}, Case{50, 100, 50.0f}, Case{100, 100, 0.0f},
                          Case{150, 100, 0.0f}, Case{1, 1, 0.0f}, Case{1, 0, 0.0f}, Case{3, 4, 33.0f},
                          Case{1, 2147483647, 100.0f}}) {
        EXPECT_EQ(TitleData::CalculateLeagueRating(c.rank, c.size), c.rating) << c.rank << "/" << c.size;
    }
    const TitleData titleData;
    EXPECT_EQ(titleData.CalculateLeagueRating(1), 0.0f);  // empty board
}

}  // namespace
}  // namespace kiln
