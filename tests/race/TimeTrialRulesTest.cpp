/*
 * Checks the decisions around a time trial with plain values in place of a running race: when a
 * restart is allowed, how a lap is judged and recorded, which target time the HUD shows, when the
 * restart hint fires and which state the race again screen takes. The stateless rules are mostly
 * run over tables of cases that sit on both sides of a limit. CampaignRaceTarget and
 * RestartTutorialRunner keep state between calls, so there the order of the calls is part of the
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "race/modes/CampaignRaceAgain.h"
#include "race/modes/RestartTutorialRunner.h"
#include "race/modes/TimeTrialRules.h"

namespace kiln {
namespace {

using namespace TimeTrialRules;
using Stage = RaceManager::RaceStage;

TEST(TimeTrialRules, RestartNeedsTheRaceOrOneSecondOfCountdown) {
    EXPECT_TRUE(CanRestart(Stage::Race, 0.0f, 2.0f));
    EXPECT_FALSE(CanRestart(Stage::Countdown, 2.0f, 2.0f));
    EXPECT_FALSE(CanRestart(Stage::Countdown, 1.0f, 2.0f));  // exactly one second: not yet
    // With 2.0 as the third argument, the second has to fall below 1.0. A value of 0.99 leaves a
    // difference of 1.01 and passes, while 1.0 leaves exactly 1 and does not.
    EXPECT_TRUE(CanRestart(Stage::Countdown, 0.99f, 2.0f));
    EXPECT_FALSE(CanRestart(Stage::GameOver, 0.0f, 2.0f));
}

TEST(TimeTrialRules, ALapIsCompleteOnlyWithinQualifyingAndWithItsGhostWritten) {
    // The rows follow the checks in order: finished, within the qualifying time of 60000, ghost
    // recorded, ghost time equal to the lap time, ghost written. An empty Recorded means that
    // there is no ghost, and a null Error means that nothing may be logged as an error.
    struct Case {
        std::int32_t Finish;
        std::optional<std::int32_t> Recorded;
        bool Writes;
        LapOutcome Expected;
        const char* Error;
    } cases[] = {
        {-1, std::nullopt, true, LapOutcome::NotFinished, nullptr},
        {60010, 60010, true, LapOutcome::SlowerThanQualifying, nullptr},
        {60000, 60000, true, LapOutcome::Complete, nullptr},  // exactly the qualifying time
        {55000, std::nullopt, true, LapOutcome::NoRecording, "No ghost recorded for Time: 55000"},
        {55000, 54990, true, LapOutcome::TimeMismatch, "Ghost time mismatch; Expected: 55000 Recorded: 54990"},
        {55000, 55000, false, LapOutcome::WriteFailed, "Ghost failed to write to disk."},
    };
    for (const Case& c : cases) {
        // A new capture and a new save count for each row keep one case from adding to the next.
        engine::LogCapture log;
        int saves = 0;
        const LapOutcome outcome = EvaluateLap(c.Finish, 60000, c.Recorded, [&] {
            ++saves;
            return c.Writes;
        });
        EXPECT_EQ(outcome, c.Expected) << ToString(c.Expected);
        // The ghost is written only for a lap that is otherwise complete.
        EXPECT_EQ(saves, c.Expected == LapOutcome::Complete || c.Expected == LapOutcome::WriteFailed ? 1 : 0);
        if (c.Error != nullptr) {
            // This has to be an ASSERT, because the next line calls back() on the captured lines
            // and that needs at least one.
            ASSERT_EQ(log.Count(engine::LogType::Error), 1);
            EXPECT_NE(log.Lines().back().Message.find(c.Error), std::string::npos) << log.Lines().back().Message;
        } else {
            EXPECT_EQ(log.Count(engine::LogType::Error), 0);
        }
    }
}

TEST(TimeTrialRules, RecordLapSetsTheLapTimeOrAnIncompleteLapAndSaves) {
    MenuState menu;
    // The session starts with a best of 58000, so the first lap of 56000 improves on it.
    menu.StartRaceSession("t1", RaceType::Campaign, 58000);
    int saves = 0;
    const std::vector<std::int32_t> medals{60000, 55000, 50000};
    RecordLap(menu, true, {56000, 1234.9f, 10.7f}, &medals, [&] { ++saves; });
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, 56000);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, 56000);
    EXPECT_EQ(menu.ActiveRaceSession->CompletedLaps, 1);
    // An incomplete lap leaves the best time alone and sets the last finish time to -1 in place of
    // the 57000 passed in. It is still saved, which brings the count to 2.
    RecordLap(menu, false, {57000, 0.0f, 0.0f}, &medals, [&] { ++saves; });
    EXPECT_EQ(menu.ActiveRaceSession->PersonalBest, 56000);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
    EXPECT_EQ(saves, 2);
}

TEST(CampaignRaceTarget, TheTargetStepsFromGoldDownToQualifyingAsTheClockRuns) {
    CampaignRaceTarget target;
    target.SetupCampaignRaceView(-1, 70000, 45000, std::vector<std::int32_t>{60000, 55000, 50000});
    // Index 2 is gold at 50000, 1 is silver at 55000, 0 is bronze at 60000, and -1 means that no
    // medal is left. A limit belongs to its own medal: 50000 still aims for gold, and 50001 moves
    // on to silver.
    struct Case {
        std::int32_t Time, Index;
    } sweep[] = {{0, 2}, {50000, 2}, {50001, 1}, {55000, 1}, {55001, 0}, {60000, 0}, {60001, -1}};
    for (const Case& c : sweep) EXPECT_EQ(target.CurrentTimeToMedalIndex(c.Time, 0), c.Index) << c.Time;

    // Past gold with a rating ghost ahead: the ghost's time is the target until the clock passes it.
    target.SetupCampaignRaceView(49000, 70000, 45000, std::vector<std::int32_t>{60000, 55000, 50000});
    EXPECT_EQ(target.CurrentTimeToMedalIndex(10000, 48000), CampaignRaceTarget::RatingGhostIndex);
    // The clock has passed the ghost's 48000 but not gold's 50000, so the target falls back to
    // gold.
    EXPECT_EQ(target.CurrentTimeToMedalIndex(48001, 48000), 2);

    // Short or missing tables never read past their end.
    target.SetupCampaignRaceView(-1, 70000, 0, std::vector<std::int32_t>{60000});
    EXPECT_EQ(target.CurrentTimeToMedalIndex(1000, 0), -1);
    target.SetupCampaignRaceView(-1, 70000, 0, std::vector<std::int32_t>{60000, 55000});
    EXPECT_EQ(target.CurrentTimeToMedalIndex(1000, 0), 1);  // no gold time: silver is the best target
    EXPECT_EQ(target.CurrentTimeToMedalIndex(56000, 0), 0);
    target.SetupCampaignRaceView(-1, 70000, 0, std::nullopt);
    EXPECT_FALSE(target.ShowTargetPanel());
}

TEST(CampaignRaceTarget, TheCampaignHudChangesOnlyWhenTheTargetDoes) {
    CampaignRaceTarget target;
    target.SetupCampaignRaceView(-1, 70000, 0, std::vector<std::int32_t>{60000, 55000, 50000});
    // An empty result means that the HUD keeps what it shows. The first update has a result
    // because nothing has been shown yet.
    auto shown = target.OnUpdate(RaceType::Campaign, 0, 0, 0, -1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Shown, CampaignRaceTarget::Display::Kind::Medal);
    EXPECT_EQ(shown->Medal, Medal::Gold);
    EXPECT_EQ(shown->Time, 50000);
    EXPECT_FALSE(target.OnUpdate(RaceType::Campaign, 1000, 0, 0, -1));
    // One past bronze's 60000 leaves no medal to aim for, so the target becomes the qualifying
    // time.
    shown = target.OnUpdate(RaceType::Campaign, 60001, 0, 0, -1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Shown, CampaignRaceTarget::Display::Kind::Qualifying);
    EXPECT_EQ(shown->Time, 70000);
    // The daily race shows the rating ghost every frame; the tutorial shows nothing.
    shown = target.OnUpdate(RaceType::Daily, 1000, 48000, 42, 3);
    ASSERT_TRUE(shown);
    // The last three arguments, 48000, 42 and 3, turn up unchanged in the display.
    EXPECT_EQ(*shown, (CampaignRaceTarget::Display{CampaignRaceTarget::Display::Kind::RatingGhost, Medal::None, 48000,
                                                  42, 3}));
    EXPECT_TRUE(target.OnUpdate(RaceType::Daily, 1000, 48000, 42, 3));
    EXPECT_FALSE(target.OnUpdate(RaceType::Tutorial, 1000, 48000, 42, 3));
}

// Counts the overlay calls and keeps the last attention value, so a test can tell a repeated show
// from a single one.
struct HintView : IRestartHintView {
    int Shown = 0, Hidden = 0;
    bool Attention = false;
    void ShowHintOverlay() override { ++Shown; }
    void HideHintOverlay() override { ++Hidden; }
    void SetRestartAttention(bool on) override { Attention = on; }
};

TEST(RestartTutorialRunner, StuckTimeAddsUpOverSeparateSlowMoments) {
    RestartTutorialRunner runner;
    runner.Enabled = true;
    HintView view;
    // The two states differ just in their first field, 5 against 30, so that value alone decides
    // whether stuck time builds up.
    RestartHintCarState slow{5.0f, true, false, 0, 0.0f};
    RestartHintCarState fast{30.0f, true, false, 0, 0.0f};
    // Plays the given seconds as quarter-second frames: 1.0 gives 4 frames and 3.25 gives 13.
    // Since 0.25 is exact in binary, the summed time has no rounding error.
    auto run = [&](const RestartHintCarState& car, float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 4.0f); ++frame) {
            runner.Evaluate(view, car, 0.25f, false, Stage::Race);
        }
    };
    run(slow, 1.0f);
    run(fast, 1.0f);
    run(slow, 1.0f);
    run(fast, 1.0f);
    // Two slow seconds are not enough, and the third one fires the hint. The fast seconds in
    // between neither add to the stuck time nor clear it.
    EXPECT_FALSE(runner.DidFire);
    run(slow, 1.0f);
    EXPECT_TRUE(runner.DidFire);
    EXPECT_TRUE(view.Attention);
    EXPECT_EQ(view.Shown, 1);
    // After the attention time the button calms down and the overlay goes.
    run(fast, 3.25f);
    EXPECT_FALSE(view.Attention);
    EXPECT_EQ(runner.StuckTimer(), 0.0f);
    // Nothing runs outside the race or while paused.
    RestartTutorialRunner idle;
    idle.Enabled = true;
    // A hundred frames are 25 slow seconds, far beyond the three that fired above, so it must be
    // the pause or the stage that holds the hint back.
    for (int i = 0; i < 100; ++i) idle.Evaluate(view, slow, 0.25f, true, Stage::Race);
    for (int i = 0; i < 100; ++i) idle.Evaluate(view, slow, 0.25f, false, Stage::Countdown);
    EXPECT_FALSE(idle.DidFire);
}

TEST(RestartTutorialRunner, WallHitsShowTheOverlayOncePerResetHardConditionsEveryTime) {
    RestartTutorialRunner runner;
    runner.Enabled = true;
    HintView view;
    auto frame = [&](const RestartHintCarState& car) { runner.Evaluate(view, car, 0.5f, false, Stage::Race); };
    // Eight frames of half a second make 4 s, long enough for the attention to end. These frames
    // pass a collision count of 0, yet the later count of 1 is still not taken as new: a falling
    // count does not make the runner forget what it has seen.
    auto wait = [&] {
        for (int i = 0; i < 8; ++i) frame({30.0f, true, false, 0, 0.0f});
    };
    frame({30.0f, true, false, 1, 16.0f});  // a hard wall hit
    EXPECT_EQ(view.Shown, 1);
    wait();
    frame({30.0f, true, false, 1, 16.0f});  // no new collision
    EXPECT_EQ(view.Shown, 1);
    // The count has risen to 2, so this is a new hit, but 14 is too weak where 16 was enough.
    frame({30.0f, true, false, 2, 14.0f});  // too soft
    EXPECT_EQ(view.Shown, 1);
    frame({30.0f, true, false, 3, 20.0f});  // fires, but the overlay was shown already
    EXPECT_TRUE(view.Attention);
    EXPECT_EQ(view.Shown, 1);
    wait();
    frame({30.0f, true, true, 3, 0.0f});  // off the track: hard, shown again
    EXPECT_EQ(view.Shown, 2);
    // Reset also restores the one overlay that wall hits may show, so the next hard hit raises the
    // count to 3.
    runner.Reset(view);
    EXPECT_FALSE(runner.DidFire);
    EXPECT_FALSE(view.Attention);
    frame({30.0f, true, false, 1, 16.0f});  // counts start again after a reset
    EXPECT_EQ(view.Shown, 3);
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST(CampaignRaceAgain, TheStateFollowsMedalLockChallengesAndTheTracksMedal) {
    using namespace CampaignRaceAgain;
    // A track without a medal gives the default state whatever the other values are. With a medal,
    // the lock leads to the bronze state. Without the lock, a challenge on this track keeps the
    // default, and challenges found just on other tracks give the state for no track challenges.
    struct Case {
        std::int32_t TrackChallenges, Challenges;
        bool MedalLock, TrackMedal;
        std::string_view State;
    } cases[] = {
        {0, 0, true, true, BronzeMedals_AnimationState},
        {0, 2, false, true, NoTrackChallenges_AnimationState},
        {1, 2, false, true, Default_AnimationState},
        {0, 2, false, false, Default_AnimationState},
        {0, 0, true, false, Default_AnimationState},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupCampaignState(c.TrackChallenges, c.Challenges, c.MedalLock, c.TrackMedal), c.State);
    }
}

TEST(CampaignRaceAgain, TheMedalLockPointsAtAnOpenTrackWithoutAMedal) {
    TitleData::Fields fields;
    for (const char* id : {"a", "b"}) {
        TitleData::TrackData track;
        track.RegionId = "r";
        track.TierId = "t";
        fields.TrackData.insert_or_assign(id, track);
    }
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t", tier);
    fields.RegionData.insert_or_assign("r", TitleData::RegionData{});
    TitleData title;
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    PlayerData player;
    auto result = std::make_unique<PlayerData::TierResult>("r", 2);
    // Both lists use the same index for a track: entry 0 has bronze and is open, entry 1 has no
    // medal and is locked.
    result->Medals = {Medal::Bronze, Medal::None};
    result->LockStates = {false, true};
    // The raw pointer is taken before the move empties result. The object itself stays where it is
    // and now belongs to the player, so changes made through the pointer below reach the data
    // under test.
    PlayerData::TierResult* tierResult = result.get();
    player.MutableTierResults().insert_or_assign("t", std::move(result));

    using CampaignRaceAgain::ShowMedalLock;
    EXPECT_FALSE(ShowMedalLock(title, player, true, 0));  // the only track without a medal is locked
    tierResult->LockStates[1] = false;
    EXPECT_TRUE(ShowMedalLock(title, player, true, 0));
    EXPECT_FALSE(ShowMedalLock(title, player, true, 1));   // a challenge on this track comes first
    EXPECT_FALSE(ShowMedalLock(title, player, false, 0));  // no medal here yet
    // The tier now asks for 3 medals, while the player holds one in it.
    tierResult->MedalLockCount = 3;                         // a locked tier offers nothing
    EXPECT_FALSE(ShowMedalLock(title, player, true, 0));
}

}  // namespace
}  // namespace kiln
