// Raycasts and chassis ground contacts against the 50,000-triangle reference
// road (bench/ReferenceTrack.h), through the collision manager as the wheels
// and the step driver call it. Times are per ray or per call. That neither
// allocates is checked by the physics tests' allocation counter.
#include <benchmark/benchmark.h>

#include "bench/ReferenceTrack.h"
#include "engine/loop/Engine.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManager.h"
#include "physics/CollisionTracker.h"

#include <chrono>
#include <memory>
#include <vector>

namespace {

using engine::Vector3;
using kiln::reference::DownRay;
using kiln::reference::ReferenceRoad;

// The size asked for each ray set. RunRays wraps round to the first ray after the last, so a run
// of more iterations than this repeats rays.
constexpr int kRayCount = 1000000;

// The road, one manager over it, the three ray sets and a chassis, made once.
struct Scene {
    // Members are constructed in the order written, so the engine exists before the constructor
    // body creates game objects, and it is destroyed after the members below it.
    engine::Engine engine;
    ReferenceRoad road = ReferenceRoad::Make();
    kiln::BvhTriangleMeshShape* roadShape = nullptr;
    kiln::ChassisShape* chassis = nullptr;
    kiln::CollisionManager manager;
    std::vector<DownRay> hits;
    std::vector<DownRay> nearMisses;
    std::vector<DownRay> wheels;
    double bvhBuildSeconds = 0.0;
    std::size_t bvhNodes = 0;

    Scene() {
        engine::GameObject* roadObject = engine::GameObject::Create("Road");
        roadShape = roadObject->AddComponent<kiln::BvhTriangleMeshShape>();
        // The clock covers the tree build and its assignment to the shape, not the making of the
        // road's vertices, which the member initialiser has already done.
        const auto start = std::chrono::steady_clock::now();
        roadShape->BVH = road.BuildBVH();
        bvhBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bvhNodes = roadShape->BVH->Nodes.size();
        const std::vector<kiln::ICollisionShape*> shapes = {roadShape};
        manager.SetEnvironmentCollision(shapes, {});

        hits = kiln::reference::MakeHitRays(road, kRayCount, 1);
        nearMisses = kiln::reference::MakeNearMissRays(road, kRayCount, 2);
        wheels = kiln::reference::MakeWheelRays(kRayCount);

        // The reference car's body, 1.8 x 1.2 x 4.2 m, on the centre line at
        // theta = 0, facing along increasing theta, sunk 2 cm into the road.
        engine::GameObject* car = engine::GameObject::Create("Car");
        chassis = car->AddComponent<kiln::ChassisShape>();
        chassis->ChassisSize = Vector3(1.8f, 1.2f, 4.2f);
        chassis->RoofSize = engine::Vector2(1.4f, 2.0f);
        chassis->RoofCenter = Vector3(0.0f, 1.1f, -0.2f);
        // Called once the three dimensions above are set; a later change to them needs another
        // call before the hull is used.
        chassis->RefreshConvexHull();
        const engine::Quaternion facing =
            engine::Quaternion::LookRotation(ReferenceRoad::Tangent(0.0f).Normalized(), Vector3::Up());
        car->transform()->SetRotation(facing);
        // The box is 1.2 m high, so its underside is 0.6 m below the transform: 0.58 - 0.6 = -0.02
        // m. The offset is turned by the car's rotation, so it runs along the car's own up axis.
        car->transform()->SetPosition(ReferenceRoad::CentreLine(0.0f) + facing * Vector3(0.0f, 0.58f, 0.0f));
    }
};

// The scene is built on the first call and shared from then on. Callers fetch it before their
// timed loop, so the setup stays out of the times.
Scene& GetScene() {
    static Scene scene;
    return scene;
}

// Casts one ray per iteration. The set must not be empty, because the ray is read before the index
// is checked.
void RunRays(benchmark::State& state, const std::vector<DownRay>& rays) {
    Scene& scene = GetScene();
    std::size_t i = 0;
    long long hits = 0;
    kiln::RaycastResult result;
    for (auto _ : state) {
        const DownRay& ray = rays[i];
        hits += scene.manager.Raycast(ray.Origin, DownRay::Direction, DownRay::Length, result) ? 1 : 0;
        benchmark::DoNotOptimize(result);
        if (++i == rays.size()) {
            i = 0;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    // Taken over iterations, not over the set: 750 hits in 1,000 iterations give 0.75, even where
    // rays were repeated.
    state.counters["hit_fraction"] = static_cast<double>(hits) / iterations;
    state.counters["bvh_nodes"] = static_cast<double>(scene.bvhNodes);
    state.counters["bvh_build_s"] = scene.bvhBuildSeconds;
}

void BM_RaycastHit(benchmark::State& state) { RunRays(state, GetScene().hits); }
BENCHMARK(BM_RaycastHit);

void BM_RaycastNearMiss(benchmark::State& state) { RunRays(state, GetScene().nearMisses); }
BENCHMARK(BM_RaycastNearMiss);

void BM_RaycastWheelSet(benchmark::State& state) { RunRays(state, GetScene().wheels); }
BENCHMARK(BM_RaycastWheelSet);

// The chassis is not moved between iterations, so each one asks the same question. Without the
// Clear, contacts of earlier calls would stay in the tracker.
void BM_ChassisAgainstRoad(benchmark::State& state) {
    Scene& scene = GetScene();
    kiln::CollisionTracker tracker(32, 32);
    for (auto _ : state) {
        tracker.Clear();
        scene.manager.PerformChassisCollisionDetection(*scene.chassis, kiln::SpeedUnit::FromKPH(100.0f), tracker);
        benchmark::DoNotOptimize(tracker.GroundManifold.ContactCount());
    }
    // Clear runs at the start of an iteration, so the tracker still holds the last call's contacts
    // here.
    state.counters["ground_contacts"] = tracker.GroundManifold.ContactCount();
}
BENCHMARK(BM_ChassisAgainstRoad);

}  // namespace

BENCHMARK_MAIN();
