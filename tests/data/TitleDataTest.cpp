/*
 * Checks how TitleData turns server records into linked regions, tiers, tracks, schedule items and
 * rewards. Most tests fill a Fields value, pass it through SetBoundFields and then OnRefreshed,
 * and read the derived objects back by id. A recording connection lets one test answer statistics
 * calls by hand, and the last test loads the stored seed through the real binding. The server
 * clock is static and shared by the tests, so those that set it must clear it again.
 */
#include "core/storage/PlayFabJsonDatabaseBinding.h"
#include "core/storage/PlayFabJsonReadOnlyFileDatabaseConnection.h"
#include "data/DailyRaceRotation.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/TextResources.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kiln::testing {
namespace {

using namespace std::chrono_literals;
using engine::DateTime;
using engine::DateTimeKind;
using engine::LogType;


// Medal times run from the slowest limit to the fastest: bronze, silver, gold. Each test varies
// the parents, the scene and the race type, since these decide the numbering.
TitleData::TrackData TrackRecord(std::string region, std::string tier, std::string scene,
                                 RaceType type = RaceType::Campaign) {
    TitleData::TrackData record;
    record.RegionId = std::move(region);
    record.TierId = std::move(tier);
    record.SceneName = std::move(scene);
    record.RaceType = type;
    record.MedalTimes = {80000, 70000, 60000};
    return record;
}

TitleData::RegionData RegionRecord(RaceType type = RaceType::Campaign) {
    TitleData::RegionData record;
    record.RaceType = type;
    // This id becomes the last part of the region's image path, "UI-TrackCommon/icon".
    record.IconImageId = "icon";
    return record;
}

// The region id is the link to the parent; a tier whose region is missing is dropped on refresh.
TitleData::TierData TierRecord(std::string region) {
    TitleData::TierData record;
    record.RegionId = std::move(region);
    record.BackgroundImageId = "bg";
    return record;
}

// One region "r" with tiers "t0" and "t1", a daily region "d" with tier "dt".
TitleData::Fields BaseFields() {
    TitleData::Fields fields;
    fields.Parameters.emplace();
    // The benchmark id is the legend's id on tracks that have no legend ghost of their own.
    fields.Parameters->BenchmarkId = "bench";
    // Order of insertion counts: "r" goes in before "d" and gets index 0, which alphabetical order
    // would reverse.
    fields.RegionData.insert_or_assign("r", RegionRecord());
    fields.RegionData.insert_or_assign("d", RegionRecord(RaceType::Daily));
    fields.TierData.insert_or_assign("t0", TierRecord("r"));
    fields.TierData.insert_or_assign("t1", TierRecord("r"));
    fields.TierData.insert_or_assign("dt", TierRecord("d"));
    return fields;
}

class TitleDataTest : public ::testing::Test {
protected:
    // A test may install a clock that refers to its own local variables. Those are gone once the
    // test body ends, so the clock must be cleared before anything asks for the time again.
    void TearDown() override { TitleData::SetServerClock(nullptr); }

    // Takes the fields by value, so a test can keep its copy, change one record and refresh again.
    // The derived objects are built in OnRefreshed, so setting the fields alone is not enough for
    // the lookups.
    void Refresh(TitleData::Fields fields) {
        mTitle.SetBoundFields(std::move(fields));
        mTitle.OnRefreshed();
    }
    // For ids that must exist; the check puts the id into the failure text. Tests that expect no
    // track call FindTrack themselves.
    const TitleData::Track& TrackOf(const std::string& id) {
        const TitleData::Track* track = mTitle.FindTrack(id);
        EXPECT_NE(track, nullptr) << id;
        return *track;
    }

    TitleData mTitle;
    engine::LogCapture mLog;
};

TEST_F(TitleDataTest, IndicesFollowServerOrderAndSharedScenesShareANumber) {
    TitleData::Fields fields = BaseFields();
    // A and B share the scene "sA" on purpose. C is inserted after X, yet it is numbered within
    // its own tier and gets index 2.
    fields.TrackData.insert_or_assign("A", TrackRecord("r", "t0", "sA"));
    fields.TrackData.insert_or_assign("B", TrackRecord("r", "t0", "sA"));
    fields.TrackData.insert_or_assign("X", TrackRecord("r", "t1", "sX"));
    fields.TrackData.insert_or_assign("C", TrackRecord("r", "t0", "sC"));
    // Daily records are numbered across their region, whatever their tier.
    fields.TrackData.insert_or_assign("D1", TrackRecord("d", "dt", "sD1", RaceType::Daily));
    // There is no tier record called "other", but D2 still takes a number in region "d", which
    // makes D3 the third.
    fields.TrackData.insert_or_assign("D2", TrackRecord("d", "other", "sD2", RaceType::Daily));
    fields.TrackData.insert_or_assign("D3", TrackRecord("d", "dt", "sD3", RaceType::Daily));
    TitleData::DailyRaceScheduleData entry;
    entry.TrackId = "day1";
    // Both schedule entries point at the record D3, so one daily record yields two tracks with
    // different ids.
    entry.TrackDataId = "D3";
    entry.StartDateUTC = "2024-05-02T00:00:00Z";
    TitleData::DailyRaceScheduleData earlier = entry;
    earlier.TrackId = "day0";
    earlier.StartDateUTC = "2024-05-01T00:00:00Z";
    fields.DailyRaceSchedule.emplace();
    // The later race is inserted first, so that insertion order and date order differ in the
    // checks below.
    fields.DailyRaceSchedule->insert_or_assign("late", entry);
    fields.DailyRaceSchedule->insert_or_assign("early", earlier);
    Refresh(std::move(fields));

    struct Case {
        const char* id;
        std::int32_t index, tierIndex, nameIndex;
    };
    // B repeats A's scene and so has name index 0 like A. C keeps 2, its own position: numbers are
    // skipped, not closed up. Both scheduled tracks take name index 2 from D3, while their own
    // indices, 0 for "day1" and 1 for "day0", follow insertion order and not the dates.
    for (const Case& c : {Case{"A", 0, 0, 0}, Case{"B", 1, 0, 0}, Case{"C", 2, 0, 2}, Case{"X", 0, 1, 0},
                          Case{"day1", 0, 0, 2}, Case{"day0", 1, 0, 2}}) {
        const TitleData::Track& track = TrackOf(c.id);
        EXPECT_EQ(track.Index(), c.index) << c.id;
        EXPECT_EQ(track.TierIndex(), c.tierIndex) << c.id;
        EXPECT_EQ(track.NameIndex(), c.nameIndex) << c.id;
    }
    mTitle.FindTrack("C")->SetLocalisationData("USA", "Easy");
    // The shown number is the name index plus one with two digits: index 2 gives "03".
    EXPECT_EQ(TrackOf("C").ShortName(), "Easy 03");
    EXPECT_EQ(TrackOf("C").FullName(), "USA Easy 03");
    EXPECT_EQ(TrackOf("C").UnlockEventKey(), "C-Unlock");
    EXPECT_EQ(TrackOf("A").ImagePath(), "UI-TrackMenu/sA_thumb");

    EXPECT_EQ(mTitle.RegionsOrder(), (std::vector<std::string>{"r", "d"}));
    EXPECT_EQ(mTitle.FindRegion("d")->Index(), 1);
    EXPECT_EQ(mTitle.FindRegion("r")->IconImagePath(), "UI-TrackCommon/icon");
    EXPECT_EQ(mTitle.FindTier("t1")->Index(), 1);
    // TierRecord leaves the race type alone; the region "d" is the one marked Daily.
    EXPECT_EQ(mTitle.FindTier("dt")->RaceType(), RaceType::Daily);
    EXPECT_EQ(mTitle.FindTier("t0")->Tracks(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(mTitle.TotalCampaignTracks(), 4);
    // Counts the two scheduled races, not the three daily records behind them. The four campaign
    // tracks are A, B, X and C.
    EXPECT_EQ(mTitle.TotalLimitedSeriesTracks(), 2);
    // Daily records are reached only through the schedule.
    EXPECT_EQ(mTitle.FindTrack("D1"), nullptr);
    ASSERT_EQ(mTitle.DailyRaceSchedule().size(), 2u);
    // The list is sorted by start date. An item's unique id is its key in the schedule, "early",
    // and not its track id, "day0".
    EXPECT_EQ(mTitle.DailyRaceSchedule()[0]->UniqueId(), "early");
    EXPECT_EQ(mTitle.DailyRaceSchedule()[1]->StartDate(), DateTime(2024, 5, 2, 0, 0, 0, DateTimeKind::Utc));
}

TEST_F(TitleDataTest, OnlyAChangedRecordRedoesItsDerivedValues) {
    TitleData::Fields fields = BaseFields();
    fields.TrackData.insert_or_assign("A", TrackRecord("r", "t0", "sA"));
    fields.TrackData.insert_or_assign("B", TrackRecord("r", "t0", "sB"));
    // Passes a copy, because the same fields are refreshed twice more below.
    Refresh(fields);
    const TitleData::Track* a = mTitle.FindTrack("A");
    // The localised state serves as a marker: it is set from outside, and a track that derives its
    // values anew loses it. If it survives a refresh, the track was left alone.
    for (const char* id : {"A", "B"}) {
        mTitle.FindTrack(id)->SetLocalisationData("R", "T");
    }
    // FindTier returns a pointer to a const tier, and localising changes the tier, hence the cast.
    const_cast<TitleData::Tier*>(mTitle.FindTier("t0"))->SetLocalisationData("R", "T", "lock");

    // Equal records must leave the objects in place, so that pointers held elsewhere and texts
    // already localised stay valid.
    Refresh(fields);
    EXPECT_EQ(mTitle.FindTrack("A"), a);  // identity kept
    EXPECT_TRUE(TrackOf("A").Localised());
    EXPECT_TRUE(TrackOf("B").Localised());
    EXPECT_TRUE(mTitle.FindTier("t0")->Localised());

    // B alone changes. It must drop its localised state and take its icon name from the new scene,
    // while its neighbour A in the same tier keeps everything.
    fields.TrackData.at("B").MedalTimes[2] = 59000;
    fields.TrackData.at("B").SceneName = "sB2";
    Refresh(fields);
    EXPECT_TRUE(TrackOf("A").Localised());
    EXPECT_FALSE(TrackOf("B").Localised());
    EXPECT_EQ(TrackOf("B").IconName(), "sB2_thumb");
}

TEST_F(TitleDataTest, TrackWithoutStatisticsGetsTheEmptyOneAndTheFallbackLegend) {
    TitleData::Fields fields = BaseFields();
    fields.TrackData.insert_or_assign("A", TrackRecord("r", "t0", "sA"));
    fields.TrackData.insert_or_assign("B", TrackRecord("r", "t0", "sB"));
    fields.StatisticsData.emplace();
    // The entry under the key "XP" belongs to no track; its size is what XPLeaderboardSize
    // returns.
    TitleData::StatisticData xp;
    xp.Size = 42;
    fields.StatisticsData->insert_or_assign("XP", xp);
    TitleData::StatisticData b;
    // A table holds one time for each of 100 percentiles. With 500 in each place, a ghost of 500
    // sits on its percentile and one of 510 does not, which decides IsRatingGhost below.
    b.Percentiles = std::vector<std::int32_t>(100, 500);
    b.Name = "B_stat";
    b.Size = 7;
    fields.StatisticsData->insert_or_assign("B", b);
    TitleData::GhostData legend;
    legend.Id = "p1";
    legend.Name = "Legend";
    legend.Time = 500;
    legend.Rating = 0;
    TitleData::GhostData slower = legend;
    slower.Id = "p2";
    slower.Rating = 5;
    slower.Time = 510;
    // The ghost rated 5 comes before the one rated 0, so the result shows that the track sorts
    // them.
    fields.TrackSkillGhosts.insert_or_assign("B", std::vector<TitleData::GhostData>{slower, legend});
    Refresh(std::move(fields));

    const TitleData::Track& a = TrackOf("A");
    // Without statistics a track still has a full table, made of 100 zeros, and its own id as the
    // statistic's name. Readers need no special case for it.
    EXPECT_EQ(a.TrackSkillRatings(), std::vector<std::int32_t>(100, 0));
    EXPECT_EQ(a.StatisticPlayerCount(), 0);
    EXPECT_EQ(a.StatisticName(), "A");
    EXPECT_EQ(a.LegendId(), "bench");
    EXPECT_EQ(a.LegendName(), "Pitmoor");
    // The fallback legend's time is the first entry of the table, which is 0 here. Since the table
    // is not empty, the gold medal time of 60000 is not used.
    EXPECT_EQ(a.LegendTime(), 0);
    EXPECT_TRUE(a.LegendIsFallback());
    EXPECT_EQ(mTitle.XPLeaderboardSize(), 42);
    // An unknown statistic has size 0 and needs no check beforehand.
    EXPECT_EQ(mTitle.StatisticSize("nope"), 0);

    const TitleData::Track& bTrack = TrackOf("B");
    EXPECT_EQ(bTrack.StatisticName(), "B_stat");
    ASSERT_EQ(bTrack.TrackSkillGhosts().size(), 2u);
    EXPECT_EQ(bTrack.TrackSkillGhosts()[0]->Id(), "p1");  // sorted by rating
    EXPECT_TRUE(bTrack.TrackSkillGhosts()[0]->IsRatingGhost());
    EXPECT_FALSE(bTrack.TrackSkillGhosts()[1]->IsRatingGhost());
    EXPECT_EQ(bTrack.LegendId(), "p1");
    EXPECT_FALSE(bTrack.LegendIsFallback());
}

// Follows a chain of missing parents: the tier "orphan" is dropped for lack of a region, and so
// the track "lost" finds no tier. The first is logged as Info and the second as Error.
TEST_F(TitleDataTest, MissingParentsAreReportedAndSkipped) {
    TitleData::Fields fields = BaseFields();
    fields.TierData.insert_or_assign("orphan", TierRecord("nowhere"));
    fields.TrackData.insert_or_assign("lost", TrackRecord("r", "orphan", "sL"));
    fields.TrackData.insert_or_assign("A", TrackRecord("r", "t0", "sA"));
    TitleData::ChallengeRewardData reward;
    reward.ChallengeId = "ghost";
    fields.ChallengeRewardData.insert_or_assign("rw", reward);
    Refresh(std::move(fields));

    EXPECT_TRUE(mLog.Contains(LogType::Info, "Could not find region nowhere for tier orphan"));
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Could not find tier orphan for track lost"));
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Could not find challenge ghost for reward rw"));
    EXPECT_EQ(mTitle.FindTier("orphan"), nullptr);
    EXPECT_EQ(mTitle.FindTrack("lost"), nullptr);
    // "lost" was inserted before A but took no number, so A still starts at 0.
    EXPECT_EQ(TrackOf("A").Index(), 0);
    EXPECT_EQ(mTitle.TotalCampaignTracks(), 1);
    ASSERT_TRUE(mTitle.ChallengeRewards().contains("rw"));
    // A reward is kept even when its challenge is missing, unlike a tier or a track. Code that
    // walks the rewards must therefore expect a null challenge.
    EXPECT_EQ(mTitle.ChallengeRewards().at("rw")->Challenge(), nullptr);
}

// A connection that keeps each server-function call for the test to answer.
class RecordingConnection final : public DatabaseConnection {
    KILN_REFLECT(RecordingConnection)

public:
    using DatabaseConnection::Run;
    // Answers failure at once, because the test is concerned with calls that return a result. The
    // using-declaration above keeps the base class's other Run overloads visible, which this
    // override would otherwise hide.
    void Run(const std::string&, const engine::Json&, std::function<void(bool)> onComplete) override {
        onComplete(false);
    }
    // Pairs of parameter and callback in order of calling. The test answers one by invoking its
    // second part, at a time of its choice.
    std::vector<std::pair<engine::Json, std::function<void(std::any)>>> Calls;

protected:
    // Checks the function's name, then stores the callback without running it, so the request
    // stays open until the test answers it.
    void RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                      const engine::TypeDescriptor&, std::function<void(std::any)> onComplete) override {
        EXPECT_EQ(functionName, "FetchTrackStatistics");
        Calls.emplace_back(functionParameter, std::move(onComplete));
    }
    // Reads and writes do nothing: the test sets the bound fields directly.
    void ProcessReadRequests(const DatabaseRequestList&) override {}
    void ProcessWriteRequests(const DatabaseRequestList&) override {}
};
KILN_FIELD_TABLE(RecordingConnection, DatabaseConnection)

TEST_F(TitleDataTest, TrackStatisticsAreFetchedOnlyWhenDue) {
    DateTime now(2024, 1, 1, 12, 0, 0, DateTimeKind::Utc);
    // The clock captures the variable by reference, so assigning to "now" moves the title's time
    // without any waiting.
    TitleData::SetServerClock([&] { return now; });
    auto connection = std::make_shared<RecordingConnection>();
    auto title = TitleData::Asset(connection, {});
    TitleData::Fields fields = BaseFields();
    fields.TrackData.insert_or_assign("A", TrackRecord("r", "t0", "sA"));
    fields.TrackData.insert_or_assign("D", TrackRecord("d", "dt", "sD", RaceType::Daily));
    fields.TrackData.insert_or_assign("T", TrackRecord("r", "t0", "sT", RaceType::Tutorial));
    fields.DailyRaceSchedule.emplace();
    // Each entry uses the record's id as its track id too, so FindTrack("D") reaches the scheduled
    // track.
    for (const char* id : {"D", "T"}) {
        TitleData::DailyRaceScheduleData entry;
        entry.TrackId = id;
        entry.TrackDataId = id;
        fields.DailyRaceSchedule->insert_or_assign(id, entry);
    }
    title->SetBoundFields(std::move(fields));
    title->OnRefreshed();

    title->FetchTrackStatistics("D", false);  // just refreshed
    title->FetchTrackStatistics("T", true);   // tutorial tracks never
    // An id without a track sends no call, even with the second argument true.
    title->FetchTrackStatistics("none", true);
    EXPECT_TRUE(connection->Calls.empty());
    // One minute is enough for the daily track but not for the campaign track, so the two calls
    // below add one request between them.
    now = now + engine::TimeSpan::FromSeconds(60);
    title->FetchTrackStatistics("D", false);
    title->FetchTrackStatistics("A", false);  // campaign: 300 s
    ASSERT_EQ(connection->Calls.size(), 1u);
    EXPECT_EQ(connection->Calls[0].first, engine::Json({{"TrackId", "D"}}));
    // True skips the waiting time, so A is requested although its 300 s have not passed.
    title->FetchTrackStatistics("A", true);
    ASSERT_EQ(connection->Calls.size(), 2u);

    // A failed call changes nothing, so the request stays due.
    connection->Calls[0].second(std::any(std::optional<TitleData::TrackStatisticsResult>()));
    // The time has not moved since the failed call. A third request shows that neither sending nor
    // failing restarts the wait; a successful answer does, as checked below.
    title->FetchTrackStatistics("D", false);
    ASSERT_EQ(connection->Calls.size(), 3u);

    TitleData::TrackStatisticsResult result;
    result.TrackId = "D";
    // The ghosts are left without a value, so this answer updates the statistics alone.
    result.StatisticsData.emplace();
    result.StatisticsData->Name = "D_day";
    result.StatisticsData->Size = 9;
    connection->Calls[2].second(std::any(std::optional<TitleData::TrackStatisticsResult>(result)));
    EXPECT_EQ(title->FindTrack("D")->StatisticPlayerCount(), 9);
    // The answer reaches both the track and the title's table of statistics, which must agree.
    EXPECT_EQ(title->StatisticSize("D"), 9);
    title->FetchTrackStatistics("D", false);
    EXPECT_EQ(connection->Calls.size(), 3u);

    // An answer that comes after the title is gone reaches nothing.
    auto late = connection->Calls[1].second;
    // The callback was copied out and belongs to A's forced request, which is still open. It must
    // notice that the title is gone before it touches any track.
    title.reset();
    late(std::any(std::optional<TitleData::TrackStatisticsResult>(result)));
}

// The seed as the back-end service serves it: the stored keys, with the
// rotation expanded into the schedule.
std::shared_ptr<engine::TextAsset> ServedSeed(DateTime now) {
    // The rotation is stored as JSON text inside a JSON string, so it is taken out as a string and
    // parsed a second time. The schedule is then computed for the given time, which keeps the seed
    // usable on any date.
    const engine::TextResources resources(KILN_CONTENT_DIR);
    const auto seed = resources.Load("backend/TitleData");
    EXPECT_NE(seed, nullptr);
    engine::Json served = engine::ParseJson(seed->Text);
    const auto rotation =
        engine::ClientJsonPlugin::DeserializeObject<DailyRaceRotation>(served.at("DailyRaceRotation").get<std::string>());
    served["DailyRaceSchedule"] = engine::ClientJsonPlugin::SerializeObject(rotation.ScheduleAround(now));
    return std::make_shared<engine::TextAsset>(engine::TextAsset{"TitleData", engine::DumpJson(served)});
}

TEST(TitleDataSeedTest, SeedLoadsThroughTheBindingWithoutAWarning) {
    engine::LogCapture log;
    engine::MainThreadDispatcher dispatcher;
    engine::WorkerPool pool(2);
    // A fixed time makes the served race ids and the claimable list the same on each run. The same
    // value goes to the clock and to the seed, which must agree.
    const DateTime now(2026, 3, 14, 15, 9, 26, DateTimeKind::Utc);
    TitleData::SetServerClock([&] { return now; });

    auto connection = std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>(ServedSeed(now));
    auto binding =
        std::make_shared<PlayFabJsonDatabaseBinding>(connection, TitleData::DataMappings(), pool, dispatcher);
    // The binding's name is a serialised field, so it is set through the serializer. It comes back
    // below as the applied binding "TitleData-All".
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(Globals::TitleDataKey_All)}}, *binding);
    // Works on an instance cloned from the asset, which is initialised before its first refresh.
    std::unique_ptr<Database> clone = Database::Instantiate(*TitleData::Asset(connection, {binding}));
    auto& title = static_cast<TitleData&>(*clone);
    title.Initialize();

    std::optional<bool> outcome;
    title.Refresh(std::nullopt, [&](bool success) { outcome = success; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The refresh needs this thread's help: the connection works off its requests here, and work
    // handed back to the main thread runs in Pump. The deadline ends the loop if no answer comes;
    // the outcome is then empty and the check below fails.
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
        connection->ProcessRequests(5.0f);
        dispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(outcome, true);
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    EXPECT_EQ(log.Count(LogType::Error), 0);
    EXPECT_EQ(title.LastAppliedBindings(), (std::vector<std::string>{"TitleData-All"}));

    ASSERT_TRUE(title.Parameters().has_value());
    EXPECT_EQ(title.Parameters()->XPPerMillisecond, 0.1f);
    EXPECT_EQ(title.RegionsOrder(), (std::vector<std::string>{"usa", "alpine", "daily"}));
    for (const char* id : {"usa_easy_01", "usa_easy_02", "usa_easy_04", "usa_expert_02"}) {
        ASSERT_NE(title.FindTrack(id), nullptr) << id;
        EXPECT_EQ(title.FindTrack(id)->TrackSkillRatings()->size(), 100u) << id;
    }
    EXPECT_EQ(title.FindTier("usa_expert")->Index(), 3);
    EXPECT_EQ(title.TotalCampaignTracks(), 15);
    EXPECT_EQ(title.TotalLimitedSeriesTracks(), 4);  // the served daily races (see below)
    // In the seed each reward must find its challenge; a missing one would be kept with null.
    for (const auto& [id, reward] : title.ChallengeRewards()) {
        EXPECT_NE(reward->Challenge(), nullptr) << id;
    }
    EXPECT_TRUE(title.LocalisationStrings().contains("en-GB"));
    EXPECT_TRUE(title.LocalisationStrings().contains("Global"));

    // A current event always exists, whatever the day.
    for (const DateTime at : {now, DateTime(2031, 12, 31, 23, 59, 59, DateTimeKind::Utc)}) {
        const auto schedule = engine::ClientJsonPlugin::DeserializeObject<DailyRaceRotation>(
                                  engine::ParseJson(ServedSeed(at)->Text).at("DailyRaceRotation").get<std::string>())
                                  .ScheduleAround(at);
        int running = 0;
        for (const auto& [id, entry] : schedule) {
            // The start is inclusive and the end exclusive, so at the moment one race follows
            // another just one of them counts as running.
            running += ParseServerDate(entry.StartDateUTC) <= at && at < ParseServerDate(entry.EndDateUTC);
        }
        EXPECT_EQ(running, 1);
    }
    // The two races before today's are both still claimable (48 h after
    // their end), so both are served and listed, with today's and tomorrow's.
    ASSERT_EQ(title.DailyRaceSchedule().size(), 4u);
    // Sorted by start date, two past races come first, so today's is at index 2.
    EXPECT_EQ(title.DailyRaceSchedule()[2]->UniqueId(), "daily_20260314");
    std::vector<std::string> claimable;
    // Today's race is still running and tomorrow's has not begun, so neither can be claimed.
    for (const TitleData::DailyRaceScheduleItem* item : title.ClaimableDailyRaceScheduleItems()) {
        claimable.push_back(item->UniqueId());
    }
    EXPECT_EQ(claimable, (std::vector<std::string>{"daily_20260312", "daily_20260313"}));
    EXPECT_EQ(title.FindTrack("daily_20260314")->RaceType(), RaceType::Daily);
    // This test has no fixture to clear the clock, which refers to the local "now".
    TitleData::SetServerClock(nullptr);
}

}  // namespace
}  // namespace kiln::testing
