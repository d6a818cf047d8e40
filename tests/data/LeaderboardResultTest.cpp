/*
 * Builds leaderboard entries as the backend would deliver them and checks what the result rows
 * derive from them. Set binds a row to one player, ProcessResults then reads that player's
 * statistics against the title's tracks, and Unset clears the row so that it can be reused. Times
 * travel through the statistics in inverted form and come back as medals, skill ratings and lock
 * states in a TierResult, which is also tested alone. The order of Set, ProcessResults and Unset
 * matters, because some values survive a new Set.
 */
#include "data/LeaderboardResult.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::LogType;

// DisplayName is copied into the entry first and moved into the profile last; the other order
// would leave the entry's own name moved from.
backend::PlayerLeaderboardEntry Entry(std::string profileName, std::vector<std::string> tags) {
    backend::PlayerLeaderboardEntry entry;
    entry.PlayFabId = "ABCDEF123456";
    entry.DisplayName = profileName;
    // Profile and Tags are optionals, so both are emplaced before anything is written through
    // them. The tag list is therefore present even when it is empty.
    entry.Profile.emplace();
    entry.Profile->PlayerId = "ABCDEF123456";
    entry.Profile->DisplayName = std::move(profileName);
    entry.Profile->Tags.emplace();
    for (std::string& tag : tags) {
        backend::TagModel model;
        model.TagValue = std::move(tag);
        entry.Profile->Tags->push_back(std::move(model));
    }
    return entry;
}

TEST(LeaderboardResultTest, ShownNameFollowsTagsFriendshipAndTheGivenName) {
    // The rule looks at the end of a tag value, after the title prefix. A ban hides the name even
    // from a friend, while a review hides it only from others.
    const std::string ban = "title.1A2B.DisplayNameBanTag";
    const std::string review = "title.1A2B.DisplayNameReviewTag";
    struct Case {
        std::string profileName;
        std::vector<std::string> tags;
        std::string displayName;
        bool isFriend;
        std::string shown;
    };
    // The replacement name is "Player-" and the first five characters of the player id, so
    // ABCDEF123456 gives Player-ABCDE. An empty profile name gets it as well, even for a friend.
    const std::vector<Case> cases = {
        {"Rex", {}, "", false, "Rex"},
        {"Rex", {ban}, "", true, "Player-ABCDE"},
        {"Rex", {review}, "", true, "Rex"},
        {"Rex", {review}, "", false, "Player-ABCDE"},
        {"", {}, "", true, "Player-ABCDE"},
        // The tag must end the value: a longer tag name is another tag.
        {"Rex", {ban + "Old"}, "", false, "Rex"},
        // The player's own row passes the profile name, which always wins.
        {"Rex", {ban}, "Me", false, "Me"},
    };
    for (const Case& c : cases) {
        LeaderboardResult result;
        result.Set(Entry(c.profileName, c.tags), c.displayName, c.isFriend);
        EXPECT_EQ(result.DisplayNameSafe(), c.shown) << c.profileName << " friend " << c.isFriend;
        EXPECT_EQ(result.Id(), "ABCDEF123456");
    }
    LeaderboardResult result;
    result.Set(Entry("Rex", {}), "", false);
    // After Unset the name is empty rather than the replacement name, because no player is bound
    // any more.
    result.Unset();
    EXPECT_EQ(result.DisplayNameSafe(), "");
    EXPECT_FALSE(result.PlatformResult().has_value());
}

// Tier "t0" of four campaign tracks a0..a3, each with a statistic "s_<id>"
// of version 2 whose percentiles are 1000, 1010, ... ms (1000 rates 100,
// 1050 rates 95, 1100 rates 90). Medal limits: Gold 1000, Silver 1100,
// Bronze 1200.
class XPLeaderboardResultTest : public ::testing::Test {
protected:
    XPLeaderboardResultTest() {
        TitleData::Fields fields;
        fields.Parameters.emplace();
        fields.Parameters->XPPerLevel = 100;
        fields.RegionData.insert_or_assign("r", TitleData::RegionData());
        TitleData::TierData tier;
        tier.RegionId = "r";
        fields.TierData.insert_or_assign("t0", tier);
        fields.StatisticsData.emplace();
        for (const char* id : {"a0", "a1", "a2", "a3"}) {
            TitleData::TrackData track;
            track.RegionId = "r";
            track.TierId = "t0";
            track.SceneName = id;
            // The limits are stored in the order Bronze, Silver, Gold, slowest first.
            track.MedalTimes = {1200, 1100, 1000};
            fields.TrackData.insert_or_assign(id, track);
            TitleData::StatisticData statistic;
            statistic.Name = std::string("s_") + id;
            statistic.Version = 2;
            statistic.Percentiles.emplace();
            for (int i = 0; i < 100; ++i) {
                statistic.Percentiles->push_back(1000 + 10 * i);
            }
            fields.StatisticsData->insert_or_assign(id, statistic);
        }
        // The fields are bound before OnRefreshed, which works on the bound data; ProcessResults
        // is given the title only after both.
        mTitle.SetBoundFields(std::move(fields));
        mTitle.OnRefreshed();
    }

    // The entry's statistics: track id to race time, at version 2 unless given.
    static void AddTime(backend::PlayerLeaderboardEntry& entry, const std::string& trackId, std::int32_t time,
                        std::int32_t version = 2) {
        backend::StatisticModel statistic;
        statistic.Name = "s_" + trackId;
        statistic.Version = version;
        // Backend statistics rank larger values higher, so the time is subtracted from the largest
        // 32-bit integer: 1150 is stored as 2147482497.
        statistic.Value = 2147483647 - time;
        // The first time creates the list and later ones append to it. A player without times
        // keeps an empty optional, which ProcessResults must accept.
        if (!entry.Profile->Statistics) entry.Profile->Statistics.emplace();
        entry.Profile->Statistics->push_back(statistic);
    }

    // The reference points into the row's own results, so it must not be used after the row is
    // bound to someone else.
    const PlayerData::TierResult& Tier(const XPLeaderboardResult& row) { return row.TierResults().at("t0"); }

    TitleData mTitle;
    engine::LogCapture mLog;
};

TEST_F(XPLeaderboardResultTest, MedalsOnTracksZeroAndTwoUnlockTheWholeTier) {
    backend::PlayerLeaderboardEntry entry = Entry("Rex", {});
    entry.StatValue = 250;
    // 1150 misses the Silver limit of 1100 but is within Bronze at 1200. It lies 15 steps of 10
    // above the first percentile, so it rates 100 - 15 = 85; 1200 rates 80 in the same way.
    AddTime(entry, "a0", 1150);
    AddTime(entry, "a2", 1200);
    XPLeaderboardResult row;
    row.Set(entry, "", false);
    row.ProcessResults(mTitle);

    const PlayerData::TierResult& tier = Tier(row);
    // a1 and a3 are unlocked without a time of their own, so an open track may still have no medal
    // and a rating of -1.
    EXPECT_EQ(tier.LockStates, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(tier.Medals, (std::vector<Medal>{Medal::Bronze, Medal::None, Medal::Bronze, Medal::None}));
    EXPECT_EQ(tier.SkillRatings, (std::vector<std::int32_t>{85, -1, 80, -1}));
    EXPECT_EQ(row.MedalTally(), (std::array<std::int32_t, 3>{2, 0, 0}));
    EXPECT_EQ(row.CombinedMedalTally(), (std::array<std::int32_t, 3>{2, 0, 0}));
    // 250 points at 100 per level are two full levels, and the score counts from 1, which gives 3.
    EXPECT_EQ(row.Score(), 3);
    // Only the rated tracks count: (85 + 80) / 2 = 82.5. The two -1 entries are left out.
    EXPECT_FLOAT_EQ(row.AverageSkillRating(), 82.5f);
    EXPECT_TRUE(row.Processed());

    // Rebinding to a player without times locks everything again.
    row.Unset();
    row.Set(Entry("Ann", {}), "", false);
    row.ProcessResults(mTitle);
    EXPECT_EQ(Tier(row).LockStates, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(Tier(row).Medals, (std::vector<Medal>(4, Medal::None)));
    EXPECT_EQ(row.MedalTally(), (std::array<std::int32_t, 3>{0, 0, 0}));
}

TEST_F(XPLeaderboardResultTest, AStatisticOfAnotherVersionIsIgnored) {
    backend::PlayerLeaderboardEntry entry = Entry("Rex", {});
    // A time of 1000 would earn Gold and a rating of 100 at version 2, so the version alone makes
    // the difference here.
    AddTime(entry, "a1", 1000, 1);
    XPLeaderboardResult row;
    row.Set(entry, "", false);
    row.ProcessResults(mTitle);
    EXPECT_EQ(Tier(row).Medals[1], Medal::None);
    EXPECT_EQ(Tier(row).SkillRatings[1], -1);
    EXPECT_TRUE(Tier(row).LockStates[1]);
    EXPECT_EQ(row.MedalTally(), (std::array<std::int32_t, 3>{0, 0, 0}));
}

TEST_F(XPLeaderboardResultTest, AverageIsTheMeanFlooredToATenthInSinglePrecision) {
    struct Case {
        std::vector<std::pair<std::string, std::int32_t>> times;
        float average;
    };
    // 1100 rates 90, 1050 rates 95, 1000 rates 100.
    const std::vector<Case> cases = {
        {{{"a0", 1100}, {"a1", 1050}, {"a2", 1000}}, 95.0f},
        {{{"a0", 1100}, {"a1", 1050}}, 92.5f},
    };
    for (const Case& c : cases) {
        backend::PlayerLeaderboardEntry entry = Entry("Rex", {});
        for (const auto& [track, time] : c.times) AddTime(entry, track, time);
        XPLeaderboardResult row;
        row.Set(entry, "", false);
        row.ProcessResults(mTitle);
        // The sums are 285 / 3 = 95 and 185 / 2 = 92.5. Both values are exact in binary, so strict
        // equality is enough.
        EXPECT_EQ(row.AverageSkillRating(), c.average) << c.times.size() << " tracks";
    }

    // No rated track keeps the previous average; Unset makes it 0.
    backend::PlayerLeaderboardEntry rated = Entry("Rex", {});
    AddTime(rated, "a0", 1100);
    XPLeaderboardResult row;
    row.Set(rated, "", false);
    row.ProcessResults(mTitle);
    // There is no Unset between the two players on purpose: it would clear the average whose
    // survival is checked next.
    row.Set(Entry("Ann", {}), "", false);
    row.ProcessResults(mTitle);
    EXPECT_EQ(row.AverageSkillRating(), 90.0f);
    row.Unset();
    EXPECT_EQ(row.AverageSkillRating(), 0.0f);
    EXPECT_FALSE(row.Processed());
    EXPECT_EQ(row.Score(), 0);
}

TEST_F(XPLeaderboardResultTest, ATrackBeyondAResultMadeBeforeTheTierGrewIsLoggedAndLeftOut) {
    XPLeaderboardResult row;
    // Reset sizes the tier result from this title, so the row has room for indices 0 to 3 only.
    row.Reset(mTitle);  // four tracks

    TitleData::Fields fields;
    fields.Parameters.emplace();
    fields.RegionData.insert_or_assign("r", TitleData::RegionData());
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t0", tier);
    fields.StatisticsData.emplace();
    for (const char* id : {"a0", "a1", "a2", "a3", "a4"}) {
        TitleData::TrackData track;
        track.RegionId = "r";
        track.TierId = "t0";
        track.MedalTimes = {1200, 1100, 1000};
        fields.TrackData.insert_or_assign(id, track);
        TitleData::StatisticData statistic;
        statistic.Name = std::string("s_") + id;
        statistic.Version = 2;
        fields.StatisticsData->insert_or_assign(id, statistic);
    }
    TitleData grown;
    grown.SetBoundFields(std::move(fields));
    grown.OnRefreshed();

    backend::PlayerLeaderboardEntry entry = Entry("Rex", {});
    // a4 is the fifth track, index 4, one past the end of the row's result.
    AddTime(entry, "a4", 1000);
    row.Set(entry, "", false);
    row.ProcessResults(grown);
    // Processing with the larger title does not resize the existing result, so the time is dropped
    // and no medal is counted, though 1000 meets the Gold limit.
    EXPECT_EQ(Tier(row).TrackCount(), 4);
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "TierResult t0 - a4 exceeds available track count."));
    EXPECT_EQ(row.MedalTally(), (std::array<std::int32_t, 3>{0, 0, 0}));
}

TEST(TierResultTest, ResultsFillTheTrackAndCountMedalsOrBetter) {
    engine::LogCapture log;
    PlayerData::TierResult tier("r", 3);
    EXPECT_EQ(tier.TrackCount(), 3);
    EXPECT_EQ(tier.LockStates, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(tier.SkillRatings, (std::vector<std::int32_t>{-1, -1, -1}));

    // The tier and track names serve the log message; the index after them selects the slot that
    // is filled.
    tier.SetResult("t", "x0", 0, 5000, Medal::Gold, 70);
    tier.SetResult("t", "x1", 1, 5000, Medal::None, 40);
    tier.SetResult("t", "x2", 2, 5000, Medal::Silver, 60);
    EXPECT_EQ(tier.Medals, (std::vector<Medal>{Medal::Gold, Medal::None, Medal::Silver}));
    EXPECT_EQ(tier.SkillRatings, (std::vector<std::int32_t>{70, 40, 60}));
    EXPECT_EQ(tier.LockStates, (std::vector<bool>{false, false, false}));
    // CombinedMedals counts a medal for its own kind and every lesser one. Gold adds to all three
    // slots and Silver to the first two, which gives 2, 2 and 1.
    EXPECT_EQ(tier.CombinedMedals, (std::array<std::int32_t, 3>{2, 2, 1}));
    EXPECT_EQ(tier.GetMedalTypeCount(Medal::Silver), 2);
    EXPECT_EQ(tier.GetMedalTypeCount(Medal::None), 0);
    // Completion needs the medal or a better one on every track, and x1 has none yet. Asking for
    // None is answered with false, not treated as trivially met.
    EXPECT_FALSE(tier.HasCompletedTierMedals(Medal::Bronze));
    EXPECT_FALSE(tier.HasCompletedTierMedals(Medal::None));

    // No time (-1, and 0 too) and an index past the tier change nothing.
    tier.SetResult("t", "x1", 1, -1, Medal::Gold, 99);
    tier.SetResult("t", "x1", 1, 0, Medal::Gold, 99);
    tier.SetResult("t", "x9", 3, 5000, Medal::Gold, 99);
    EXPECT_EQ(tier.CombinedMedals, (std::array<std::int32_t, 3>{2, 2, 1}));
    EXPECT_EQ(tier.Medals[1], Medal::None);
    EXPECT_TRUE(log.Contains(LogType::Warning, "TierResult t - x9 exceeds available track count."));

    // With Bronze on x1 all three tracks have at least Bronze, so the tier is complete at that
    // level.
    tier.SetResult("t", "x1", 1, 4000, Medal::Bronze, 50);
    EXPECT_TRUE(tier.HasCompletedTierMedals(Medal::Bronze));

    // Lock progress against the tier's lock count.
    tier.MedalLockCount = 5;
    tier.MedalLockProgress = 3;
    EXPECT_FALSE(tier.Unlocked());
    // The deficit is the count minus the progress, 5 - 3 = 2, and stops at 0 when progress goes
    // past the count, as with 7.
    EXPECT_EQ(tier.UnlockMedalDeficit(), 2);
    tier.MedalLockProgress = 7;
    EXPECT_TRUE(tier.Unlocked());
    EXPECT_EQ(tier.UnlockMedalDeficit(), 0);

    // Clearing locks the tracks again and drops the medals but keeps the three slots, so the
    // result can be filled anew.
    tier.Clear();
    EXPECT_EQ(tier.LockStates, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(tier.CombinedMedals, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(tier.Medals, (std::vector<Medal>(3, Medal::None)));
}

}  // namespace
}  // namespace kiln
