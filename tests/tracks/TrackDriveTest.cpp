// The scripted driver takes the reference car round every generated track:
// from the first start slot through every checkpoint in order to the finish,
// in steps of 1/120 s through the collision engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log/LogCapture.h"
#include "tests/vehicles/ReferenceCar.h"
#include "tracks/TrackComponents.h"
#include "tracks/TrackDriver.h"
#include "tracks/TrackGenerator.h"
#include "tracks/TrackScene.h"

namespace kiln::test {
namespace {

// A file that cannot be opened gives an empty string, not an exception, so a wrong path shows up
// only in whatever parses the text.
std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Called while the test list is being built, before any fixture or engine exists, so it can rely
// on nothing but the file on disk.
std::vector<TrackSpec> TitleDataTracks() {
    return TrackGenerator::SpecsFromTitleData(ReadText(std::string(KILN_CONTENT_DIR) + "/backend/TitleData.json"));
}

// The race rules reduced to what the drive needs: the driver's inputs every
// step, checkpoints counted only in order, the finish only after all of them.
class DriverBehaviour : public RaceBehaviourBase {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DriverBehaviour>(*this); }

    // Keeps the order it is given, since OnTriggerEnter measures progress by position in this
    // list.
    void OnRaceLoaded(std::span<BoxShape* const> checkpointTriggers) override {
        Checkpoints.assign(checkpointTriggers.begin(), checkpointTriggers.end());
    }
    void PreTransformUpdateFixedUpdate() override {
        // While false, the controls are left alone and the car can settle on the grid. Controller
        // and Spline must be set before this turns true, as both are dereferenced below.
        if (!Driving) return;
        const TrackDriver::Inputs inputs = Driver.Drive(*Controller, *Spline);
        Controller->SteeringAngle = inputs.Steering;
        Controller->ThrottlePosition = inputs.Throttle;
        Controller->BrakePosition = inputs.Brake;
    }
    void OnTriggerEnter(CollisionShape& trigger) override {
        if (trigger.CompareTag("Checkpoint")) {
            // With three checkpoints and Next at 1, touching the third changes nothing; only the
            // second moves Next to 2. The size check comes first so that Next is not used as an
            // index once all are passed.
            if (Next < Checkpoints.size() && Checkpoints[Next] == &trigger) ++Next;
        } else if (trigger.CompareTag("FinishLine") && Next == Checkpoints.size()) {
            Finished = true;
        }
    }

    TrackDriver Driver;
    VehicleController* Controller = nullptr;
    engine::Spline* Spline = nullptr;
    std::vector<BoxShape*> Checkpoints;
    // Both the index of the checkpoint expected next and the number already passed, which is why
    // Drive can report it as the count.
    std::size_t Next = 0;
    bool Driving = false;
    bool Finished = false;
};

// Plain values that stay usable after Drive has torn down its engine and scene. The counters cover
// driven steps only, not the settling time before them.
struct DriveResult {
    bool Finished = false;
    std::size_t Checkpoints = 0;
    std::size_t CheckpointCount = 0;
    int Steps = 0;
    int AllWheelsGrounded = 0;
    int WallSteps = 0;
    float MaxOffset = 0.0f;
    float TopSpeedKPH = 0.0f;
};

// Builds a whole world for one track, drives until the finish or the time limit, and returns the
// measurements. Everything is local, so no state of the car or simulation carries over to the next
// track.
DriveResult Drive(const TrackSpec& spec, float timeLimit) {
    engine::Engine engine;
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    engine::Time::SetFixedDeltaTime(kFixedStep);
    const std::string address = TrackGenerator::SceneAddress(spec);
    auto scene = assets.LoadSceneAsync(address);
    scene.WaitForCompletion();
    EXPECT_EQ(scene.Status(), engine::AsyncOperationStatus::Succeeded) << address;
    Track& track = RequireTrackScene(address);

    engine::GameObject* car = LoadReferenceCar(assets);
    auto* vehicle = car->GetComponent<Vehicle>();
    auto* controller = car->GetComponent<VehicleController>();
    auto* behaviour = car->AddComponent<DriverBehaviour>();
    behaviour->Controller = controller;
    behaviour->Spline = track.NavigationSpline.Get();
    // Attached before OnRaceLoaded is called on the vehicle, so that the behaviour is in place to
    // receive the checkpoint list.
    vehicle->SetBehaviour(behaviour);
    std::vector<BoxShape*> checkpoints;
    for (const auto& box : track.CheckpointTriggers) checkpoints.push_back(box.Get());
    vehicle->OnRaceLoaded(track.NavigationSpline.Get(), checkpoints, nullptr);

    PhysicsSimulation simulation;
    const std::vector<CollisionShape*> shapes = CollectTrackCollision(track);
    simulation.Initialise(shapes, {}, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
    simulation.AddVehicle(vehicle);
    // The vehicle's hooks run inside Step, on either side of the transform update. The driver sets
    // its inputs in the first, so they act in the same step.
    simulation.PreTransformUpdateEventHandlers.Subscribe([vehicle] { vehicle->PreTransformUpdateFixedUpdate(); });
    simulation.PostTransformUpdateEventHandlers.Subscribe([vehicle] { vehicle->PostTransformUpdateFixedUpdate(); });

    const engine::Transform* slot = track.StartGrid.front()->transform();
    vehicle->SnapTo(slot->position(), slot->rotation(), 0.0f, std::nullopt, std::nullopt, std::nullopt, true);
    // 120 steps of 1/120 s make one second, with Driving still false.
    for (int i = 0; i < 120; ++i) simulation.Step();  // the countdown: settled on the springs

    DriveResult result;
    behaviour->Driving = true;
    // A limit of 240 s comes to about 28,800 steps, so a car that gets stuck ends the loop instead
    // of hanging the test.
    const int limit = static_cast<int>(timeLimit / kFixedStep);
    while (!behaviour->Finished && result.Steps < limit) {
        simulation.Step();
        ++result.Steps;
        bool grounded = true;
        // One wheel in the air is enough to keep the step out of the count.
        for (IPhysicsWheel* wheel : controller->Wheels()) grounded = grounded && wheel->isGrounded();
        if (grounded) ++result.AllWheelsGrounded;
        // Exactly zero means the contact happened in this step, so a long scrape adds one for each
        // step it lasts.
        if (controller->TimeSinceWallCollision() == 0.0f) ++result.WallSteps;
        result.MaxOffset = std::max(result.MaxOffset, std::abs(controller->NormalizedTrackOffset()));
        // Converts metres per second to km/h: 50 becomes 180.
        result.TopSpeedKPH = std::max(result.TopSpeedKPH, controller->Speed() * 3.6f);
    }
    result.Finished = behaviour->Finished;
    result.Checkpoints = behaviour->Next;
    result.CheckpointCount = checkpoints.size();
    return result;
}

class GeneratedTrackDrive : public ::testing::TestWithParam<TrackSpec> {
protected:
    // The component types have to be registered before Drive loads the scene and the car that use
    // them.
    GeneratedTrackDrive() {
        RegisterVehicleComponents();
        RegisterTrackComponents();
    }
    engine::LogCapture capture;
};

TEST_P(GeneratedTrackDrive, TheScriptedDriverFinishesThroughEveryCheckpoint) {
    const TrackSpec& spec = GetParam();
    const DriveResult result = Drive(spec, 240.0f);
    const float seconds = static_cast<float>(result.Steps) * kFixedStep;
    // The lower bound of 1 avoids dividing zero by zero if no step was driven.
    const float grounded = static_cast<float>(result.AllWheelsGrounded) / static_cast<float>(std::max(result.Steps, 1));
    // Printed before the checks, so the figures are there for a failed run too.
    std::printf("[ drive    ] %s/%s: %s in %.2f s, %zu/%zu checkpoints, all wheels down %.1f %%, %d wall steps, "
                "offset up to %.2f, top %.0f km/h\n",
                spec.RaceType.c_str(), spec.SceneName.c_str(), result.Finished ? "finished" : "NOT finished", seconds,
                result.Checkpoints, result.CheckpointCount, grounded * 100.0f, result.WallSteps, result.MaxOffset,
                result.TopSpeedKPH);
    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.Checkpoints, result.CheckpointCount);
    // In a 60 s run of 7,200 steps, at most 360 may have a wheel off the ground.
    EXPECT_GE(grounded, 0.95f);
    // The length fits the title data's times at the reference car's pace.
    EXPECT_GT(seconds, spec.GoldTime);
    // Together with the check above, the time must fall strictly between gold and qualifying, so a
    // track that is too short fails just as one that is too long does.
    EXPECT_LT(seconds, spec.QualifyingTime);
    if (spec.Level == TrackSpec::Difficulty::Easy) {
        EXPECT_EQ(result.WallSteps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(TitleData, GeneratedTrackDrive, ::testing::ValuesIn(TitleDataTracks()),
                         [](const ::testing::TestParamInfo<TrackSpec>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so the pair of race type and scene
                             // name must meet both rules.
                             return info.param.RaceType + "_" + info.param.SceneName;
                         });

}  // namespace
}  // namespace kiln::test
