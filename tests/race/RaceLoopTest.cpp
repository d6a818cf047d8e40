/*
 * Checks how frames turn into fixed physics steps, how countdown, clock, pause, finish and reset
 * follow from each other, and that a scripted race repeats bit for bit. Tests build a RaceFixture,
 * call Load, start the race where they need it running, and push time through Frame, which runs
 * the steps. They read results back from the race manager, the rules and a call log filled by spy
 * components. Many float checks are exact on purpose, since the clock has to move by whole steps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/log/LogCapture.h"
#include "tests/race/RaceFixture.h"

namespace kiln {
namespace {

using test::RaceFixture;

// A frame of this length runs one step, while a 1/60 s frame runs two.
constexpr float kStep = RaceComponents::FixedStep;

// Counts steps through an event that fires once in each of them. The handler holds a reference to
// the local counter, so it has to be unsubscribed before the function returns.
int StepsOf(RaceFixture& race, float frame) {
    int steps = 0;
    const auto token = race.race->PhysicsSimulation().PreTransformUpdateEventHandlers.Subscribe([&] { ++steps; });
    race.Frame(frame);
    race.race->PhysicsSimulation().PreTransformUpdateEventHandlers.Unsubscribe(token);
    return steps;
}

TEST(RaceLoop, OneFixedStepRunsTheRaceManagerGhostsCarsAndCamerasInOrder) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    while (race.manager->Stage != RaceManager::RaceStage::Race) race.Frame(kStep);
    // Drops the entries from loading and the countdown, so the log holds a single step. The
    // comparison covers the whole list, so an extra call fails as surely as one out of order.
    race.log.clear();
    race.Frame(kStep);
    const test::CallLog expected = {"ghost.start Race", "rules.pre",  "effects.pre", "ghost.end", "camera.pre",
                                    "rules.post",       "effects.post", "ghost.post", "camera.post"};
    EXPECT_EQ(race.log, expected);
}

TEST(RaceLoop, TheCountdownTakes241StepsAndTheClockStartsOnTheNext) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    EXPECT_EQ(race.manager->Stage, RaceManager::RaceStage::Countdown);
    int steps = 0;
    while (race.manager->Stage == RaceManager::RaceStage::Countdown) {
        EXPECT_FALSE(race.rules->InputEnabled());
        // An assert, not an expect: if a frame ran no step, the countdown would not move and this
        // loop would not end.
        ASSERT_EQ(StepsOf(race, kStep), 1);
        ++steps;
    }
    EXPECT_EQ(steps, 241);
    EXPECT_TRUE(race.rules->InputEnabled());
    EXPECT_EQ(race.manager->CurrentRaceTimeSeconds(), 0.0f);
    // The step that ends the countdown leaves the clock at 0; the next one adds exactly one step.
    race.Frame(kStep);
    EXPECT_EQ(race.manager->CurrentRaceTimeSeconds(), kStep);
}

TEST(RaceLoop, AFrameRunsAtMostFiveStepsAndHalfTimeScaleKeepsTheCount) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    EXPECT_EQ(StepsOf(race, 1.0f / 60.0f), 2);
    // 0.1 s would hold twelve steps of 1/120 s, but the cap stops at five. The backlog is dropped,
    // not carried into the next frame, which the zero TimeToSimulate shows.
    EXPECT_EQ(StepsOf(race, 0.1f), 5);
    EXPECT_EQ(race.race->PhysicsSimulation().TimeToSimulate(), 0.0f);
    race.race->TimeScale = 0.5f;
    // Half scale turns 1/30 s into 1/60 s of race time, and the step shrinks by half too, so four
    // steps run, as many as at full speed.
    EXPECT_EQ(StepsOf(race, 1.0f / 30.0f), 4);
    EXPECT_EQ(engine::Time::fixedDeltaTime(), 0.5f * kStep);
}

TEST(RaceLoop, TheClockStandsAtTimeScaleZeroAndWhilePausedAndGoesOnAfter) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    while (race.manager->Stage != RaceManager::RaceStage::Race) race.Frame(kStep);
    for (int i = 0; i < 10; ++i) race.Frame(kStep);
    const float clock = race.manager->CurrentRaceTimeSeconds();
    race.race->TimeScale = 0.0f;
    EXPECT_EQ(StepsOf(race, 0.1f), 0);
    EXPECT_EQ(race.manager->CurrentRaceTimeSeconds(), clock);
    race.race->TimeScale = 1.0f;
    race.race->PauseRace();
    EXPECT_EQ(StepsOf(race, 0.1f), 0);
    EXPECT_EQ(race.manager->CurrentRaceTimeSeconds(), clock);
    race.race->ResumeRace();
    EXPECT_EQ(StepsOf(race, kStep), 1);
    // Exactly one step is added, so the 0.2 s spent at scale zero and in pause is not made up
    // later.
    EXPECT_EQ(race.manager->CurrentRaceTimeSeconds(), clock + kStep);
}

TEST(RaceLoop, FinishingArmsAPauseThatLandsOnTheThirdEighthSecondFrame) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    race.race->FinishRace();
    EXPECT_TRUE(race.manager->IsGameOver());
    // FinishRace arms a delay of 0.25 s. Two frames of 0.125 s use it up exactly, with no
    // rounding, and the race still runs after them; the pause comes with the third.
    race.Frame(0.125f);
    race.Frame(0.125f);
    EXPECT_FALSE(race.race->Paused);
    race.Frame(0.125f);
    EXPECT_TRUE(race.race->Paused);
}

TEST(RaceLoop, FinishingAnEndedRaceStillStopsGhostsAndCamerasAndArmsThePause) {
    RaceFixture race;
    race.Load();
    // A loaded race that was not started already counts as over, so FinishRace is called here on
    // an ended race and must not return early.
    ASSERT_TRUE(race.manager->IsGameOver());
    race.log.clear();
    race.race->FinishRace();
    EXPECT_EQ(race.log, (test::CallLog{"ghost.finished", "camera.finished"}));
    EXPECT_EQ(race.race->PauseDelay(), 0.25f);
}

TEST(RaceLoop, TimeDilationEasesWithTheFifthPowerAndEndsExactly) {
    RaceFixture race;
    race.Load();
    race.race->StartRace();
    race.race->StartTimeDilation(1.0f, 0.2f, 1.0f);
    EXPECT_EQ(race.race->TimeScale, 0.2f);
    race.Frame(0.5f);  // t = 1 at the first update
    EXPECT_FLOAT_EQ(race.race->TimeScale, 0.2f);
    // The first frame took t from 1 to 0.5, its full length although the scale was 0.2, so the
    // easing runs on unscaled time. Here 0.5 to the fifth power is 0.03125, which gives 0.2 +
    // 0.96875 * 0.8 = 0.975.
    race.Frame(0.25f);  // t = 0.5
    EXPECT_NEAR(race.race->TimeScale, 0.2f + (1.0f - 0.03125f) * 0.8f, 1e-6f);
    // Only 0.25 of t is left, so this frame overruns the end and the scale must land on 1 itself,
    // not close to it.
    race.Frame(0.5f);
    EXPECT_EQ(race.race->TimeScale, 1.0f);
}

TEST(RaceLoop, ResettingARunningRaceLeavesItPausedOnTheGridWithTheClockAtZero) {
    RaceFixture race;
    race.Load();
    race.FullThrottle();
    race.race->StartRace();
    // The countdown takes 241 of these frames, which leaves 159 for driving. The assert on z
    // proves that the car left the grid, so finding it back at 0 means something.
    for (int i = 0; i < 400; ++i) race.Frame(kStep);
    ASSERT_GT(race.car->transform()->position().z, 1.0f);
    race.log.clear();
    race.race->ResetRace();
    EXPECT_TRUE(race.race->Paused);
    EXPECT_EQ(race.manager->CurrentRaceTime(), 0);
    EXPECT_TRUE(race.manager->IsGameOver());
    EXPECT_NEAR(race.car->transform()->position().z, 0.0f, 1e-4f);
    EXPECT_EQ(race.log, (test::CallLog{"ghost.reset", "camera.reset"}));
    race.race->StartRace();
    // The next start gets the full countdown, not what an earlier one left over.
    EXPECT_EQ(race.manager->StartTimer, 2.0f);
}

TEST(RaceLoop, AFullThrottleLapCrossesTheCheckpointsInOrderAndFinishesOnAMultipleOf10ms) {
    RaceFixture race;
    race.Load();
    race.FullThrottle();
    std::vector<int> splits;
    race.rules->OnCheckpointCrossed.Subscribe([&](RaceBehaviour&) { splits.push_back(race.manager->CurrentRaceTime()); });
    race.race->StartRace();
    Player& player = *race.manager->GetPlayer(0);
    // The frame limit equals 60 s of race, so a car that gets stuck fails the assert below instead
    // of hanging the test.
    for (int i = 0; i < 30 * 60 && !player.Finished; ++i) race.Frame(1.0f / 30.0f);
    ASSERT_TRUE(player.Finished);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_LT(splits[0], splits[1]);
    // The finish time is cut down to a multiple of 10 ms and the splits are not, so a split just
    // before the line can exceed it by up to 9 ms. The 10 allows for that.
    EXPECT_LT(splits[1], player.FinishTime + 10);
    EXPECT_EQ(player.FinishTime % 10, 0);
    EXPECT_EQ(player.FinishTime, RaceManager::FinishTimeForClock(race.manager->CurrentRaceTimeSeconds()));
    EXPECT_TRUE(race.manager->IsGameOver());
    EXPECT_FALSE(race.rules->InputEnabled());
}

TEST(RaceLoop, TheFinishLineBeforeTheCheckpointsDoesNotFinish) {
    // The checkpoint lies at 80 and the finish at 40, so the car meets the finish line first.
    RaceFixture race({80.0f}, 40.0f);
    race.Load();
    race.FullThrottle();
    int missed = 0;
    race.rules->OnFinishMissedCheckpoints.Subscribe([&](RaceBehaviour&) { ++missed; });
    race.race->StartRace();
    for (int i = 0; i < 30 * 12; ++i) race.Frame(1.0f / 30.0f);
    EXPECT_EQ(missed, 1);
    EXPECT_FALSE(race.manager->GetPlayer(0)->Finished);
    // The crossed checkpoint proves that the car drove on past the finish line and that the race
    // kept running.
    EXPECT_EQ(race.rules->CheckpointTracker.CheckpointsCrossedCount, 1);
}

TEST(RaceManager, FinishTimesTruncateToTenMilliseconds) {
    struct Case {
        float Clock;
        int Finish;
    };
    // 59.999 tells truncation from rounding: it has to give 59990, where rounding would give
    // 60000.
    for (const Case c : {Case{63.458f, 63450}, Case{0.009f, 0}, Case{59.999f, 59990}, Case{1.0f, 1000}}) {
        EXPECT_EQ(RaceManager::FinishTimeForClock(c.Clock), c.Finish) << c.Clock;
    }
}

TEST(RaceManager, GridSlotsWrapWithTheOffsetAndAMissingGridIsLogged) {
    RaceFixture race;
    race.Load();
    engine::GameObject* second = engine::GameObject::Create("Grid1");
    race.track->StartGrid.push_back(second);
    // With two slots, player 0 gets (0 + 3) % 2 = 1, the second slot. Without the wrap the index
    // would be past the end.
    race.config->StartGridOffset = 3;
    EXPECT_EQ(race.manager->GridTransformForPlayerIndex(0), second->transform());
    EXPECT_EQ(race.manager->GetPlayer(1), nullptr);
    EXPECT_EQ(race.manager->GetPlayerForVehicle(race.vehicle)->PlayerIndex, 0);
    race.track->StartGrid.clear();
    // Has to exist before ResetRace, which looks up the grid and logs the error.
    engine::LogCapture capture;
    race.race->ResetRace();
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "No Start Grid for track."));
}

}  // namespace
}  // namespace kiln

#include "race/RaceRunner.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "tests/support/AllocationCounter.h"

namespace kiln {
namespace {

// The scripted driver through a short course; the hash covers the car's final bits.
RaceRunner::Result DriveScripted() {
    // Each call builds its own fixture, so two runs share nothing but process-wide state.
    test::RaceFixture race({100.0f, 200.0f}, 300.0f);
    race.Load();
    ScriptedDriverInputBinding driver(*race.vehicle, *race.track);
    race.scheme->AddInputBinding(&driver);
    RaceRunner runner(race.engine, *race.race);
    return runner.Run(120.0f);
}

TEST(RaceRunner, TwoRunsOfOneRaceEndWithTheSameTimeAndTheSameBits) {
    const RaceRunner::Result first = DriveScripted();
    const RaceRunner::Result second = DriveScripted();
    // Two runs that both failed to finish could also match, so the finish is asserted first.
    ASSERT_TRUE(first.Finished);
    EXPECT_EQ(first.CountdownSteps, 241);
    EXPECT_EQ(first.Splits.size(), 2u);
    EXPECT_EQ(first.FinishTime, second.FinishTime);
    EXPECT_EQ(first.Splits, second.Splits);
    EXPECT_EQ(first.Steps, second.Steps);
    EXPECT_EQ(first.StateHash, second.StateHash);
}

TEST(RaceRunner, ARaceStepAllocatesNothingAfterWarmUp) {
    test::RaceFixture race({100.0f, 200.0f}, 300.0f);
    race.Load();
    ScriptedDriverInputBinding driver(*race.vehicle, *race.track);
    race.scheme->AddInputBinding(&driver);
    race.race->StartRace();
    // 400 frames go well past the 241 countdown steps, so the warm-up includes real racing.
    for (int i = 0; i < 400; ++i) race.Frame(1.0f / 120.0f);
    // The spies' log would allocate; a real step records nothing.
    race.effects->Log = race.rules->Log = nullptr;
    // The cast is unchecked and relies on the fixture installing its spy types here.
    static_cast<test::SpyGhostRecorder*>(race.race->GhostRecorder.Get())->Log = nullptr;
    static_cast<test::SpyCameraManager*>(race.race->CameraManager.Get())->Log = nullptr;
    test::AllocationCounter counter;
    // Calls Step directly, so the count covers the physics step alone and not the rest of a frame.
    for (int i = 0; i < 600; ++i) race.race->PhysicsSimulation().Step();
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST(RaceLoop, ATierChangeRebuildsTheLightingWithPlayerZeroAsTheWeightSourceAndAnUnloadedCarLeaves) {
    test::RaceFixture race;
    race.Load();
    ASSERT_NE(race.race->TrackLighting(), nullptr);
    EXPECT_EQ(race.race->TrackLighting()->Vehicles().size(), 1u);
    EXPECT_EQ(race.race->TrackLighting()->PostEffectWeightSource.Get(), race.vehicle->Effects());
    // Cleared by hand, so the check after the tier change can pass only if the rebuild sets the
    // source again.
    race.race->TrackLighting()->PostEffectWeightSource = nullptr;
    PerformanceTier tier;
    tier.VideoTier = false;
    race.race->ApplyPerformanceSettings(tier);
    EXPECT_EQ(race.race->TrackLighting()->Vehicles().size(), 1u);
    EXPECT_EQ(race.race->TrackLighting()->PostEffectWeightSource.Get(), race.vehicle->Effects());
    EXPECT_FALSE(race.race->CurrentTier.VideoTier);

    // Unloading has to take the car out of the lighting, the vehicle manager and the simulation
    // alike.
    race.race->OnVehicleWillUnload(*race.vehicle);
    EXPECT_TRUE(race.race->TrackLighting()->Vehicles().empty());
    EXPECT_TRUE(race.race->VehicleManager().Vehicles().empty());
    EXPECT_EQ(race.race->PhysicsSimulation().VehicleCount(), 0);
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

// The track scene puts the race root before the loaded car; the controls must
// still be sampled before the frame's steps, so those steps consume them.
TEST(RaceLoop, TheStepsOfAFrameConsumeTheControlsOfThatFrameWhereverTheCarSits) {
    RaceFixture race;
    // Done before Load, so the root already stands first when the car joins the scene.
    race.race->transform()->SetAsFirstSibling();
    race.Load();
    race.race->StartRace();
    for (int i = 0; i < 300; ++i) race.Frame(1.0f / 30.0f);
    ASSERT_TRUE(race.rules->InputEnabled());
    // The throttle is still zero after ten seconds of frames, so the 1 below must come from the
    // single frame that follows.
    EXPECT_EQ(race.vehicle->Controller().ThrottlePosition, 0.0f);
    race.FullThrottle();
    race.Frame(1.0f / 30.0f);
    EXPECT_EQ(race.vehicle->Controller().ThrottlePosition, 1.0f);
}

}  // namespace
}  // namespace kiln
