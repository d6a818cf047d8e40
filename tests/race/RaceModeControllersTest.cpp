#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostHandle.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/RaceModeControllers.h"
#include "race/modes/RaceOverview.h"
#include "tests/race/RaceFixture.h"
#include "vehicles/VehicleController.h"

namespace kiln {
namespace {

using test::RaceFixture;
using Stage = RaceManager::RaceStage;
using Tutorials = PlayerData::Tutorials;

// A power of two, so the value is exact in a float and 32 of them add up to exactly one second.
constexpr float Frame = 1.0f / 32.0f;

// A ghost service whose recorder holds the lap the player just drove.
struct FakeGhosts : IRaceModeGhosts {
    // Owns the handles. LoadedGhosts gives out raw pointers into it, which stay valid when the
    // vector grows because each handle has its own allocation.
    std::vector<std::unique_ptr<GhostHandle>> Handles;
    // A function, not a value, because the finish time is unknown when a test sets this up. Left
    // unset, it means that there is no recording.
    std::function<std::optional<std::int32_t>()> Recorded;
    // The result SaveLastRecording reports. Saves counts the attempts, whether or not they
    // succeed.
    bool Writes = true;
    int Saves = 0;
    std::vector<GhostChoice> Replays;
    std::vector<std::string> Downloads;

    void Add(const std::string& id, const std::string& name, std::int32_t time) {
        auto handle = std::make_unique<GhostHandle>();
        handle->Id = id;
        handle->Name = name;
        handle->Time = time;
        handle->Ghost = std::make_unique<Ghost>();
        // Matches the track id that MakeTitle and the session in SetUp use.
        handle->Ghost->TrackId = "test";
        Handles.push_back(std::move(handle));
    }
    std::vector<const GhostHandle*> LoadedGhosts() const override {
        std::vector<const GhostHandle*> list;
        for (const auto& handle : Handles) list.push_back(handle.get());
        return list;
    }
    bool HasLoadedGhost(std::int32_t) const override { return false; }
    void SetMaxDurationSeconds(std::int32_t) override {}
    // Keeps each choice in order, so the last entry is the ghost chosen most recently.
    void SetReplayGhost(std::int32_t, const GhostChoice& choice) override { Replays.push_back(choice); }
    std::optional<std::int32_t> LastRecordingTime() const override { return Recorded ? Recorded() : std::nullopt; }
    bool SaveLastRecording() override {
        ++Saves;
        return Writes;
    }
    void DownloadTrackGhost(const TitleData::GhostMetadata& ghost) override { Downloads.push_back(ghost.Id()); }
};

// Turns screen calls into lines of text, so tests can check both their order and their number.
// Hiding an overlay changes its flag but writes no line, so the log counts how often one was
// shown, and OverlayShown tells whether it is up now.
struct Screens : ITutorialRaceScreens {
    std::vector<std::string> Log;
    // Indexed by the enum's integer value, so the size has to grow with TutorialOverlay.
    bool Overlays[3] = {false, false, false};
    void ShowRaceView(bool countdown) override { Log.push_back(countdown ? "view countdown" : "view race"); }
    void OpenPause() override { Log.push_back("pause"); }
    void OpenRaceResults() override { Log.push_back("results"); }
    void ShowReplayTarget(const ReplayTargetInfo& target) override {
        Log.push_back("ghost " + (target.Shown ? target.Name : std::string("none")));
    }
    void OpenDialogue(const std::string& header, const std::vector<std::string>& ids) override {
        // Logs the number of ids, not the ids: header H with two strings becomes "dialogue H x2".
        Log.push_back("dialogue " + header + " x" + std::to_string(ids.size()));
    }
    void OpenControls(bool tutorial) override { Log.push_back(tutorial ? "controls tutorial" : "controls"); }
    void OpenPowerslideIntro() override { Log.push_back("lesson intro"); }
    void OpenPowerslide() override { Log.push_back("lesson"); }
    void OpenEndRace() override { Log.push_back("end race"); }
    void ShowOverlay(TutorialOverlay overlay) override {
        Overlays[static_cast<int>(overlay)] = true;
        Log.push_back("show " + std::string(ToString(overlay)));
    }
    void HideOverlay(TutorialOverlay overlay) override { Overlays[static_cast<int>(overlay)] = false; }
    bool OverlayShown(TutorialOverlay overlay) const override { return Overlays[static_cast<int>(overlay)]; }
    // Compares whole lines, so counting "controls" does not include "controls tutorial".
    int Count(const std::string& line) const { return static_cast<int>(std::count(Log.begin(), Log.end(), line)); }
};

// The fixture's straight as the title data's campaign track "test".
std::unique_ptr<TitleData> MakeTitle(std::int32_t qualifyingTime) {
    TitleData::Fields fields;
    TitleData::TrackData track;
    // The track names its tier and region, and the tier names its region, so all three entries
    // have to use the same ids.
    track.RegionId = "r";
    track.TierId = "t";
    track.QualifyingTime = qualifyingTime;
    // Bronze comes first and gold last: a qualifying time of 60000 gives 59000, 58000 and 57000
    // ms.
    track.MedalTimes = {qualifyingTime - 1000, qualifyingTime - 2000, qualifyingTime - 3000};
    fields.TrackData.insert_or_assign("test", track);
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t", tier);
    fields.RegionData.insert_or_assign("r", TitleData::RegionData{});
    auto title = std::make_unique<TitleData>();
    title->SetBoundFields(std::move(fields));
    title->OnRefreshed();
    return title;
}

// Gives each test a loaded race and an open campaign session without a best time. The test makes
// the controller itself, because the title data and the controller type differ between tests.
class RaceModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.Load();
        menu.StartRaceSession("test", RaceType::Campaign, -1);
    }
    // Hands out pointers to members and to the caller's title, so a test has to create the title
    // before the controller that uses it. Saving the menu state only raises a counter.
    RaceModeServices Services(const TitleData* title) {
        RaceModeServices services;
        services.Race = fixture.race;
        services.Menu = &menu;
        services.Title = title;
        services.Player = &playerData;
        services.TutorialSteps = &steps;
        services.Ghosts = &ghosts;
        services.Screens = &screens;
        services.SignedInPlayer = {"p1", "Player"};
        services.SaveMenuState = [this] { ++menuSaves; };
        return services;
    }
    // Frames until the controller leaves for its results (or the cap).
    int RunToResults(RaceControllerBase& controller, int maxFrames = 4000) {
        int frames = 0;
        while (screens.Count("results") + screens.Count("end race") == 0 && frames < maxFrames) {
            // The race moves first, so the controller sees the stage and clock of the same frame.
            fixture.Frame(Frame);
            controller.OnUpdate(Frame);
            ++frames;
        }
        // Reaching the cap looks like a normal return, so callers check the screen log afterwards.
        return frames;
    }
    // Tests the condition before each frame, so no frame runs if it is false from the start. It
    // also stops silently at the cap, and tests therefore assert the state they waited for.
    void RunWhile(RaceControllerBase& controller, const std::function<bool()>& condition, int maxFrames = 4000) {
        for (int i = 0; i < maxFrames && condition(); ++i) {
            fixture.Frame(Frame);
            controller.OnUpdate(Frame);
        }
    }

    RaceFixture fixture;
    MenuState menu;
    PlayerData playerData;
    // Keeps a reference to playerData, which has to be declared above it.
    PlayerDataTutorialSteps steps{playerData};
    FakeGhosts ghosts;
    Screens screens;
    int menuSaves = 0;
};

TEST_F(RaceModeTest, ACampaignLapFromCountdownToResultsIsRecordedWithItsGhost) {
    auto title = MakeTitle(60000);
    ghosts.Add("other", "Olga", 57000);
    // Evaluated when the controller asks, so it gives the time of the lap just driven and not the
    // value at set-up.
    ghosts.Recorded = [this] { return std::optional(fixture.race->LocalPlayer()->FinishTime); };
    CampaignRaceController controller(Services(title.get()));
    fixture.FullThrottle();
    controller.OnBeforeTransitionIn();
    controller.OnTransitionInComplete();
    EXPECT_TRUE(controller.AutomatedSyncsPaused());
    EXPECT_EQ(fixture.manager->Stage, Stage::Countdown);
    ASSERT_EQ(ghosts.Replays.size(), 1u);
    EXPECT_EQ(ghosts.Replays[0].Name, "Bronze");  // no best yet: the nearest ghost under the bronze name
    EXPECT_EQ(ghosts.Replays[0].TargetTime, 59000);
    RunToResults(controller);
    ASSERT_EQ(screens.Count("results"), 1);
    const std::int32_t finish = fixture.race->LocalPlayer()->FinishTime;
    ASSERT_GT(finish, 0);
    EXPECT_EQ(controller.LastLap().Outcome, TimeTrialRules::LapOutcome::Complete);
    // The gold time is 57000 ms here, which full throttle on the short straight beats easily.
    EXPECT_EQ(controller.LastLap().Medal, Medal::Gold);
    EXPECT_EQ(ghosts.Saves, 1);
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, finish);
    EXPECT_EQ(menu.ActiveRaceSession->CompletedLaps, 1);
    EXPECT_EQ(menuSaves, 1);
    // Frames until the results exit begins record nothing more.
    for (int i = 0; i < 3; ++i) controller.OnUpdate(Frame);
    EXPECT_EQ(menu.ActiveRaceSession->CompletedLaps, 1);
    EXPECT_TRUE(menu.ActiveRaceSession->WasPBRun);
    EXPECT_EQ(ghosts.Saves, 1);
    // Syncs stay paused for as long as the race screen is in, and leaving it releases them.
    controller.OnBeforeTransitionOut();
    EXPECT_FALSE(controller.AutomatedSyncsPaused());

    // Racing again from the results: the screen comes in on a race that is over and restarts it.
    screens.Log.clear();
    controller.OnBeforeTransitionIn();
    EXPECT_EQ(fixture.manager->Stage, Stage::Countdown);
    // Past gold the rating ghost is chased; this track has no ratings yet, so the own best stands in.
    EXPECT_TRUE(ghosts.Replays.back().UsingPersonalBestFallbackGhost);
}

TEST_F(RaceModeTest, ALapSlowerThanQualifyingFinishesButSavesNoGhost) {
    // One second is less than the car needs for the straight, so the lap finishes but cannot
    // qualify.
    auto title = MakeTitle(1000);
    ghosts.Recorded = [this] { return std::optional(fixture.race->LocalPlayer()->FinishTime); };
    CampaignRaceController controller(Services(title.get()));
    fixture.FullThrottle();
    controller.OnBeforeTransitionIn();
    RunToResults(controller);
    EXPECT_EQ(screens.Count("results"), 1);
    EXPECT_EQ(controller.LastLap().Outcome, TimeTrialRules::LapOutcome::SlowerThanQualifying);
    EXPECT_EQ(ghosts.Saves, 0);
    // Both times stay at -1, so a lap that is too slow leaves no trace in the session even though
    // the results screen opens.
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, -1);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
}

TEST_F(RaceModeTest, RestartWaitsOneSecondOfCountdownAndTheBackKeyPausesOnce) {
    auto title = MakeTitle(60000);
    CampaignRaceController controller(Services(title.get()));
    controller.OnBeforeTransitionIn();
    const std::int32_t restarts = controller.Restarts();
    fixture.Frame(Frame);
    controller.HandleRestart();  // within the first second: ignored
    EXPECT_EQ(controller.Restarts(), restarts);
    // The countdown starts at 2 s, so a timer below 0.9 means that over a second has passed and a
    // restart is accepted.
    RunWhile(controller, [&] { return fixture.manager->StartTimer >= 0.9f; });
    controller.HandleRestart();
    EXPECT_EQ(controller.Restarts(), restarts + 1);
    EXPECT_EQ(fixture.manager->StartTimer, fixture.config->RaceStartDuration);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);  // the abandoned lap counts as incomplete

    EXPECT_TRUE(controller.HandleTransitionBack());
    EXPECT_FALSE(controller.HandleTransitionBack());  // the pause screen is not shown yet
    EXPECT_EQ(screens.Count("pause"), 1);
    controller.OnBeforeTransitionIn();  // back from the pause screen: resumed, not restarted
    EXPECT_EQ(controller.Restarts(), restarts + 1);
    // Ends the race by hand, so the refusal below comes from the race being over and not from a
    // pause still pending.
    fixture.race->FinishRace();
    EXPECT_FALSE(controller.HandleTransitionBack());  // never over a race that is over
}

TEST_F(RaceModeTest, AnExpiredOffTrackTimeRestartsTheLapAtOnce) {
    auto title = MakeTitle(60000);
    CampaignRaceController controller(Services(title.get()));
    fixture.FullThrottle();
    controller.OnBeforeTransitionIn();
    // Waits for the race stage and then for half a second on the clock, so there is a running lap
    // to abandon.
    RunWhile(controller, [&] { return fixture.manager->Stage != Stage::Race || fixture.manager->CurrentRaceTime() < 500; });
    const std::int32_t restarts = controller.Restarts();
    // Set by hand and followed by OnUpdate without a race frame, so the rules get no step in which
    // to work these values out again.
    fixture.rules->IsOffTrack = true;
    fixture.rules->OffTrackGraceTime = 0.0f;
    controller.OnUpdate(Frame);
    EXPECT_EQ(controller.Restarts(), restarts + 1);
    EXPECT_EQ(fixture.manager->Stage, Stage::Countdown);
    EXPECT_EQ(controller.LastLap().Outcome, TimeTrialRules::LapOutcome::NotFinished);
    EXPECT_EQ(screens.Log.back(), "view countdown");
}

TEST_F(RaceModeTest, TheRestartButtonAfterTheHintCompletesTheRestartStepOnce) {
    auto title = MakeTitle(60000);
    CampaignRaceController controller(Services(title.get()));
    controller.OnBeforeTransitionIn();
    EXPECT_TRUE(controller.RestartHint().Enabled);
    // Standing still on the grid: stuck for three seconds of racing.
    RunWhile(controller, [&] { return !controller.RestartHint().DidFire; });
    ASSERT_TRUE(controller.RestartHint().DidFire);
    // Stands for a press of the restart button. No race frame runs in between, so OnUpdate alone
    // has to read it.
    fixture.scheme->Restart = true;
    controller.OnUpdate(Frame);
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::Restart));
    // Completing the step switches the hint off, so the player is not shown it again.
    EXPECT_FALSE(controller.RestartHint().Enabled);
}

// ---- the tutorial race ----

class TutorialRaceTest : public RaceModeTest {
protected:
    // Uses short event ids that tests can fire through the rules' trigger event. The two
    // introduction strings are what make the dialogue line end in "x2".
    TutorialRaceTest() {
        settings._introEventDelay = 1.0f;
        settings._introHeaderStringId = "H";
        settings._introStringIds = {"A", "B"};
        settings._steeringEventId = "steer";
        settings._powerslideEventId = "slide";
        settings._powerslideTutorialEventId = "lesson";
        settings._powerslideTimeDilationScale = 0.05f;
    }
    FTUERaceSettings settings;
};

TEST_F(TutorialRaceTest, EveryStepComesInOrderWithItsPrompts) {
    FTUERaceController controller(Services(nullptr), screens, settings);
    fixture.FullThrottle();
    controller.OnBeforeTransitionIn();
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::Introduction));
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::Tiering));
    // The introduction and tiering steps are completed on entry, but the race introduction is
    // still open, so its dialogue is due.
    EXPECT_TRUE(controller.IntroEventDue());
    // The introduction opens once a second of countdown has passed, pausing it.
    RunWhile(controller, [&] { return screens.Count("dialogue H x2") == 0; });
    EXPECT_LT(fixture.manager->StartTimer, 1.0f);
    // The dialogue may come up to one frame late, and a frame is about 0.03 s, so the timer has to
    // lie just under 1.
    EXPECT_GT(fixture.manager->StartTimer, 0.9f);
    EXPECT_TRUE(fixture.race->Paused);
    // Stands for the dialogue closing. The tag tells the controller which screen gave focus back,
    // and from that it picks the next one.
    controller.OnFocusRegained(std::string(FTUERaceController::DialogueFocusTag));
    EXPECT_EQ(screens.Log.back(), "controls tutorial");
    controller.OnFocusRegained(std::string(FTUERaceController::ControlsFocusTag));
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::Race_Introduction));
    EXPECT_FALSE(fixture.race->Paused);
    EXPECT_EQ(fixture.manager->StartTimer, fixture.config->RaceStartDuration);  // a fresh countdown

    RunWhile(controller, [&] { return fixture.manager->Stage != Stage::Race; });
    // Triggers arrive through the rules' event, and the id is matched against the settings.
    fixture.rules->OnRaceEventTrigger.Invoke("steer");
    fixture.rules->OnRaceEventTrigger.Invoke("steer");  // never stacked
    EXPECT_EQ(screens.Count("show steering"), 1);
    fixture.rules->OnRaceEventTrigger.Invoke("lesson");
    // Time slows over a second; the race pauses on the first frame at the lesson's scale.
    RunWhile(controller, [&] { return screens.Count("lesson intro") == 0; }, 200);
    ASSERT_EQ(screens.Count("lesson intro"), 1);
    EXPECT_LE(fixture.race->TimeScale, settings._powerslideTimeDilationScale);
    EXPECT_TRUE(fixture.race->Paused);
    controller.OnFocusRegained(std::string(FTUERaceController::PowerslideIntroFocusTag));
    EXPECT_EQ(screens.Log.back(), "lesson");
    controller.OnFocusRegained(std::string(FTUERaceController::PowerslideFocusTag));
    EXPECT_FALSE(fixture.race->Paused);
    // Closing the lesson resumes the race while it is still slow, and the scale then climbs back
    // to exactly 1.
    RunWhile(controller, [&] { return fixture.race->TimeScale < 1.0f; }, 200);
    EXPECT_EQ(fixture.race->TimeScale, 1.0f);
    fixture.rules->OnRaceEventTrigger.Invoke("slide");
    EXPECT_EQ(screens.Count("show powerslide"), 1);

    // The tutorial race leaves through the end race screen instead of the results, and
    // RunToResults stops at either.
    RunToResults(controller);
    EXPECT_EQ(screens.Count("end race"), 1);
    ASSERT_TRUE(menu.GameSummary.has_value());
    // The summary holds whole seconds, so the clock's milliseconds are divided with the remainder
    // dropped.
    EXPECT_EQ(menu.GameSummary->Tutorials.IntroRace_Duration, fixture.manager->CurrentRaceTime() / 1000);
    // The fresh countdown after the introduction does not count as a restart by the player.
    EXPECT_EQ(menu.GameSummary->Tutorials.IntroRace_Restarts, 0);

    // The outro sends the summary, then the name dialogue leads to the menu.
    std::vector<std::string> exits;
    engine::Json sent;
    // The three callbacks send the summary, open the name dialogue and go to the menu. All of them
    // write to one list, so the check below covers their order too.
    FTUEOutroController outro(steps, {[&](const std::string& name, const engine::Json& body) {
                                           exits.push_back(name);
                                           sent = body;
                                       },
                                       [&] { exits.push_back("name"); }, [&] { exits.push_back("menu"); }});
    // Before the transition in delivers the tiers, the body reports -1.
    EXPECT_EQ(outro.RaceTelemetryEventBody().at("CurrentPerformanceTier"), -1);
    outro.OnBeforeTransitionIn(2, 1, "timings");
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::Race_Complete));
    outro.OnUpdate(false, true);  // not interactable yet
    outro.OnUpdate(true, true);
    // A repeated update must add nothing: the list below holds each exit once.
    outro.OnUpdate(true, true);
    outro.OnFocusRegained(std::string(FTUEOutroController::ChangeNameFocusTag));
    EXPECT_EQ(exits, (std::vector<std::string>{"player_race_summary", "name", "menu"}));
    EXPECT_EQ(sent, engine::ParseJson(
                        R"({"Track":"FTUE","CurrentPerformanceTier":2,"AutoPerformanceTier":1,"RaceTimings":"timings"})"));
    EXPECT_TRUE(playerData.HasCompletedTutorial(Tutorials::DriverName));
}

TEST_F(TutorialRaceTest, HoldingTheBrakeOneAndAHalfSecondsShowsTheWarning) {
    // Completed beforehand, so no introduction dialogue pauses the countdown.
    playerData.CompleteTutorial(Tutorials::Race_Introduction);
    FTUERaceController controller(Services(nullptr), screens, settings);
    controller.OnBeforeTransitionIn();
    EXPECT_FALSE(controller.IntroEventDue());
    RunWhile(controller, [&] { return fixture.manager->Stage != Stage::Race; });
    VehicleController* car = fixture.race->LocalPlayer()->Controller();
    // Runs the controller alone, without race frames, so the brake stays as set here and only the
    // controller's own timing moves. The brake is released at the end, but the controller sees
    // that only at its next update.
    auto hold = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            car->BrakePosition = 1.0f;
            controller.OnUpdate(1.0f / 16.0f);
        }
        car->BrakePosition = 0.0f;
    };
    hold(22);  // 1.375 s
    // An update with the brake released clears the time held. Without it the two holds would add
    // up to 2.75 s and show the warning.
    controller.OnUpdate(1.0f / 16.0f);
    hold(22);
    EXPECT_EQ(screens.Count("show brake warning"), 0);
    hold(24);  // 1.5 s
    EXPECT_EQ(screens.Count("show brake warning"), 1);
    fixture.rules->OnRaceEventTrigger.Invoke("anything");  // any trigger hides it
    EXPECT_FALSE(screens.OverlayShown(TutorialOverlay::BrakeWarning));
}

TEST_F(TutorialRaceTest, ARestartInTheRaceCountsTheAbandonedLapOneInTheCountdownNothing) {
    playerData.CompleteTutorial(Tutorials::Race_Introduction);
    // Created up front, so the zeros after the countdown restart can be read even though that
    // restart records nothing.
    menu.GameSummary.emplace();
    FTUERaceController controller(Services(nullptr), screens, settings);
    fixture.FullThrottle();
    controller.OnBeforeTransitionIn();
    // Goes past the first second of the countdown, in which a restart would be ignored.
    RunWhile(controller, [&] { return fixture.manager->StartTimer >= 0.5f; });
    controller.HandleRestart();  // in the countdown
    EXPECT_EQ(menu.GameSummary->Tutorials.IntroRace_Restarts, 0);
    EXPECT_EQ(menu.GameSummary->Tutorials.IntroRace_Duration, 0);

    // The clock stops a little above 2500 ms, which the summary records as 2 s.
    RunWhile(controller, [&] { return fixture.manager->Stage != Stage::Race || fixture.manager->CurrentRaceTime() < 2500; });
    // Set straight before the restart with no frame in between, so the summary has to show exactly
    // these values.
    fixture.rules->NumCollisions = 3;
    fixture.rules->NumDriftCollisions = 1;
    fixture.rules->FramesSpentDrifting = 40;
    fixture.rules->TotalDriftSteeringDeceleration = 12.9f;
    controller.HandleRestart();
    const auto& t = menu.GameSummary->Tutorials;
    EXPECT_EQ(t.IntroRace_Restarts, 1);
    EXPECT_EQ(t.IntroRace_Duration, 2);
    EXPECT_EQ(t.IntroRace_Collisions, 3);
    EXPECT_EQ(t.IntroRace_PowerslideCollisions, 1);
    EXPECT_EQ(t.IntroRace_DriftFrames, 40);
    // The float is truncated, not rounded: 12.9 becomes 12.
    EXPECT_EQ(t.IntroRace_TotalFrameDriftDeceleration, 12);
    EXPECT_EQ(fixture.manager->Stage, Stage::Countdown);
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST_F(RaceModeTest, TheRaceRootOpensTheRaceRecordWithTheBestAndTheRaceScreen) {
    int opened = 0;
    RaceRootController root(Services(nullptr), [&] { ++opened; });
    // Closes the session that SetUp opened, so the one checked below must come from the start
    // event.
    menu.EndRaceSession();
    root.OnTimelineEventMarker("SomethingElse");
    root.OnStartRaceEvent(RaceType::Daily);
    // Checked after both calls, so it also proves that the unknown marker opened nothing.
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(menu.ActiveRaceSession.has_value());
    EXPECT_EQ(menu.ActiveRaceSession->TrackId, "test");
    EXPECT_EQ(menu.ActiveRaceSession->RaceType, RaceType::Daily);
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, -1);  // no result on the track yet
    EXPECT_EQ(menuSaves, 1);
}

TEST(FTUEIntroduction, ContinueComesTwoSecondsAfterTheAnimation) {
    FTUEIntroductionController intro;
    intro.OnBeforeTransitionIn(nullptr);
    // These 25 s of frames do not count towards the wait, because it begins only when the
    // animation has ended.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(intro.OnUpdate(0.25f, false));  // the animation still runs
    // Counts frames that return false, so the one that reports the end is not part of the total.
    int frames = 0;
    while (!intro.OnUpdate(0.25f, true) && frames < 100) ++frames;
    EXPECT_EQ(frames, 8);  // 2 s of 0.25 s frames, then the frame that drops below 0
    EXPECT_TRUE(intro.CanContinue());
    EXPECT_FALSE(intro.OnUpdate(0.25f, true));  // played once
}

TEST(RaceOverview, TheOverviewShowsTheTracksRegionAndDifficulty) {
    TitleData::Fields fields;
    TitleData::TrackData track;
    track.RegionId = "r";
    track.TierId = "t";
    fields.TrackData.insert_or_assign("test", track);
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t", tier);
    TitleData::RegionData region;
    region.NameStringId = "REGION_R";
    fields.RegionData.insert_or_assign("r", region);
    TitleData title;
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    MenuState menu;
    RaceOverviewData data = RaceOverviewData::Setup(title, menu, "test", RaceType::Campaign);
    EXPECT_TRUE(data.Found);
    EXPECT_EQ(data.RegionNameStringId, "REGION_R");
    EXPECT_EQ(data.TierDifficulty, 0);
    EXPECT_EQ(data.TrackImagePath, title.FindTrack("test")->ImagePath());
    EXPECT_EQ(data.ShownChallenge, nullptr);
    // With the last argument false, the image path stays empty.
    EXPECT_TRUE(RaceOverviewData::Setup(title, menu, "test", RaceType::Campaign, false).TrackImagePath.empty());
    // An unknown track is reported through Found and is not treated as an error.
    EXPECT_FALSE(RaceOverviewData::Setup(title, menu, "missing", RaceType::Campaign).Found);
}

}  // namespace
}  // namespace kiln
