// A driven lap of a track. BM_DrivenLap: the reference car
// (content/cars/) on the scene Assets/Scenes/Tracks/Campaign/usa_easy_01
// with its collision (road pieces, walls, triggers), driven by TrackDriver from
// start slot 1 to the finish after all checkpoints, through
// PhysicsSimulation::Step at 1/120 s: one iteration is the whole lap (load
// excluded). BM_TrackDriverDrive: the driving law alone, once per step of the
// same lap. Before the runs it prints the lap's steps, simulated seconds,
// wall time, times real time and the heap allocations per step after the
// first second (the test programs' allocation counter).

#include "engine/assets/AssetSystem.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "physics/PhysicsSimulation.h"
#include "tests/support/AllocationCounter.h"
#include "tracks/TrackComponents.h"
#include "tracks/TrackDriver.h"
#include "tracks/TrackScene.h"
#include "vehicles/RaceBehaviourBase.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"

#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr float FixedStep = 0.008333333f;
constexpr const char* SceneAddress = "Assets/Scenes/Tracks/Campaign/usa_easy_01";

// Set by the build: __FILE__ is relative under a ccache base folder.
std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

// The race rules a lap needs: the driver's inputs, checkpoints in order, the finish.
class LapBehaviour : public kiln::RaceBehaviourBase {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LapBehaviour>(*this); }
    void OnRaceLoaded(std::span<kiln::BoxShape* const> checkpoints) override { Checkpoints.assign(checkpoints.begin(), checkpoints.end()); }
    void PreTransformUpdateFixedUpdate() override {
        const kiln::TrackDriver::Inputs inputs = Driver.Drive(*Controller, *Spline);
        Controller->SteeringAngle = inputs.Steering;
        Controller->ThrottlePosition = inputs.Throttle;
        Controller->BrakePosition = inputs.Brake;
    }
    void OnTriggerEnter(kiln::CollisionShape& trigger) override {
        if (trigger.CompareTag("Checkpoint") && Next < Checkpoints.size() && Checkpoints[Next] == &trigger) ++Next;
        if (trigger.CompareTag("FinishLine") && Next == Checkpoints.size()) Finished = true;
    }
    void Restart() {
        Next = 0;
        Finished = false;
    }

    kiln::TrackDriver Driver;
    kiln::VehicleController* Controller = nullptr;
    engine::Spline* Spline = nullptr;
    std::vector<kiln::BoxShape*> Checkpoints;
    std::size_t Next = 0;
    bool Finished = false;
};

class LapScene {
public:
    LapScene() : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(FixedStep);
        kiln::RegisterVehicleComponents();
        kiln::RegisterTrackComponents();
        auto scene = mAssets.LoadSceneAsync(SceneAddress);
        scene.WaitForCompletion();
        Track = &kiln::RequireTrackScene(SceneAddress);
        auto car = mAssets.InstantiateAsync("cars/ReferenceCar");
        car.WaitForCompletion();
        if (car.Result() == nullptr) {
            std::fprintf(stderr, "the reference car did not load\n");
            std::exit(1);
        }
        Vehicle = car.Result()->GetComponent<kiln::Vehicle>();
        Controller = car.Result()->GetComponent<kiln::VehicleController>();
        Behaviour = car.Result()->AddComponent<LapBehaviour>();
        Behaviour->Controller = Controller;
        Behaviour->Spline = Track->NavigationSpline.Get();
        Vehicle->SetBehaviour(Behaviour);
        std::vector<kiln::BoxShape*> checkpoints;
        for (const auto& box : Track->CheckpointTriggers) checkpoints.push_back(box.Get());
        Vehicle->OnRaceLoaded(Track->NavigationSpline.Get(), checkpoints, nullptr);
        const std::vector<kiln::CollisionShape*> shapes = kiln::CollectTrackCollision(*Track);
        mSimulation.Initialise(shapes, {}, kiln::PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
        mSimulation.AddVehicle(Vehicle);
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([this] { Vehicle->PreTransformUpdateFixedUpdate(); });
        mSimulation.PostTransformUpdateEventHandlers.Subscribe([this] { Vehicle->PostTransformUpdateFixedUpdate(); });
    }

    void StartLap() {
        const engine::Transform* slot = Track->StartGrid.front()->transform();
        Vehicle->SnapTo(slot->position(), slot->rotation(), 0.0f, std::nullopt, std::nullopt, std::nullopt, true);
        Behaviour->Restart();
    }
    // Steps until the finish (at most 3 minutes); the steps taken.
    int DriveLap() {
        int steps = 0;
        while (!Behaviour->Finished && steps < 120 * 180) {
            mSimulation.Step();
            ++steps;
        }
        return steps;
    }
    void Step() { mSimulation.Step(); }

    kiln::Track* Track = nullptr;
    kiln::Vehicle* Vehicle = nullptr;
    kiln::VehicleController* Controller = nullptr;
    LapBehaviour* Behaviour = nullptr;

private:
    engine::AssetSystem mAssets;
    kiln::PhysicsSimulation mSimulation;
};

LapScene& Scene() {
    static engine::LogCapture capture;  // the collision manager's build lines
    static engine::Engine engine;
    static LapScene scene;
    return scene;
}

void BM_DrivenLap(benchmark::State& state) {
    LapScene& scene = Scene();
    int steps = 0;
    for (auto _ : state) {
        scene.StartLap();
        steps = scene.DriveLap();
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = steps;
    state.counters["simulated_s"] = steps * FixedStep;
}
BENCHMARK(BM_DrivenLap)->Unit(benchmark::kMillisecond);

void BM_TrackDriverDrive(benchmark::State& state) {
    LapScene& scene = Scene();
    scene.StartLap();
    const kiln::TrackDriver driver;
    int step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(driver.Drive(*scene.Controller, *scene.Track->NavigationSpline));
        state.PauseTiming();
        scene.Behaviour->PreTransformUpdateFixedUpdate();
        scene.Step();
        if (++step == 120 * 50 || scene.Behaviour->Finished) {
            scene.StartLap();
            step = 0;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackDriverDrive);

}  // namespace

int main(int argc, char** argv) {
    LapScene& scene = Scene();
    scene.StartLap();
    for (int i = 0; i < 120; ++i) scene.Step();  // the first second, warm
    int steps = 120;
    std::size_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        kiln::test::AllocationCounter counter;
        steps += scene.DriveLap();
        allocations = counter.Count();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double simulated = steps * FixedStep;
    std::printf("%s: %s in %d steps, %.2f s simulated, %.1f ms wall, %.0f times real time, %.3f allocations per step\n",
                SceneAddress, scene.Behaviour->Finished ? "finished" : "NOT finished", steps, simulated, wall * 1e3,
                simulated / wall, static_cast<double>(allocations) / (steps - 120));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
