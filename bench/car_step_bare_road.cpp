// One car's step on simpler scenes than the reference workload
// (bench/reference_physics.cpp). BM_CarStepBareRoad: the reference car
// (content/cars/) on the reference road without its walls, driven at full
// throttle with a proportional steer of its own, through
// PhysicsSimulation::Step (driving model and wheels with their ground rays,
// the integrator, the chassis contacts). BM_CarStepWithoutCollision: the same
// car's two step halves and the integrator over a flat plane answered by a
// plain ray-plane test, so the driving model and wheels alone. Before the
// Google Benchmark runs it prints, for both, the median, p99 and worst time
// per step over 10,000 steps and the heap allocations per step (the test
// programs' allocation counter), and checks that two runs end in the same bits.

#include "bench/ReferenceTrack.h"
#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "physics/BvhTriangleMeshShape.h"
#include "engine/physics/Physics.h"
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
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using engine::Vector3;
using kiln::reference::ReferenceRoad;
using Clock = std::chrono::steady_clock;

constexpr float FixedStep = 0.008333333f;

// Set by the build: __FILE__ is relative under a ccache base folder.
std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

// The reference car, loaded through the asset system.
class LoadedCar {
public:
    LoadedCar() : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(FixedStep);
        kiln::RegisterVehicleComponents();
        auto handle = mAssets.InstantiateAsync("cars/ReferenceCar");
        handle.WaitForCompletion();
        if (handle.Result() == nullptr) {
            std::fprintf(stderr, "the reference car did not load\n");
            std::exit(1);
        }
        Car = handle.Result();
        Vehicle = Car->GetComponent<kiln::Vehicle>();
        Controller = Car->GetComponent<kiln::VehicleController>();
    }

    void Snap(Vector3 position, engine::Quaternion rotation) {
        Vehicle->SnapTo(position, rotation, 0.0f, std::nullopt, std::nullopt, std::nullopt, true);
    }

    std::vector<float> State() const {
        const Vector3 p = Car->transform()->position();
        const engine::Quaternion q = Car->transform()->rotation();
        const Vector3 v = Controller->Rigidbody().velocity();
        const Vector3 w = Controller->Rigidbody().angularVelocity();
        return {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z};
    }

    engine::GameObject* Car = nullptr;
    kiln::Vehicle* Vehicle = nullptr;
    kiln::VehicleController* Controller = nullptr;

private:
    engine::AssetSystem mAssets;
};

// The car on the reference road, stepped by the physics simulation.
class RoadScene {
public:
    RoadScene() {
        auto* road = engine::GameObject::Create("Road")->AddComponent<kiln::BvhTriangleMeshShape>();
        road->BVH = ReferenceRoad::Make().BuildBVH();
        std::vector<kiln::CollisionShape*> shapes = {road};
        mSimulation.Initialise(shapes, {}, kiln::PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
        mSimulation.AddVehicle(mCar.Vehicle);
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([this] { mCar.Vehicle->PreTransformUpdateFixedUpdate(); });
        mSimulation.PostTransformUpdateEventHandlers.Subscribe([this] { mCar.Vehicle->PostTransformUpdateFixedUpdate(); });
        mCar.Snap(ReferenceRoad::CentreLine(0.0f) + Vector3(0.0f, 0.05f, 0.0f),
                  engine::Quaternion::LookRotation(ReferenceRoad::Forward(0.0f)));
    }

    // Inputs for the next step, outside the timed region: full throttle,
    // steering toward the centre line 10 m + 0.5 s x speed ahead.
    void PrepareStep() {
        const Vector3 position = mCar.Car->transform()->position();
        const float theta = std::atan2(position.z, position.x);
        const float lookAhead = 10.0f + 0.5f * std::abs(mCar.Controller->Speed());
        const Vector3 target = ReferenceRoad::CentreLine(theta + lookAhead / ReferenceRoad::Radius(theta));
        const Vector3 local = mCar.Car->transform()->InverseTransformPoint(target);
        mCar.Controller->ThrottlePosition = 1.0f;
        mCar.Controller->BrakePosition = 0.0f;
        mCar.Controller->SteeringAngle = std::clamp(4.0f * local.x / lookAhead, -1.0f, 1.0f);
    }

    void Step() { mSimulation.Step(); }

    std::vector<float> State() const { return mCar.State(); }
    const char* Summary() {
        const Vector3 p = mCar.Car->transform()->position();
        const float offset = std::sqrt(p.x * p.x + p.z * p.z) - ReferenceRoad::Radius(std::atan2(p.z, p.x));
        std::snprintf(mSummary, sizeof(mSummary), "end speed %.1f km/h, %.2f m off the centre line",
                      mCar.Controller->Speed() * 3.6f, offset);
        return mSummary;
    }

private:
    LoadedCar mCar;
    kiln::PhysicsSimulation mSimulation;
    char mSummary[96] = {};
};

// The car alone over the plane y = 0: its two step halves around the
// integrator, wheel rays answered by a ray-plane test, no chassis contacts.
class PlaneScene {
public:
    PlaneScene() {
        const kiln::RaycastCallback plane = [](Vector3 origin, Vector3 direction, float length, kiln::RaycastResult& hit) {
            if (!(direction.y < 0.0f)) return false;
            const float distance = origin.y / -direction.y;
            if (distance < 0.0f || distance > length) return false;
            hit = kiln::RaycastResult(nullptr, origin + direction * distance, distance, Vector3::Up());
            return true;
        };
        for (kiln::IPhysicsWheel* wheel : mCar.Controller->Wheels()) wheel->SetRaycastCallback(plane);
        mCar.Snap(Vector3::Zero(), engine::Quaternion::Identity());
    }

    // Full throttle with a slow weave, so the steering and grip work too.
    void PrepareStep() {
        ++mStep;
        mCar.Controller->ThrottlePosition = 1.0f;
        mCar.Controller->BrakePosition = 0.0f;
        mCar.Controller->SteeringAngle = (mStep / 240) % 2 == 0 ? 0.3f : -0.3f;
    }

    void Step() {
        mCar.Vehicle->PreTransformUpdateFixedUpdate();
        engine::Physics::Simulate(FixedStep);
        mCar.Vehicle->PostTransformUpdateFixedUpdate();
    }

    std::vector<float> State() const { return mCar.State(); }
    const char* Summary() {
        std::snprintf(mSummary, sizeof(mSummary), "end speed %.1f km/h", mCar.Controller->Speed() * 3.6f);
        return mSummary;
    }

private:
    LoadedCar mCar;
    int mStep = 0;
    char mSummary[96] = {};
};

double Percentile(std::vector<long long> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[index]);
}

// The reference measurement; returns the end state for the determinism check.
template <typename Scene>
std::vector<float> Measure(const char* name, bool print) {
    engine::Engine engine;
    Scene scene;
    for (int i = 0; i < 120; ++i) {
        scene.PrepareStep();
        scene.Step();
    }
    constexpr int Steps = 10000;
    std::vector<long long> times(Steps);
    std::size_t allocations = 0;
    for (int i = 0; i < Steps; ++i) {
        scene.PrepareStep();
        kiln::test::AllocationCounter counter;
        const Clock::time_point start = Clock::now();
        scene.Step();
        times[static_cast<std::size_t>(i)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        allocations += counter.Count();
    }
    if (print) {
        std::printf("%s, %d steps: median %.0f ns, p99 %.0f ns, worst %.0f ns per step; %.3f heap allocations per "
                    "step; %s\n",
                    name, Steps, Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1.0),
                    static_cast<double>(allocations) / Steps, scene.Summary());
    }
    return scene.State();
}

template <typename Scene>
void MeasureTwice(const char* name) {
    const std::vector<float> first = Measure<Scene>(name, true);
    const std::vector<float> second = Measure<Scene>(name, false);
    const bool same = first.size() == second.size() &&
                      std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) == 0;
    std::printf("%s: two runs end in %s\n", name, same ? "the same bits" : "DIFFERENT bits");
    if (!same) std::exit(1);
}

template <typename Scene>
void BM_Step(benchmark::State& state) {
    engine::Engine engine;
    Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.PrepareStep();
        state.ResumeTiming();
        scene.Step();
    }
}

void BM_CarStepBareRoad(benchmark::State& state) { BM_Step<RoadScene>(state); }
void BM_CarStepWithoutCollision(benchmark::State& state) { BM_Step<PlaneScene>(state); }
BENCHMARK(BM_CarStepBareRoad)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CarStepWithoutCollision)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    MeasureTwice<RoadScene>("one car on the bare reference road (no walls), full physics step");
    MeasureTwice<PlaneScene>("one car on a flat plane, driving model and wheels without the collision");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
