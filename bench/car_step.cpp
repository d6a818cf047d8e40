// One car's full physics step: the reference car (content/cars/) on the
// reference road, driven at full throttle with a pure-pursuit steer, through
// PhysicsSimulation::Step (driving model and wheels, the integrator, ground
// and wall contacts). Before the Google Benchmark runs it prints the median,
// p99 and worst time per step over 10,000 steps and the heap allocations per
// step, counted by the test programs' allocation counter.

#include "bench/ReferenceTrack.h"
#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/PhysicsSimulation.h"
#include "tests/support/AllocationCounter.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using engine::Vector3;
using kiln::reference::ReferenceRoad;
using Clock = std::chrono::steady_clock;

constexpr float FixedStep = 0.008333333f;

// Goes up from the source file's own path: /src/bench/car_step.cpp gives /src/content. If the
// compiler was given a relative path, the result depends on the working directory.
std::filesystem::path ContentRoot() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "content"; }

class CarScene {
public:
    // Sets up the road, loads the car and joins the two. The handlers capture this, so a scene
    // must stay where it was built and not be copied or moved.
    CarScene() : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(FixedStep);
        // Comes before the load, because the car's vehicle components are looked up on the loaded
        // object below.
        kiln::RegisterVehicleComponents();
        auto* road = engine::GameObject::Create("Road")->AddComponent<kiln::BvhTriangleMeshShape>();
        road->BVH = ReferenceRoad::Make().BuildBVH();
        std::vector<kiln::CollisionShape*> shapes = {road};
        mSimulation.Initialise(shapes, {}, kiln::PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);

        auto handle = mAssets.InstantiateAsync("cars/ReferenceCar");
        // Loading is asynchronous; the result is read only once it has finished. Without a car
        // there is nothing to measure, so a null result ends the program.
        handle.WaitForCompletion();
        if (handle.Result() == nullptr) {
            std::fprintf(stderr, "the reference car did not load\n");
            std::exit(1);
        }
        mCar = handle.Result();
        mVehicle = mCar->GetComponent<kiln::Vehicle>();
        mController = mCar->GetComponent<kiln::VehicleController>();
        mSimulation.AddVehicle(mVehicle);
        // The driving model is not called by this class directly. It runs inside Step through
        // these two handlers, one on each side of the transform update, so without them the car
        // would not drive.
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([this] { mVehicle->PreTransformUpdateFixedUpdate(); });
        mSimulation.PostTransformUpdateEventHandlers.Subscribe([this] { mVehicle->PostTransformUpdateFixedUpdate(); });
        // Starts just above the centre line, facing along the road.
        mVehicle->SnapTo(ReferenceRoad::CentreLine(0.0f) + Vector3(0.0f, 0.05f, 0.0f),
                         engine::Quaternion::LookRotation(ReferenceRoad::Forward(0.0f)), 0.0f, std::nullopt,
                         std::nullopt, std::nullopt, true);
    }

    // Inputs for the next step, outside the timed region: full throttle,
    // steering toward the centre line 10 m + 0.5 s x speed ahead.
    void PrepareStep() {
        const Vector3 position = mCar->transform()->position();
        const float theta = std::atan2(position.z, position.x);
        // The absolute value keeps the distance at 10 m or more even when rolling backwards, so
        // the division for the steering below is never by zero.
        const float lookAhead = 10.0f + 0.5f * std::abs(mController->Speed());
        const Vector3 target = ReferenceRoad::CentreLine(theta + lookAhead / ReferenceRoad::Radius(theta));
        const Vector3 local = mCar->transform()->InverseTransformPoint(target);
        mController->ThrottlePosition = 1.0f;
        mController->BrakePosition = 0.0f;
        // Steering grows with the target's sideways offset relative to its distance. At 40 m/s the
        // distance is 30 m, so an offset of 3 m gives 0.4 and anything from 7.5 m on gives full
        // lock.
        mController->SteeringAngle = std::clamp(4.0f * local.x / lookAhead, -1.0f, 1.0f);
    }

    void Step() { mSimulation.Step(); }

    float Speed() const { return mController->Speed(); }
    // Horizontal distance from the origin less the centre line's radius at the car's angle:
    // positive outside the line, negative inside. Height is ignored.
    float Offset() const {
        const Vector3 p = mCar->transform()->position();
        return std::sqrt(p.x * p.x + p.z * p.z) - ReferenceRoad::Radius(std::atan2(p.z, p.x));
    }

private:
    engine::AssetSystem mAssets;
    kiln::PhysicsSimulation mSimulation;
    // Set once in the constructor, which ends the program if the load fails, so the methods use it
    // without a null check.
    engine::GameObject* mCar = nullptr;
    kiln::Vehicle* mVehicle = nullptr;
    kiln::VehicleController* mController = nullptr;
};

// Sorts its own copy, since Measure calls it three times on the same samples. The index is cut to
// the last element so that 1.0 gives the worst time; the list must not be empty.
double Percentile(std::vector<long long> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[index]);
}

void Measure() {
    // Must outlive the scene, so it is declared first.
    engine::Engine engine;
    CarScene scene;
    // One second of driving before the samples begin, to get past the drop onto the road and the
    // first allocations.
    for (int i = 0; i < 120; ++i) {
        scene.PrepareStep();
        scene.Step();
    }
    constexpr int Steps = 10000;
    std::vector<long long> times(Steps);
    std::size_t allocations = 0;
    for (int i = 0; i < Steps; ++i) {
        scene.PrepareStep();
        // A new counter for each step, made after the inputs are set, so its count covers the step
        // and not PrepareStep.
        kiln::test::AllocationCounter counter;
        const Clock::time_point start = Clock::now();
        scene.Step();
        times[static_cast<std::size_t>(i)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        allocations += counter.Count();
    }
    // Speed and offset at the end show that the car was still driving on the road, so the times
    // are those of a normal step. The factor 3.6 turns m/s into km/h.
    std::printf("one car on the reference road, %d steps: median %.0f ns, p99 %.0f ns, worst %.0f ns per step; "
                "%.3f heap allocations per step; end speed %.1f km/h, %.2f m off the centre line\n",
                Steps, Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1.0),
                static_cast<double>(allocations) / Steps, scene.Speed() * 3.6f, scene.Offset());
}

// Unlike Measure it has no warm-up, so the first iterations include the start from rest. Setting
// the inputs is kept out of the time by the pause.
void BM_CarStep(benchmark::State& state) {
    engine::Engine engine;
    CarScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.PrepareStep();
        state.ResumeTiming();
        scene.Step();
    }
}
BENCHMARK(BM_CarStep)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes before the library starts, so its line is printed whatever benchmark arguments are
    // given.
    Measure();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
