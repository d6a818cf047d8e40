// The menu state, the device settings and the notification schedule.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/records/PlayFabJsonSerializer.h"
#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/NotificationScheduler.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/device/LocalNotifications.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/TextResources.h"
#include "tests/engine/StorageTestSupport.h"

namespace kiln::testing {
namespace {

// Reads in binary mode, so the text is the file's exact bytes. A file that cannot be opened gives
// an empty string.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Opening replaces any earlier content. The temporary stream closes at the end of this
    // statement, so the text is on disk before the next load reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MenuStateTest, ARaceSessionKeepsItsBestsLapByLap) {
    MenuState::RaceSession session;
    session.Start("t", RaceType::Campaign, 65000);
    // The lap beats 65000, so the best moves to 64000 while the old best is kept. The comparison
    // time is the best that stood before this lap, not the new one.
    session.SetNewLapTime(64000);
    EXPECT_EQ(session.PersonalBest, 64000);
    EXPECT_EQ(session.PreviousPersonalBest, 65000);
    EXPECT_TRUE(session.WasPBRun);
    EXPECT_EQ(session.PersonalBestComparisonTime(), 65000);
    // A slower lap leaves the best alone, and the comparison time is now the 64000 it failed to
    // beat.
    session.SetNewLapTime(66000);
    EXPECT_EQ(session.PersonalBest, 64000);
    EXPECT_FALSE(session.WasPBRun);
    EXPECT_EQ(session.PersonalBestComparisonTime(), 64000);
    // An incomplete lap sets the finish time to -1 and is not counted, so CompletedLaps stays at
    // 2.
    session.SetIncompleteLap();
    EXPECT_EQ(session.LastFinishTime, -1);
    EXPECT_EQ(session.CompletedLaps, 2);
    EXPECT_EQ(session.PersonalBestComparisonTime(), 64000);

    MenuState::RaceSession fresh;
    // A time of 0 is not taken as a best, although the session has none yet; -1 means no best.
    fresh.SetNewLapTime(0);
    EXPECT_EQ(fresh.PersonalBest, -1);
    fresh.SetNewLapTime(70000);
    EXPECT_EQ(fresh.PersonalBest, 70000);
}

TEST(MenuStateTest, ClientVersionChangesClearWhatTheOldVersionLeft) {
    struct Case {
        std::int32_t last;
        bool ghostOptionsReset;
        bool progressionCleared;
    };
    // The rows sit on both sides of two limits. Versions up to 3, including -1, reset the ghost
    // options, and versions up to 4 clear the unseen items. So 4 loses only the items, while 5 and
    // 6 keep both.
    for (const Case c : {Case{-1, true, true}, Case{3, true, true}, Case{4, false, true}, Case{5, false, false},
                         Case{6, false, false}}) {
        MenuState menu;
        menu.OnDeserialized();
        menu.LastClientVersion = c.last;
        menu.GhostNamePlates = true;
        // One unseen item is enough to show whether the progression data was cleared.
        menu.SetVisualCustomisationItemUnseen("rims", "", "", VehicleCustomisationCategory::WheelRims);
        menu.VerifyClientVersion(6);
        EXPECT_EQ(menu.GhostNamePlates, !c.ghostOptionsReset) << c.last;
        EXPECT_EQ(menu.HasNewVisualCustomisations(), !c.progressionCleared) << c.last;
        EXPECT_EQ(menu.LastClientVersion, 6);
    }
}

TEST(MenuStateTest, LayoutsAndChallengesSurviveASaveAndATruncatedFileLoadsAsNew) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const engine::PersistentData data(folder.Path());
    const engine::TextResources resources(folder.Path() / "resources");
    auto serializer = std::make_shared<PlayFabJsonSerializer>(data, resources);
    {
        MenuState menu;
        menu.SetSerializer(serializer);
        // The folder is still empty here. This call also gives the record its name, which
        // Serialize uses later without being told it again.
        menu.Deserialize("kiln-p1-Prefs");
        // The index -1 selects the custom control scheme, so ActiveControlScheme returns it after
        // the reload instead of a built-in one.
        menu.ActiveControlSchemeIndex = -1;
        UserTouchInputControlScheme scheme;
        scheme.Left = {10, 20, 150, 150};
        scheme.Accelerator = {1, 2, 3, 4};
        menu.CustomControlScheme = scheme;
        Challenge::ChallengeState state;
        state.Id = "c";
        state.UniqueId = "u";
        state.CurrentValue = 2;
        // The map is keyed by the unique id "u", not by the id "c", and owns the challenge.
        menu.Challenges.insert_or_assign("u", std::make_unique<Challenge>(state));
        ASSERT_TRUE(menu.Serialize());
        // Serialize flattens the scheme into one list of floats, four for each rectangle. Left
        // takes places 0 to 3, and Accelerator is the fourth rectangle, so its first value, 1,
        // stands at 3 * 4 = 12.
        ASSERT_TRUE(menu.CustomControlSchemeRaw.has_value());
        EXPECT_EQ(std::vector<float>(menu.CustomControlSchemeRaw->begin(), menu.CustomControlSchemeRaw->begin() + 4),
                  (std::vector<float>{10, 20, 150, 150}));
        EXPECT_EQ((*menu.CustomControlSchemeRaw)[12], 1.0f);
    }
    MenuState loaded;
    loaded.SetSerializer(serializer);
    ASSERT_TRUE(loaded.LoadOrReset("kiln-p1-Prefs"));
    ASSERT_TRUE(loaded.ActiveControlScheme().has_value());
    EXPECT_EQ(loaded.ActiveControlScheme()->Left, (UserTouchInputControlScheme::Rect{10, 20, 150, 150}));
    ASSERT_TRUE(loaded.Challenges.contains("u"));
    EXPECT_EQ(loaded.Challenges.at("u")->CurrentValue(), 2);
    EXPECT_EQ(loaded.GameSummary->Index, 2);  // every load begins a session

    const std::string text = ReadText(folder.Path() / "kiln-p1-Prefs.json");
    // Half of the JSON text cannot be parsed, so the load returns false and leaves a new record,
    // not a partly filled one.
    WriteText(folder.Path() / "kiln-p1-Prefs.json", text.substr(0, text.size() / 2));
    MenuState truncated;
    truncated.SetSerializer(serializer);
    EXPECT_FALSE(truncated.LoadOrReset("kiln-p1-Prefs"));
    EXPECT_TRUE(truncated.Challenges.empty());
    EXPECT_FALSE(truncated.CustomControlScheme.has_value());
    EXPECT_EQ(truncated.ActiveControlSchemeIndex, 0);
    // The saved index is lost with the file, so the count of sessions begins at 1 again.
    EXPECT_EQ(truncated.GameSummary->Index, 1);
}

TEST(ApplicationStateTest, DefaultsBoundsAndAFileEditedByHand) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const engine::PersistentData data(folder.Path());
    const engine::TextResources resources(folder.Path() / "resources");
    auto serializer = std::make_shared<PlayFabJsonSerializer>(data, resources);
    ApplicationState state;
    state.SetSerializer(serializer);
    const std::string name = ApplicationState::FileNameFor("device");
    EXPECT_TRUE(state.LoadOrReset(name));  // no file: a new record
    EXPECT_EQ(state.DefaultPerformanceTierIndex, -1);
    EXPECT_EQ(state.Units, UnitSystem::Metric);
    EXPECT_EQ(state.Volume, 100.0f);
    EXPECT_FALSE(state.Language.has_value());

    WriteText(folder.Path() / (name + ".json"),
                          R"({"Volume":"1e9","SFXVolume":"40","PreferredAuthenticator":"7"})");
    // The file's values are strings that hold JSON themselves, so "40" is read as the number 40.
    // The volume of 1e9 and the authenticator 7 are out of range and end up as 100 and -1, while
    // the good value beside them is kept.
    EXPECT_TRUE(state.LoadOrReset(name));
    EXPECT_EQ(state.Volume, 100.0f);
    EXPECT_EQ(state.SFXVolume, 40.0f);
    EXPECT_EQ(state.PreferredAuthenticator, -1);

    // This text has a value of the wrong type and lacks its closing brace. The load fails as a
    // whole: SFXVolume returns to 100 and keeps neither the 40 in this text nor the one loaded
    // before.
    WriteText(folder.Path() / (name + ".json"), R"({"Volume":"\"loud\"","SFXVolume":"40")");
    EXPECT_FALSE(state.LoadOrReset(name));
    EXPECT_EQ(state.SFXVolume, 100.0f);
}

TEST(ApplicationStateTest, ANewTieringTableRetiersOnlyAnAutomaticChoice) {
    const std::vector<PerformanceTier> tiers(3);
    ApplicationState automatic;
    // Equal default and automatic tiers mark the choice as automatic. The stored table version 1
    // is older than 2, so the tier moves from 1 to 2.
    automatic.DefaultPerformanceTierIndex = automatic.AutoPerformanceTierIndex = 1;
    automatic.AutoTierDatabaseVersion = 1;
    const auto retiered = automatic.DecidePerformanceTier(2, 2, 3, tiers);
    EXPECT_EQ(retiered.TierIndex, 2);
    EXPECT_EQ(automatic.AutoTierDatabaseVersion, 2);

    ApplicationState chosen;
    // The default tier 0 differs from the automatic tier 1, which marks it as chosen by hand. It
    // is kept, but the new table version is still recorded and the result asks for a save.
    chosen.DefaultPerformanceTierIndex = 0;
    chosen.AutoPerformanceTierIndex = 1;
    chosen.AutoTierDatabaseVersion = 1;
    const auto kept = chosen.DecidePerformanceTier(2, 2, 3, tiers);
    EXPECT_EQ(kept.TierIndex, 0);
    EXPECT_TRUE(kept.Save);
    EXPECT_EQ(chosen.AutoTierDatabaseVersion, 2);

    ApplicationState unknown;
    // Nothing is stored and no tier is known for the device, so the decision is tier 0 for now
    // together with a request for the tiering test.
    const auto tested = unknown.DecidePerformanceTier(1, std::nullopt, 3, tiers);
    EXPECT_EQ(tested.TierIndex, 0);
    EXPECT_TRUE(tested.RunTieringTest);
}

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service and the server clock are global settings that point into this fixture.
        // TearDown has to reset both, or they would refer to a destroyed object.
        engine::LocalNotifications::SetCurrent(&Service);
        // The clock reads Now on each call, so a test moves time just by assigning to it.
        TitleData::SetServerClock([this] { return Now; });
        TitleData::Fields title;
        TitleData::RegionData region;
        region.RaceType = RaceType::Daily;
        title.RegionData = {{"daily", region}};
        TitleData::TierData tier;
        tier.RegionId = "daily";
        title.TierData = {{"dt", tier}};
        TitleData::TrackData track;
        track.RegionId = "daily";
        track.TierId = "dt";
        track.RaceType = RaceType::Daily;
        title.TrackData = {{"d0", track}};
        TitleData::DailyRaceScheduleData race;
        race.TrackId = "d0";
        race.TrackDataId = "d0";
        // This name links the race to the player's statistic "d0", which the reward test sets.
        race.StatisticName = "d0";
        race.StartDateUTC = "2026-06-01T00:00:00Z";
        race.EndDateUTC = "2026-06-01T17:00:00Z";
        race.RewardClaimStartDateUTC = "2026-06-01T18:00:00Z";
        title.DailyRaceSchedule = engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData>{{"r", race}};
        Title.SetBoundFields(std::move(title));
        Title.OnRefreshed();
        Scheduler._channels = {NotificationScheduler::Channel{}};
        Scheduler._channels[0].Id = "daily";
        // Reminder offsets count from the race's end at 17:00, so -2 and -1 give 15:00 and 16:00.
        // Reward offsets count from the claim start at 18:00 and are 3 higher, so 1 and 2 give
        // 19:00 and 20:00.
        for (int offset : {-2, -1}) {
            NotificationScheduler::Notification n;
            n.ChannelId = "daily";
            n.TitleStringId = "RACE";
            n.OffsetHours = offset;
            Scheduler._challengesAndDailyNotifications.push_back(n);
            n.TitleStringId = "REWARD";
            n.OffsetHours = offset + 3;
            Scheduler._challengesAndDailyRewardNotifications.push_back(n);
        }
        // The title is passed as a function, so the scheduler asks for it when needed instead of
        // holding a fixed pointer.
        Scheduler.Initialise(nullptr, [this] { return &Title; });
        PlayerData::Fields fields;
        fields.Challenges.emplace();
        fields.CompletedTutorials = engine::OrderedMap<std::string, bool>{{"Challenges_Unlocked", true}};
        Player.SetBoundFields(std::move(fields));
        Player.OnRefreshed();
    }
    void TearDown() override {
        engine::LocalNotifications::SetCurrent(nullptr);
        TitleData::SetServerClock(nullptr);
    }
    // Keeps the service's own order, so the tests check the sequence of deliveries as well as
    // their times.
    std::vector<engine::DateTime> Deliveries() const {
        std::vector<engine::DateTime> times;
        for (const auto& n : Service.Scheduled()) {
            times.push_back(n.DeliveryTime);
        }
        return times;
    }
    // Gives a UTC time on the day of the race, so hours compare directly with the schedule's
    // dates.
    static engine::DateTime At(int hour, int minute = 0) {
        return engine::DateTime(2026, 6, 1, hour, minute, 0, engine::DateTimeKind::Utc);
    }

    engine::LogCapture Log;
    engine::LocalNotifications Service;
    // Each test gets a new fixture and so starts at 12:00, before the race ends.
    engine::DateTime Now = At(12);
    TitleData Title;
    PlayerData Player;
    NotificationScheduler Scheduler;
};

TEST_F(NotificationTest, RemindersComeBeforeTheRaceEndsAndSkipTheFirstWhenItIsTooClose) {
    const std::vector<std::string> details{"UserReadOnlyData-Details"};
    Scheduler.ScheduleNotifications(Player, details);
    EXPECT_EQ(Deliveries(), (std::vector<engine::DateTime>{At(15), At(16)}));
    // Now is 16:59:30, half a minute before the race ends, when both planned reminder times have
    // passed.
    Now = At(16, 59) + engine::TimeSpan::FromSeconds(30);
    Scheduler.ScheduleNotifications(Player, details);
    ASSERT_EQ(Service.Scheduled().size(), 1u);
    EXPECT_EQ(Service.Scheduled()[0].DeliveryTime, Now + engine::TimeSpan::FromSeconds(-3600));
    // Same ids on every run: the earlier ones were cancelled by them.
    EXPECT_EQ(Service.Cancelled().size(), 8u);
}

TEST_F(NotificationTest, ATimeSwitchesToTheRewardTemplatesAndOtherBindingsChangeNothing) {
    PlayerData::Fields fields;
    fields.Challenges.emplace();
    fields.CompletedTutorials = engine::OrderedMap<std::string, bool>{{"Challenges_Unlocked", true}};
    // Statistics hold the maximum minus the lap time, so a shorter time gives a higher value. This
    // entry stands for a time of 50000 on the race's track.
    fields.Statistics = {{"d0", Globals::LeaderboardMaxValue - 50000}};
    Player.SetBoundFields(std::move(fields));
    Player.OnRefreshed();
    // The second argument names the bindings that changed. A currency change has no bearing on
    // notifications, so nothing is scheduled even though the player now has a time.
    Scheduler.ScheduleNotifications(Player, {"VirtualCurrency"});
    EXPECT_TRUE(Service.Scheduled().empty());
    Scheduler.ScheduleNotifications(Player, {"Statistics"});
    EXPECT_EQ(Deliveries(), (std::vector<engine::DateTime>{At(19), At(20)}));
}

TEST_F(NotificationTest, WithoutAServiceNothingIsCancelledAndTheErrorIsLogged) {
    engine::LocalNotifications::SetCurrent(nullptr);
    // SetUp has already initialised the scheduler with a service, so it is initialised again after
    // the service is taken away.
    Scheduler.Initialise(nullptr, [this] { return &Title; });
    Scheduler.ScheduleNotifications(Player, {"Statistics"});
    EXPECT_TRUE(Log.Contains(engine::LogType::Error, "Attempted to send notification manager before initialising."));
}

}  // namespace
}  // namespace kiln::testing
