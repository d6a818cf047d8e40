#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/curves/AnimationCurve.h"
#include "engine/loop/Time.h"
#include "engine/storage/PersistentData.h"
#include "race/Player.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostInputDriver.h"
#include "race/ghosts/GhostRecorder.h"
#include "race/ghosts/RacingLineMarker.h"
#include "race/TrackAccess.h"
#include "tests/race/RaceFixture.h"
#include "tests/vehicles/ReferenceCar.h"
#include "vehicles/Skidmarks.h"

namespace kiln {
namespace {

using Stage = RaceManager::RaceStage;
using engine::Vector3;

constexpr float Step = RaceComponents::FixedStep;

// A straight lap along +z at `speed` m/s, one frame per step, grounded; frames
// in [brakeFrom, brakeTo) brake.
std::unique_ptr<Ghost> StraightGhost(int frames, std::int32_t time, float metresPerFrame = 1.0f, int brakeFrom = -1,
                                     int brakeTo = -1) {
    auto ghost = std::make_unique<Ghost>();
    ghost->Clear();
    ghost->Id = "rival";
    ghost->Name = "Rival";
    ghost->TrackId = "test";
    ghost->Time = time;
    ghost->Finished = true;
    for (int i = 0; i < frames; ++i) {
        GhostFrame frame;
        frame.Position = Vector3(0.0f, 0.0f, metresPerFrame * static_cast<float>(i));
        frame.Speed = metresPerFrame * 120.0f;
        frame.Throttle = 127;
        frame.Brake = i >= brakeFrom && i < brakeTo ? 127 : 0;
        frame.SetGrounded(true);
        ghost->Frames.push_back(frame);
    }
    return ghost;
}

GhostRecorder::ReplayOptions NoOffset() { return GhostRecorder::ReplayOptions(0.0f); }

class GhostRecorderTest : public ::testing::Test {
protected:
    GhostRecorderTest() {
        ghostCar = race.AddGhostCar();
        auto* lineObject = engine::GameObject::Create("RacingLine");
        line = lineObject->AddComponent<Skidmarks>();
        race.race->RacingLine = line;
        race.Load();
    }

    GhostRecorder& recorder() { return race.Recorder(); }
    GhostRecorder::ReplayTarget& target() { return *recorder().GetReplayTarget(0); }
    Player& player() { return *race.manager->Players()[0]; }

    test::RaceFixture race;
    Vehicle* ghostCar = nullptr;
    Skidmarks* line = nullptr;
};

TEST_F(GhostRecorderTest, ALapIsAcceptedUnlessMoreThanTwoSecondsOfFramesAreMissing) {
    const struct {
        bool finished;
        std::int32_t time;
        int frames;
        bool accepted;
    } cases[] = {
        {true, 60000, 6960, true},   // 120 / 1000 × 60000 − 240
        {true, 60000, 6959, false},  // one frame short
        {true, 1000, 0, true},       // a lap under two seconds needs no frames
        {false, 60000, 7200, false},  // did not finish
        {true, 130000, 100, false},  // beyond the limit: cleared with the warning
    };
    for (const auto& c : cases) {
        GhostRecorder::RecordTarget& target = *recorder().GetRecordingTarget(0);
        target.LastRecording->Clear();
        target.ActiveRecording->Clear();
        target.ActiveRecording->Frames.resize(static_cast<std::size_t>(c.frames));
        player().Finished = c.finished;
        player().FinishTime = c.time;
        recorder().SaveGhosts();
        if (c.accepted) {
            EXPECT_EQ(target.LastRecording->Length(), c.frames) << c.time << " " << c.frames;
            EXPECT_EQ(target.LastRecording->Time, c.time);
            EXPECT_EQ(target.LastRecording->Id, "p1");
            EXPECT_EQ(target.LastRecording->TrackId, "test");
            EXPECT_EQ(target.LastRecording->RecordedFrameRate, 120);
            EXPECT_EQ(target.ActiveRecording->Length(), 0);
        } else {
            EXPECT_EQ(target.LastRecording->Length(), 0) << c.time << " " << c.frames;
            EXPECT_EQ(target.ActiveRecording->Length(), 0);
        }
    }
}

TEST_F(GhostRecorderTest, RecordingStopsAtTheLimitPlusTolerance) {
    EXPECT_EQ(recorder().MaxDurationSeconds(), 120);
    recorder().SetMaxDurationSeconds(60);
    EXPECT_EQ(recorder().MaxDurationSeconds(), 65);
    recorder().SetMaxDurationSeconds(1);  // 6 s: 720 frames
    recorder().StartRecording();
    GhostRecorder::RecordTarget& target = *recorder().GetRecordingTarget(0);
    for (int i = 0; i < 800; ++i) recorder().PostTransformUpdateFixedUpdate(Stage::Race);
    EXPECT_EQ(target.ActiveRecording->Length(), 720);
    EXPECT_FALSE(target.Active);
    // Nothing is recorded outside the race stage.
    recorder().StartRecording();
    recorder().PostTransformUpdateFixedUpdate(Stage::Countdown);
    EXPECT_EQ(target.ActiveRecording->Length(), 0);
}

TEST_F(GhostRecorderTest, AGhostAtItsOwnTimeRunsAtScaleOneAndEndsOnTime) {
    // 961 frames over 8000 ms.
    std::unique_ptr<Ghost> ghost = StraightGhost(961, 8000);
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 0, NoOffset());
    recorder().StartPlayback();
    ASSERT_TRUE(target().Active);
    EXPECT_EQ(ghostCar->Controller().SimulationMode(), SimulationModes::Ghost);
    int steps = 0;
    while (target().FrameIndex < ghost->Length() - 1 && steps < 2000) {
        recorder().PreTransformUpdateFixedUpdateEnd(Stage::Race);
        EXPECT_EQ(target().TimeScale, 1.0f);
        ++steps;
    }
    // The last frame shows at the start of the step after its time.
    EXPECT_NEAR(static_cast<float>(steps) * Step * 1000.0f, 8000.0f, 2.0f * Step * 1000.0f);
    // The car stands on the frame it was given.
    EXPECT_NEAR(ghostCar->gameObject()->transform()->position().z, ghost->Frames.back().Position.z, 1e-3f);
    // The end hands the car back to physics, braking hard.
    recorder().PostTransformUpdateFixedUpdate(Stage::Race);
    EXPECT_FALSE(target().Active);
    EXPECT_EQ(ghostCar->Controller().SimulationMode(), SimulationModes::Physics);
    EXPECT_EQ(ghostCar->Controller().BrakePosition, 10.0f);
}

TEST_F(GhostRecorderTest, AFasterGhostIsStretchedToFinishAtItsTargetTime) {
    std::unique_ptr<Ghost> ghost = StraightGhost(961, 8000);
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 10000, NoOffset());
    EXPECT_EQ(target().TargetTime, 10000);
    recorder().StartPlayback();
    int steps = 0;
    float previousTime = 0.0f;
    while (target().FrameIndex < ghost->Length() - 1 && steps < 3000) {
        const float elapsedMs = target().UnscaledTime * 1000.0f;
        recorder().PreTransformUpdateFixedUpdateEnd(Stage::Race);
        if (elapsedMs < 2000.0f) {
            EXPECT_EQ(target().TimeScale, 1.0f) << elapsedMs;
        }
        if (elapsedMs > 2100.0f) {
            EXPECT_LT(target().TimeScale, 1.0f) << elapsedMs;
        }
        EXPECT_GE(target().Time, previousTime);
        previousTime = target().Time;
        ++steps;
    }
    EXPECT_NEAR(static_cast<float>(steps) * Step * 1000.0f, 10000.0f, 2.0f * Step * 1000.0f);
}

TEST_F(GhostRecorderTest, ASlowerGhostCatchesUpSkippingFramesAndTheOffsetHoldsFrameZero) {
    std::unique_ptr<Ghost> ghost = StraightGhost(961, 8000);
    GhostRecorder::ReplayOptions options(1.0f);
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 6000, options);
    recorder().StartPlayback();
    int steps = 0;
    // One second of race time on frame 0, clocks standing still.
    while (steps < 119) {
        recorder().PreTransformUpdateFixedUpdateEnd(Stage::Race);
        EXPECT_EQ(target().FrameIndex, 0);
        EXPECT_EQ(target().UnscaledTime, 0.0f);
        ++steps;
    }
    int largestJump = 0;
    int running = 0;
    while (target().FrameIndex < ghost->Length() - 1 && running < 3000) {
        const int before = target().FrameIndex;
        recorder().PreTransformUpdateFixedUpdateEnd(Stage::Race);
        largestJump = std::max(largestJump, target().FrameIndex - before);
        ++running;
    }
    EXPECT_GT(largestJump, 1);
    EXPECT_NEAR(static_cast<float>(running) * Step * 1000.0f, 6000.0f, 2.0f * Step * 1000.0f);
}

TEST_F(GhostRecorderTest, GhostsThatCannotBeReplayedAreRefused) {
    std::unique_ptr<Ghost> single = StraightGhost(1, 1000);
    std::unique_ptr<Ghost> timeless = StraightGhost(50, 0);
    for (Ghost* ghost : {single.get(), timeless.get()}) {
        recorder().SetReplayGhost(0, ghost, nullptr, "", 0, NoOffset());
        EXPECT_EQ(target().Ghost, nullptr);
        recorder().StartPlayback();
        EXPECT_FALSE(target().Active);
        recorder().PreTransformUpdateFixedUpdateEnd(Stage::Race);
    }
    // Past the last target: a warning and nothing else.
    recorder().SetReplayGhost(1, single.get());
    EXPECT_EQ(recorder().GetReplayTarget(1), nullptr);
}

TEST_F(GhostRecorderTest, TheRacingLineIsDashedAndContinuousWhileBraking) {
    // Never braking: marks at frames 5, 10, 15, then 24, 29, 34, 43, ...
    std::unique_ptr<Ghost> cruising = StraightGhost(60, 500);
    GhostRecorder::ReplayOptions options = NoOffset();
    options.BrakingMarkersVisible = false;
    recorder().SetReplayGhost(0, cruising.get(), nullptr, "", 0, options);
    std::vector<float> marked;
    for (int i = 0; i < line->RingIndex(); ++i) marked.push_back(line->GetSection(i).Position.z);
    EXPECT_EQ(marked, (std::vector<float>{5, 10, 15, 24, 29, 34, 43, 48, 53}));

    // Braking from frame 20 to 40: a mark every frame, red once the brake is held.
    std::unique_ptr<Ghost> braking = StraightGhost(60, 500, 1.0f, 20, 40);
    options.BrakingMarkersVisible = true;
    recorder().SetReplayGhost(0, braking.get(), nullptr, "", 0, options);
    int red = 0;
    int brakingMarks = 0;
    for (int i = 0; i < line->RingIndex(); ++i) {
        const Skidmarks::Section& section = line->GetSection(i);
        if (section.Position.z >= 20.0f && section.Position.z < 40.0f) {
            ++brakingMarks;
            const auto material = static_cast<GhostRecorder::RacingLineMaterialType>(section.MaterialIndex);
            if (material == GhostRecorder::RacingLineMaterialType::HeldBraking) {
                ++red;
                EXPECT_EQ(section.Color.r, 1.0f);
                EXPECT_EQ(section.Color.g, 0.0f);
            } else {
                EXPECT_EQ(material, GhostRecorder::RacingLineMaterialType::Braking);
            }
        }
    }
    EXPECT_EQ(brakingMarks, 20);
    // 8.6 ms a frame: the brake counts as held from its sixth frame on.
    EXPECT_EQ(red, 15);
    ASSERT_EQ(recorder().ActiveBrakingProps().size(), 1u);
    EXPECT_NEAR(recorder().ActiveBrakingProps()[0]->transform()->position().z, 20.0f, 1e-4f);
    EXPECT_EQ(recorder().PooledBrakingProps(), 19);

    // Five frames draw nothing; the marker goes back to the pool.
    std::unique_ptr<Ghost> tiny = StraightGhost(5, 40);
    recorder().SetReplayGhost(0, tiny.get(), nullptr, "", 0, options);
    EXPECT_EQ(line->RingIndex(), 0);
    EXPECT_TRUE(recorder().ActiveBrakingProps().empty());
    EXPECT_EQ(recorder().PooledBrakingProps(), 20);
}

TEST_F(GhostRecorderTest, TheLineIsRedrawnOnlyForAnotherGhostOrOtherLineFlags) {
    std::unique_ptr<Ghost> ghost = StraightGhost(60, 500);
    GhostRecorder::ReplayOptions options = NoOffset();
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 0, options);
    const int marks = line->RingIndex();
    ASSERT_GT(marks, 0);
    // A mark of our own shows whether the line was cleared.
    line->AddSkidMark(Vector3(0, 0, 500), Vector3::Up(), engine::Color(), 1.0f, 0, 1.0f, false, -1);
    options.Visible = false;
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 0, options);
    EXPECT_EQ(line->RingIndex(), marks + 1);
    options.RacingLineVisible = false;
    recorder().SetReplayGhost(0, ghost.get(), nullptr, "", 0, options);
    EXPECT_EQ(line->RingIndex(), 0);  // only braking markers now, and this ghost never brakes
}

TEST(RacingLineMarkerTest, RisesAsTheCarComesNearAndStaysUntilReset) {
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Marker");
    engine::GameObject* part = engine::GameObject::Create("Part");
    part->transform()->SetParent(object->transform(), false);
    auto* marker = object->AddComponent<RacingLineMarker>();
    marker->_targetTransform = part->transform();
    marker->_minDistance = 10.0f;
    marker->_maxDistance = 50.0f;
    marker->_translationCurve = engine::AnimationCurve({engine::Keyframe(0, 0, 2, 2), engine::Keyframe(1, 2, 2, 2)});
    marker->_scaleCurve = engine::AnimationCurve({engine::Keyframe(0, 0.5f, 0.5f, 0.5f), engine::Keyframe(1, 1, 0.5f, 0.5f)});
    marker->Reset();
    EXPECT_EQ(part->transform()->localPosition().y, 0.0f);
    marker->UpdateForPosition(Vector3(0, 0, 30));  // halfway
    EXPECT_NEAR(marker->LastTime(), 0.5f, 1e-6f);
    EXPECT_NEAR(part->transform()->localPosition().y, 1.0f, 1e-5f);
    marker->UpdateForPosition(Vector3(0, 0, 5));
    EXPECT_EQ(marker->LastTime(), 1.0f);
    marker->UpdateForPosition(Vector3(0, 0, 100));  // driven away: stays risen
    EXPECT_EQ(marker->LastTime(), 1.0f);
    EXPECT_NEAR(part->transform()->localPosition().y, 2.0f, 1e-5f);
    marker->Reset();
    EXPECT_EQ(marker->LastTime(), -1.0f);
    EXPECT_EQ(part->transform()->localPosition().y, 0.0f);
}

// A lap driven in the race, written to a ghost file, read back and raced
// against: the ghost car crosses the line at the file's time.
TEST_F(GhostRecorderTest, ARecordedLapReplaysFromItsFileAndFinishesAtItsTime) {
    race.FullThrottle();
    race.race->StartRace();
    for (int i = 0; i < 2000 && !player().Finished; ++i) race.Frame(1.0f / 30.0f);
    ASSERT_TRUE(player().Finished);
    race.race->FinishRace();
    const Ghost& lap = *recorder().GetRecordingTarget(0)->LastRecording;
    ASSERT_GT(lap.Length(), 0);
    EXPECT_EQ(lap.Time, player().FinishTime);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kiln-ghost-recorder-test";
    std::filesystem::remove_all(folder);
    engine::PersistentData files(folder);
    GhostFileService::Environment environment;
    environment.Files = &files;
    environment.TitleId = "K1LN";
    GhostFileService service(environment);
    ASSERT_TRUE(service.SaveGhost(lap));
    ASSERT_EQ(service.LoadedGhosts().size(), 1u);
    const GhostHandle& handle = *service.LoadedGhosts()[0];

    race.race->ResetRace();
    recorder().SetReplayGhost(0, handle.Ghost.get());
    race.binding.T = 0.0f;  // the player stays on the grid
    race.race->StartRace();
    std::int32_t crossed = -1;
    for (int i = 0; i < 2000 && crossed < 0; ++i) {
        race.Frame(1.0f / 30.0f);
        if (!target().Active && crossed < 0) crossed = race.manager->CurrentRaceTime();
    }
    ASSERT_GE(crossed, 0);
    // Within a frame of the file's time (the race clock is read once a rendered frame).
    EXPECT_NEAR(crossed, handle.Time, 1000.0f / 30.0f + 10.0f);
    std::filesystem::remove_all(folder);
}

// An input replay on a ghost car: the car starts at rest on the grid slot
// the recorded car started from, is held there through the countdown, and
// then, driven by physics from the recorded inputs, retraces the lap.
TEST_F(GhostRecorderTest, AnInputReplayStartsOnTheGridHeldThroughTheCountdownAndRetracesTheLap) {
    race.FullThrottle();
    race.race->StartRace();
    for (int i = 0; i < 2000 && !player().Finished; ++i) race.Frame(1.0f / 30.0f);
    ASSERT_TRUE(player().Finished);
    race.race->FinishRace();
    const Ghost lap = *recorder().GetRecordingTarget(0)->LastRecording;
    ASSERT_GT(lap.Length(), 100);

    race.race->ResetRace();
    recorder().Mode = GhostRecorder::PlaybackMode::Input;
    recorder().SetReplayGhost(0, &lap);  // waits the countdown, as a race-mode screen sets it
    race.binding.T = 0.0f;
    const Vector3 slot = TrackAccess::StartGridSlot(*race.track, 0)->position();
    int countdownSteps = 0;
    std::vector<Vector3> trace;
    const std::uint64_t token = race.race->PhysicsSimulation().PostTransformUpdateEventHandlers.Subscribe([&] {
        const Vector3 at = ghostCar->transform().position();
        if (race.manager->Stage == Stage::Countdown) {
            ++countdownSteps;
            EXPECT_NEAR(at.x, slot.x, 1e-4f);
            EXPECT_NEAR(at.z, slot.z, 1e-4f);
        } else if (race.manager->Stage == Stage::Race && target().Active) {
            trace.push_back(at);
        }
    });
    race.race->StartRace();
    EXPECT_EQ(ghostCar->Controller().SimulationMode(), SimulationModes::Physics);
    for (int i = 0; i < 2000 && (countdownSteps == 0 || target().Active); ++i) race.Frame(1.0f / 30.0f);
    race.race->PhysicsSimulation().PostTransformUpdateEventHandlers.Unsubscribe(token);
    EXPECT_EQ(countdownSteps, 240);  // the 241st step starts the race
    ASSERT_GT(trace.size(), static_cast<std::size_t>(lap.Length() - 5));
    // Step k of the race puts the car where the recorded car was after step k.
    for (std::size_t k = 0; k + 3 < static_cast<std::size_t>(lap.Length()); k += 60) {
        EXPECT_NEAR(trace[k].z, lap.Frames[k].Position.z, 0.05f) << k;
        EXPECT_NEAR(trace[k].x, lap.Frames[k].Position.x, 0.05f) << k;
    }
}

// Drives one lap of the fixture and gives the accepted recording.
Ghost DriveLap(test::RaceFixture& race, std::int32_t& finishTime) {
    race.race->ResetRace();
    race.race->StartRace();
    Player& player = *race.manager->Players()[0];
    for (int i = 0; i < 2000 && !player.Finished; ++i) {
        // A weave, so the inputs change every frame.
        race.binding.S = 0.4f * std::sin(static_cast<float>(i) * 0.2f);
        race.Frame(1.0f / 30.0f);
    }
    EXPECT_TRUE(player.Finished);
    finishTime = player.FinishTime;
    race.race->FinishRace();
    return *race.Recorder().GetRecordingTarget(0)->LastRecording;
}

// One lap on a fresh race, driven by the weave or by a ghost's inputs.
Ghost FreshLap(const Ghost* inputs, std::int32_t& finishTime) {
    test::RaceFixture race;
    race.Load();
    race.FullThrottle();
    std::optional<GhostInputDriver> driver;
    if (inputs != nullptr) driver.emplace(*race.race, *inputs);
    return DriveLap(race, finishTime);
}

TEST(GhostInputReplayTest, AnInputReplayOfALapRecordedFromInputsIsBitForBit) {
    std::int32_t driven = -1;
    const Ghost a = FreshLap(nullptr, driven);
    ASSERT_GT(a.Length(), 100);
    std::int32_t first = -1;
    const Ghost b = FreshLap(&a, first);
    std::int32_t second = -1;
    const Ghost c = FreshLap(&b, second);
    // The first replay's inputs are exactly what it recorded, so the second
    // one is the same lap, bit for bit.
    EXPECT_EQ(second, first);
    ASSERT_EQ(c.Length(), b.Length());
    for (int i = 0; i < b.Length(); ++i) {
        const GhostFrame& x = b.Frames[static_cast<std::size_t>(i)];
        const GhostFrame& y = c.Frames[static_cast<std::size_t>(i)];
        ASSERT_EQ(std::memcmp(&x.Position, &y.Position, sizeof x.Position), 0) << i;
        ASSERT_EQ(x.Speed, y.Speed) << i;
        ASSERT_EQ(x.SteeringAngle, y.SteeringAngle) << i;
    }
    // The driven lap and its quantised replay stay close.
    EXPECT_NEAR(first, driven, 200);
}

}  // namespace
}  // namespace kiln
