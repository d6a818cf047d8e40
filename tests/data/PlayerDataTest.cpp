// Player data resolution and the resolver's steps, on records set in code.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln::testing {
namespace {

// Leaderboards hold Max minus the time, so that a faster run has the higher value. A time of 12000
// ms is stored as Max - 12000.
constexpr std::int32_t Max = Globals::LeaderboardMaxValue;

// A stored record worth 10 + 5 = 15 experience whatever its time or medal, so expected points are
// multiples of 15. The medal is taken as given and not derived from the time. The default
// statistic "s1", version 0, is the one the status test resolves against.
PlayerData::TrackResultData Record(std::int32_t time, Medal medal = Medal::None, std::string statistic = "s1",
                                   std::int32_t version = 0) {
    PlayerData::TrackResultData record;
    record.Time = time;
    record.Medal = medal;
    record.StatisticName = std::move(statistic);
    record.StatisticVersion = version;
    record.XPEarnedFromRaceTime = 10;
    record.XPEarnedFromMedals = 5;
    return record;
}

// Each case pairs a stored record with a leaderboard time and resolves it against the current
// statistic "s1", version 0.
TEST(PlayerDataTest, GhostStatusFollowsTheRecordAndTheLeaderboard) {
    struct Case {
        std::int32_t time;
        std::int32_t statisticTime;
        std::string statistic;
        std::int32_t version;
        GhostStatus expected;
    };
    // A time of 0 means no record, and a statistic time of -1 no leaderboard entry. Equal times
    // give Cloud. A leaderboard time of 11000 against a record of 12000 gives Missing, because the
    // faster run is not the recorded one; 13000 gives Local, because the record has not reached
    // the board. A record made under another statistic name or version is Removed, even when the
    // times are equal.
    const Case cases[] = {
        {0, -1, "s1", 0, GhostStatus::None},          {12000, -1, "s1", 0, GhostStatus::Local},
        {12000, 12000, "s1", 0, GhostStatus::Cloud},  {12000, 11000, "s1", 0, GhostStatus::Missing},
        {12000, 13000, "s1", 0, GhostStatus::Local},  {12000, 12000, "other", 0, GhostStatus::Removed},
        {12000, 12000, "s1", 3, GhostStatus::Removed},
    };
    for (const Case& c : cases) {
        PlayerData::TrackResult result;
        result.SetData("t", c.statisticTime, Record(c.time, Medal::None, c.statistic, c.version));
        // The status depends on the statistic name and version passed last, so it is read after
        // ResolveData, not after SetData alone.
        result.ResolveData(-1, 0, 0, "tier", 0, RaceType::Campaign, "s1", 0);
        EXPECT_EQ(result.Status(), c.expected) << c.time << " " << c.statisticTime << " " << c.statistic;
    }
}

TEST(PlayerDataTest, StatisticsAndTutorialsReadTheirDefaults) {
    engine::LogCapture log;
    PlayerData data;
    PlayerData::Fields fields;
    // Stored values are turned back into times: Max - (Max - 12000) is 12000. A stored 0 counts as
    // no time and reads as -1, the same as a missing statistic; converted like the others it would
    // give Max.
    fields.Statistics = {{"t1", Max - 12000}, {"zero", 0}};
    data.SetBoundFields(std::move(fields));
    data.OnRefreshed();
    EXPECT_EQ(data.GetTrackTimeStatistic("t1"), 12000);
    EXPECT_EQ(data.GetTrackTimeStatistic("zero"), -1);
    EXPECT_EQ(data.GetTrackTimeStatistic("missing"), -1);
    // With no stored value the rewarded level starts at 1, not 0.
    EXPECT_EQ(data.RewardedPlayerLevel(), 1);
    EXPECT_FALSE(data.HasCompletedTutorial(PlayerData::Tutorials::Restart));
    data.CompleteTutorial(PlayerData::Tutorials::Restart);
    EXPECT_TRUE(data.HasCompletedTutorial(PlayerData::Tutorials::Restart));
    // A value outside the enumeration is logged as an error and does not throw.
    data.CompleteTutorial(static_cast<PlayerData::Tutorials>(42));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "42 is not a valid Tutorial key."));

    // A refresh that brings the server's older copy keeps the local step.
    PlayerData::Fields server;
    // The server's copy holds Tiering but not Restart. The refresh has to merge the two sets,
    // because replacing the local one would lose a step that has not been written yet.
    server.CompletedTutorials = engine::OrderedMap<std::string, bool>{{"Tiering", true}};
    data.SetBoundFields(std::move(server));
    data.OnRefreshed();
    EXPECT_TRUE(data.HasCompletedTutorial(PlayerData::Tutorials::Restart));
    EXPECT_TRUE(data.HasCompletedTutorial(PlayerData::Tutorials::Tiering));
}

// A title of one region with a five-track tier t1 (no lock), a tier t2
// locked by 2 Silver and a tier t3 locked by 2 Bronze, plus a daily track.
TitleData::Fields SampleTitle() {
    TitleData::Fields fields;
    fields.Parameters = TitleData::TitleParameters{};
    fields.Parameters->XPPerLevel = 100;
    fields.Parameters->XPPerMillisecond = 0.1f;
    // The daily track has a region and a tier of its own, which keeps it out of the counts for
    // region r.
    fields.RegionData = {{"r", {}}, {"daily", {}}};
    fields.RegionData.at("daily").RaceType = RaceType::Daily;
    TitleData::TierData t1;
    t1.RegionId = "r";
    TitleData::TierData t2 = t1;
    t2.MedalLockType = Medal::Silver;
    t2.MedalLockCount = 2;
    TitleData::TierData t3 = t1;
    t3.MedalLockType = Medal::Bronze;
    t3.MedalLockCount = 2;
    TitleData::TierData dailyTier;
    dailyTier.RegionId = "daily";
    fields.TierData = {{"t1", t1}, {"t2", t2}, {"t3", t3}, {"dt", dailyTier}};
    for (int i = 0; i < 5; ++i) {
        TitleData::TrackData track;
        track.RegionId = "r";
        track.TierId = "t1";
        track.QualifyingTime = 70000;
        // The limits run Bronze, Silver, Gold: 59000 earns Bronze, 54000 Silver and 49000 Gold.
        // 65000 is within the qualifying time of 70000 but earns no medal.
        track.MedalTimes = {60000, 55000, 50000};
        track.XPReward = {10, 20, 30};
        fields.TrackData.insert_or_assign("a" + std::to_string(i), track);
    }
    // b0 and c0 are copies of a0 in the locked tiers, still in region r, which therefore has 5 + 1
    // + 1 = 7 tracks.
    TitleData::TrackData locked = fields.TrackData.at("a0");
    locked.TierId = "t2";
    fields.TrackData.insert_or_assign("b0", locked);
    locked.TierId = "t3";
    fields.TrackData.insert_or_assign("c0", locked);
    TitleData::TrackData daily = fields.TrackData.at("a0");
    daily.RegionId = "daily";
    daily.TierId = "dt";
    daily.RaceType = RaceType::Daily;
    fields.TrackData.insert_or_assign("d0", daily);
    TitleData::DailyRaceScheduleData today;
    today.TrackId = "d0";
    today.TrackDataId = "d0";
    // The fixture's clock stands at noon on 1 June, inside this one-day window.
    today.StartDateUTC = "2026-06-01T00:00:00Z";
    today.EndDateUTC = "2026-06-02T00:00:00Z";
    fields.DailyRaceSchedule = engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData>{{"today", today}};
    return fields;
}

// Runs the resolver without a service or a frame loop: bound fields are set directly and the
// server clock is fixed. Tests fill a PlayerData::Fields, pass it to Resolve and read the results
// from Player, Title or Catalogue.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set before the title is refreshed, so that whatever compares dates sees the
        // fixed time and not the real one.
        TitleData::SetServerClock([] { return engine::DateTime(2026, 6, 1, 12, 0, 0, engine::DateTimeKind::Utc); });
        Title.SetBoundFields(TitleFields());
        Title.OnRefreshed();
        Menu.OnDeserialized();
    }
    // The clock is static and would otherwise stay set for tests that run later in the same
    // process.
    ~ResolverTest() override { TitleData::SetServerClock(nullptr); }

    // A derived fixture overrides this to change the title. It works because the call comes from
    // SetUp; in the constructor the base version would be used.
    virtual TitleData::Fields TitleFields() { return SampleTitle(); }

    // Puts the fields into Player and then resolves. The first call creates the resolver, which
    // resolves everything as it is created, so the bindings given to that call have no effect.
    // Later calls pass them on, and what is resolved then depends on them.
    void Resolve(PlayerData::Fields fields, const std::optional<std::vector<std::string>>& bindings = std::nullopt) {
        Player.SetBoundFields(std::move(fields));
        Player.OnRefreshed();
        if (!Resolver) {
            DatabaseResolver::Sources sources;
            sources.Title = [this] { return &Title; };
            sources.Player = [this] { return &Player; };
            sources.Menu = &Menu;
            sources.PlayerId = "me";
            sources.DeviceId = "device";
            sources.Catalogue = &Catalogue;
            Resolver = DatabaseResolver::CreateInstance(std::move(sources));
        } else {
            Resolver->ResolveTitleAndPlayerData(Title, Player, bindings);
        }
    }

    engine::LogCapture Log;
    TitleData Title;
    PlayerData Player;
    MenuState Menu;
    VehicleCustomisationData Catalogue;
    // Declared last and so destroyed first, while the title, player, menu and catalogue it points
    // to still exist.
    std::unique_ptr<DatabaseResolver> Resolver;
};

// The rims need three medals of Silver or better in tier t1. Silver, Gold, Silver makes three and
// unlocks them; Silver, Bronze, Gold makes two, which has to lock them again after the first round
// had opened them.
TEST_F(ResolverTest, ItemsUnlockByMedalsInTheirTierAndFreeCarsAreOwned) {
    using Catalog = VehicleCustomisationData;
    Catalog::CustomisationVehicleData freeCar;
    // No premium cost is set, which makes the car free and therefore owned; the copy below differs
    // only in its cost of 100.
    freeCar.VehicleClassId = "muscle";
    Catalog::CustomisationVehicleData paidCar = freeCar;
    paidCar.PremiumCurrencyCost = 100;
    Catalog::CustomisationItemData rims;
    rims.Category = VehicleCustomisationCategory::WheelRims;
    rims.LockTierId = "t1";
    rims.LockMedalType = Medal::Silver;
    rims.LockMedalCount = 3;
    rims.PremiumCurrencyCost = 10;
    Catalogue.SetSourceData({{"free", freeCar}, {"paid", paidCar}}, {{"rims", rims}});
    // The lookups are rebuilt from the new source data before the resolver works on them.
    Catalogue.RebuildForTests();

    for (const auto& [medals, locked] :
         std::vector<std::pair<std::vector<Medal>, bool>>{{{Medal::Silver, Medal::Gold, Medal::Silver}, false},
                                                          {{Medal::Silver, Medal::Bronze, Medal::Gold}, true}}) {
        PlayerData::Fields fields;
        fields.TrackResults.emplace();
        for (std::size_t i = 0; i < medals.size(); ++i) {
            // The time stays at 54000 for each medal, which is a Silver time. The second round
            // ends locked because the stored medals are counted: medals derived from the times
            // would give three Silvers.
            fields.TrackResults->insert_or_assign("a" + std::to_string(i), Record(54000, medals[i]));
        }
        Resolve(std::move(fields), std::vector<std::string>{std::string(Globals::PlayerDataKey_Tracks)});
        EXPECT_EQ(Catalogue.FindItem("rims")->IsLocked, locked);
    }
    // No store manager: nothing is for sale, and the catalogue prices stand.
    EXPECT_TRUE(Catalogue.FindVehicle("free")->IsOwned);
    EXPECT_FALSE(Catalogue.FindVehicle("paid")->IsOwned);
    EXPECT_FALSE(Catalogue.FindVehicle("paid")->IsAvailable);
}

// One Gold, one Bronze and one finish without a medal, inserted out of track order, so that
// nothing may rely on records arriving sorted.
TEST_F(ResolverTest, MedalsUnlockTracksAndTiersAndAddUpToTallies) {
    PlayerData::Fields fields;
    fields.TrackResults = engine::OrderedMap<std::string, PlayerData::TrackResultData>{
        {"a2", Record(49000, Medal::Gold)}, {"a0", Record(59000, Medal::Bronze)}, {"a4", Record(65000)}};
    Resolve(std::move(fields));

    const PlayerData::TierResult& t1 = *Player.TierResults().at("t1");
    // Combined counts credit a medal to the lower grades as well: Bronze 1 + 1 = 2, Silver 1 from
    // the Gold, Gold 1. The plain tally below counts a medal once, in its own grade.
    EXPECT_EQ(t1.CombinedMedals, (std::array<std::int32_t, 3>{2, 1, 1}));
    // a1 and a3 have no record and are open all the same, since each follows a track with a medal.
    EXPECT_EQ(t1.LockStates, (std::vector<bool>{false, false, false, false, false}));
    EXPECT_EQ(Player.MedalTally(), (std::array<std::int32_t, 3>{1, 0, 1}));
    EXPECT_EQ(Player.CombinedMedalTally(), (std::array<std::int32_t, 3>{2, 1, 1}));
    const PlayerData::TierResult& t2 = *Player.TierResults().at("t2");
    // t2 asks for two of Silver or better and only the Gold qualifies, so progress is 1 and one is
    // still needed. t3 asks for two of Bronze or better and has exactly two.
    EXPECT_EQ(t2.MedalLockProgress, 1);
    EXPECT_EQ(t2.UnlockMedalDeficit(), 1);
    EXPECT_TRUE(Player.TierResults().at("t3")->Unlocked());
    // Three records at 15 each, including a4, which has no medal: points are summed from what the
    // records store.
    EXPECT_EQ(Player.Points(), 45);
    EXPECT_EQ(Player.Level(), Title.LevelForPoints(45));
    EXPECT_EQ(Player.RegionResults().at("r")->TrackCount, 7);
}

TEST_F(ResolverTest, TheNearestTierToUnlockPrefersABronzeLock) {
    PlayerData::Fields fields;
    // One Silver counts for both locks, giving 1 of 2 for t2 and for t3.
    fields.TrackResults = engine::OrderedMap<std::string, PlayerData::TrackResultData>{{"a0", Record(54000, Medal::Silver)}};
    Resolve(std::move(fields));
    // Both one short: t2 (Silver) comes first in map order, t3 (Bronze) wins.
    EXPECT_EQ(Player.NextUnlockTierId(), "t3");
}

// Resolves a separate PlayerData by hand, without the resolver, so that the ratings can be chosen
// freely. The means 58.5 and 1.5 are exact in binary and stay as they are. 21 / 5 is 4.2, whose
// nearest float lies just below it, so rounding down to a tenth gives 4.1.
TEST_F(ResolverTest, TheAverageRatingIsFlooredToATenthInSinglePrecision) {
    PlayerData data;
    for (const auto& [ratings, expected] : std::vector<std::pair<std::vector<int>, float>>{
             {{57, 60}, 58.5f}, {{1, 2}, 1.5f}, {{4, 4, 4, 4, 5}, 4.1f}}) {
        PlayerData::Fields fields;
        fields.TrackResults.emplace();
        for (std::size_t i = 0; i < ratings.size(); ++i) {
            fields.TrackResults->insert_or_assign("a" + std::to_string(i), Record(65000));
        }
        data.SetBoundFields(std::move(fields));
        data.OnRefreshed();
        std::size_t i = 0;
        for (const auto& [id, result] : data.MutableTrackResults()) {
            // The rating is the first argument. The tier "none" is not looked up, as no title
            // takes part here.
            result->ResolveData(ratings[i++], 0, 0, "none", 0, RaceType::Campaign, "s1", 0);
        }
        // These two calls frame a resolution pass, and the average is read once both have run.
        data.OnBeforeTrackDataResolve();
        data.OnTrackDataResolved();
        // An exact comparison on purpose: a tolerance wide enough to accept 4.2 would hide the
        // rounding being tested.
        EXPECT_EQ(data.AverageSkillRating(), expected);
    }
}

// A refresh names the bindings it applied, and the resolver reworks only what depends on them. The
// steps change the fields and vary the names to show which results follow.
TEST_F(ResolverTest, DispatchFollowsTheBindingsARefreshApplied) {
    PlayerData::Fields fields;
    fields.TrackResults = engine::OrderedMap<std::string, PlayerData::TrackResultData>{{"a0", Record(59000, Medal::Bronze)}};
    Resolve(fields);
    ASSERT_NE(Player.FindTrackResult("a0"), nullptr);

    // A record rolled back on the server: only a tracks refresh removes it.
    PlayerData::Fields rolledBack;
    // An empty map, not an empty optional: the server did answer, and it holds no records.
    rolledBack.TrackResults.emplace();
    // The bound fields are already empty at this point, but with only the currency named the
    // earlier result and its 10 + 5 = 15 points stay. Naming the tracks drops both.
    Resolve(rolledBack, std::vector<std::string>{std::string(Globals::PlayerDataKey_Currency)});
    EXPECT_NE(Player.FindTrackResult("a0"), nullptr);
    EXPECT_EQ(Player.Points(), 15);
    Resolve(rolledBack, std::vector<std::string>{std::string(Globals::PlayerDataKey_Tracks)});
    EXPECT_EQ(Player.FindTrackResult("a0"), nullptr);
    EXPECT_EQ(Player.Points(), 0);

    // A daily time comes from the leaderboard alone and is rebuilt when it changes.
    const std::string dailyStatistic = Title.FindTrack("d0")->StatisticName();
    PlayerData::Fields daily;
    // No track record is set for the daily. Its result is built from the statistic, where Max -
    // 61000 reads back as 61000, and it counts as Cloud because the time is on the leaderboard.
    daily.Statistics = {{dailyStatistic, Max - 61000}};
    Resolve(daily, std::vector<std::string>{std::string(Globals::PlayerDataKey_Statistics)});
    ASSERT_NE(Player.FindTrackResult("d0"), nullptr);
    EXPECT_EQ(Player.FindTrackResult("d0")->Time(), 61000);
    EXPECT_EQ(Player.FindTrackResult("d0")->Status(), GhostStatus::Cloud);
    // A result for d0 exists by now, so it has to be replaced with the new time and not kept
    // because it is already there.
    daily.Statistics = {{dailyStatistic, Max - 60500}};
    Resolve(daily, std::vector<std::string>{std::string(Globals::PlayerDataKey_Statistics)});
    EXPECT_EQ(Player.FindTrackResult("d0")->Time(), 60500);
}

// The record is kept as a result, but with no track in the title it cannot be resolved. Its Gold
// and its 15 experience add nothing to the points.
TEST_F(ResolverTest, ARecordForATrackTheTitleNeverHadStaysUnresolved) {
    PlayerData::Fields fields;
    fields.TrackResults = engine::OrderedMap<std::string, PlayerData::TrackResultData>{{"gone", Record(59000, Medal::Gold)}};
    Resolve(std::move(fields));
    const PlayerData::TrackResult* result = Player.FindTrackResult("gone");
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->Resolved());
    EXPECT_EQ(result->Status(), GhostStatus::None);
    EXPECT_EQ(Player.Points(), 0);
}

// The schedule: entries with one start are filtered by country, then
// resolved by priority.
class ScheduleTest : public ResolverTest {
protected:
    TitleData::Fields TitleFields() override {
        TitleData::Fields fields = SampleTitle();
        // Replaces the sample's schedule with an empty one, so the entry "today" does not compete
        // with those below.
        fields.DailyRaceSchedule.emplace();
        // The entries share track, start and end, so that category and regions alone decide which
        // remain. No regions means open to every country.
        const auto entry = [&fields](const std::string& id, LimitedSeriesType category,
                                     std::optional<std::vector<std::string>> regions) {
            TitleData::DailyRaceScheduleData data;
            data.TrackId = "d0";
            data.StartDateUTC = "2026-06-01T00:00:00Z";
            data.EndDateUTC = "2026-06-02T00:00:00Z";
            data.Category = category;
            data.Regions = std::move(regions);
            fields.DailyRaceSchedule->insert_or_assign(id, data);
        };
        entry("open", LimitedSeriesType::Daily, std::nullopt);
        entry("us", LimitedSeriesType::Daily, std::vector<std::string>{"US"});
        entry("gb", LimitedSeriesType::Daily, std::vector<std::string>{"GB"});
        entry("cup", LimitedSeriesType::ProCup, std::nullopt);
        entry("cup2", LimitedSeriesType::ProCup, std::nullopt);
        return fields;
    }

    // The ids in schedule order, read from Title because the resolver filters the title's own
    // list.
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const auto& item : Title.DailyRaceSchedule()) {
            ids.push_back(item->UniqueId());
        }
        return ids;
    }
};

TEST_F(ScheduleTest, CountryFilterThenPriorityWithEqualPrioritiesLoggedFromBothSides) {
    PlayerData::Fields fields;
    // The country has to be in the player data before the first Resolve, which creates the
    // resolver and filters the schedule.
    fields.CountryCode.emplace("US");
    Resolve(std::move(fields));
    // open 0, us 1, cup 1, cup2 1: the unrestricted daily goes, GB never counts.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"us", "cup", "cup2"}));
    // The two cups tie and each reports the other, so the pair gives two messages with the ids
    // swapped.
    EXPECT_TRUE(Log.Contains(engine::LogType::Error, "Conflicting events with matching priority. cup2 & cup"));
    EXPECT_TRUE(Log.Contains(engine::LogType::Error, "Conflicting events with matching priority. cup & cup2"));
}

}  // namespace
}  // namespace kiln::testing
