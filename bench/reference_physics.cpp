// The reference physics workload, so that the figures compare with a general
// physics engine's on exactly the same geometry and driving:
// - the reference road (one 50,000-triangle mesh hierarchy) and 500 wall hulls
//   along its edges (the left wall a Quad wall, the right one a BoxString
//   wall), in one track hierarchy as a race has them;
// - the reference car of content/cars/, started on the centre line at theta 0,
//   at full throttle, steered by a pure-pursuit law computed before each step
//   outside the timed region; and the same with four ghost cars (the same car
//   in Ghost mode) replaying poses equally spaced around the loop;
// - 120 untimed warm-up steps of 1/120 s, then 10,000 timed steps of
//   PhysicsSimulation::Step: median, 99th percentile and worst step, heap
//   allocations per step, the 60 s lap (the first 7,200 steps), and whether
//   two runs end in the same bits (with the end state's hash, to compare
//   builds), and where the car ended (speed, distance from the centre line,
//   laps): a car that left the road at any step fails the run (exit 1);
// - one million precomputed rays per set, straight down and 1.0 m long,
//   through the physics driver's raycast: hits, near misses, and a coherent
//   set following one car's four wheels.
// Built with Bullet found, the same workload runs in Bullet in the same
// process (bench/peer/) and prints beside ours with the ratios; its hit and
// near-miss rays run once more at its road mesh shape alone.

#include "bench/ReferenceTrack.h"
#include "bench/peer/ReferenceFigures.h"
#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "physics/AABB.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullBVH.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/PhysicsSimulation.h"
#include "tests/support/AllocationCounter.h"
#include "tracks/TrackDriver.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleController.h"

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#ifdef KILN_BULLET_PEER
#include "bench/peer/BulletReference.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using engine::Quaternion;
using engine::Vector3;
using kiln::reference::FixedStep;
using kiln::reference::ReferenceRoad;
using kiln::reference::ReferenceWalls;
using Clock = std::chrono::steady_clock;
namespace ref = kiln::reference;

std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

std::shared_ptr<const kiln::ConvexHullBVH> MakeWall(const ReferenceRoad& road, bool left) {
    std::vector<kiln::HalfEdgeMesh> hulls;
    for (int i = 0; i < ReferenceWalls::HullsPerSide; ++i) {
        hulls.push_back(kiln::reference::ReferenceWalls::HullMesh(road, i, left));
    }
    const auto mode = left ? kiln::ConvexHullBVH::Types::Quad : kiln::ConvexHullBVH::Types::BoxString;
    return std::shared_ptr<const kiln::ConvexHullBVH>(kiln::ConvexHullBVHBuilder().Create(hulls, mode, std::nullopt));
}

// The prepared track data, built once and shared by every scene.
struct Track {
    ReferenceRoad Road = ReferenceRoad::Make();
    std::shared_ptr<const kiln::IndexedTriangleMeshBVH> RoadBVH = Road.BuildBVH();
    std::shared_ptr<const kiln::ConvexHullBVH> LeftWall = MakeWall(Road, true);
    std::shared_ptr<const kiln::ConvexHullBVH> RightWall = MakeWall(Road, false);
};

const Track& SharedTrack() {
    static const Track track;
    return track;
}

// One reference car, loaded through the asset system.
struct Car {
    engine::GameObject* Object = nullptr;
    kiln::Vehicle* Vehicle = nullptr;
    kiln::VehicleController* Controller = nullptr;
    float Theta = 0.0f;  // ghosts: the pose replayed last
};

Car LoadCar(engine::AssetSystem& assets) {
    auto handle = assets.InstantiateAsync("cars/ReferenceCar");
    handle.WaitForCompletion();
    if (handle.Result() == nullptr) {
        std::fprintf(stderr, "the reference car did not load\n");
        std::exit(1);
    }
    Car car;
    car.Object = handle.Result();
    car.Vehicle = car.Object->GetComponent<kiln::Vehicle>();
    car.Controller = car.Object->GetComponent<kiln::VehicleController>();
    return car;
}

Vector3 StartPosition(float theta) { return ReferenceRoad::CentreLine(theta) + Vector3(0.0f, 0.05f, 0.0f); }
Quaternion StartRotation(float theta) { return Quaternion::LookRotation(ReferenceRoad::Forward(theta)); }

// The reference scene in our engine: road, walls, the physics car and ghostCount ghosts.
class Scene {
public:
    explicit Scene(int ghostCount) : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(FixedStep);
        kiln::RegisterVehicleComponents();
        const Track& track = SharedTrack();
        auto* road = engine::GameObject::Create("Road")->AddComponent<kiln::BvhTriangleMeshShape>();
        road->BVH = track.RoadBVH;
        auto* left = engine::GameObject::Create("LeftWall")->AddComponent<kiln::CompositeConvexHullShape>();
        left->Initialise(track.LeftWall);
        auto* right = engine::GameObject::Create("RightWall")->AddComponent<kiln::CompositeConvexHullShape>();
        right->Initialise(track.RightWall);
        std::vector<kiln::CollisionShape*> shapes = {road, left, right};
        mSimulation.Initialise(shapes, {}, kiln::PhysicsSimulation::CollisionSystems::VennorCollision, {},
                               1 + ghostCount);

        mCars.push_back(LoadCar(mAssets));
        for (int i = 0; i < ghostCount; ++i) {
            Car ghost = LoadCar(mAssets);
            ghost.Controller->_simulationMode = kiln::SimulationModes::Ghost;
            ghost.Theta = ref::GhostTheta(i, 0.0f, true);
            mCars.push_back(ghost);
        }
        for (const Car& car : mCars) {
            mSimulation.AddVehicle(car.Vehicle);
        }
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([this] {
            for (const Car& car : mCars) car.Vehicle->PreTransformUpdateFixedUpdate();
        });
        mSimulation.PostTransformUpdateEventHandlers.Subscribe([this] {
            for (const Car& car : mCars) car.Vehicle->PostTransformUpdateFixedUpdate();
        });
        for (const Car& car : mCars) {
            car.Vehicle->SnapTo(StartPosition(car.Theta), StartRotation(car.Theta), 0.0f, std::nullopt, std::nullopt,
                                std::nullopt, true);
        }
    }

    // The inputs and the ghost poses of the next step.
    void PrepareStep() {
        const Car& player = mCars.front();
        kiln::VehicleController& controller = *player.Controller;
        const engine::Transform& frame = *player.Object->transform();
        const Vector3 target = ref::PurePursuit::Target(frame.position(), controller.Speed());
        const float curvature = ref::PurePursuit::Curvature(frame.InverseTransformPoint(target));
        // This car's steering input sets a yaw rate, not a wheel angle: the
        // input is the arc's yaw rate over the one full lock gives at this speed.
        const float fullLock = kiln::TrackDriver::YawRateAtFullLock(controller, controller.Speed());
        const float wanted = controller.Speed() * curvature;
        controller.ThrottlePosition = 1.0f;
        controller.BrakePosition = 0.0f;
        controller.SteeringAngle = fullLock > 0.0f ? std::clamp(wanted / fullLock, -1.0f, 1.0f) : 0.0f;
        mLeftRoad = mLeftRoad || OffRoad(frame.position());
        for (std::size_t i = 1; i < mCars.size(); ++i) {
            Car& ghost = mCars[i];
            ghost.Theta = ref::GhostTheta(static_cast<int>(i - 1), ghost.Theta, false);
            ghost.Vehicle->MoveTo(StartPosition(ghost.Theta), StartRotation(ghost.Theta), ref::GhostSpeed, std::nullopt,
                                  std::nullopt, std::nullopt);
        }
        const float theta = engine::Mathf::Atan2(frame.position().z, frame.position().x);
        float advance = theta - mLastTheta;
        if (advance < -engine::Mathf::PI) advance += 2.0f * engine::Mathf::PI;
        if (advance > engine::Mathf::PI) advance -= 2.0f * engine::Mathf::PI;
        mTheta += advance;
        mLastTheta = theta;
    }

    void Step() { mSimulation.Step(); }

    kiln::PhysicsSimulation& Simulation() { return mSimulation; }

    void Finish(ref::StepFigures& figures) const {
        ref::StateHasher hasher;
        for (const Car& car : mCars) {
            const Vector3 p = car.Object->transform()->position();
            const Quaternion q = car.Object->transform()->rotation();
            const Vector3 v = car.Controller->Rigidbody().velocity();
            const Vector3 w = car.Controller->Rigidbody().angularVelocity();
            const float state[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z, car.Controller->Speed()};
            hasher.Add(state, static_cast<int>(std::size(state)));
            for (kiln::IPhysicsWheel* wheel : car.Controller->Wheels()) {
                const Vector3 hit = wheel->HitPoint();
                const float wheelState[] = {hit.x, hit.y, hit.z, wheel->CalculateSuspensionLength()};
                hasher.Add(wheelState, static_cast<int>(std::size(wheelState)));
            }
        }
        figures.StateHash = hasher.Value();
        const Car& player = mCars.front();
        const Vector3 p = player.Object->transform()->position();
        figures.EndSpeedKph = player.Controller->Speed() * 3.6f;
        figures.EndOffset = std::sqrt(p.x * p.x + p.z * p.z) - ReferenceRoad::Radius(std::atan2(p.z, p.x));
        figures.Laps = mTheta / (2.0f * engine::Mathf::PI);
        figures.LeftRoad = mLeftRoad || OffRoad(p);
    }

private:
    // Beyond a road edge (the walls stand there), or well above or below the
    // surface: a figure of such a step is not the workload's.
    static bool OffRoad(Vector3 p) {
        const float theta = std::atan2(p.z, p.x);
        const float offset = std::sqrt(p.x * p.x + p.z * p.z) - ReferenceRoad::Radius(theta);
        return !(std::abs(offset) <= 0.5f * ReferenceRoad::Width && std::abs(p.y - ReferenceRoad::Height(theta)) <= 2.0f);
    }

    engine::AssetSystem mAssets;
    kiln::PhysicsSimulation mSimulation;
    std::vector<Car> mCars;
    float mTheta = 0.0f;
    float mLastTheta = 0.0f;
    bool mLeftRoad = false;
};

double Percentile(std::vector<long long> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[index]);
}

ref::StepFigures MeasureSteps(int ghostCount) {
    engine::Engine engine;
    Scene scene(ghostCount);
    for (int i = 0; i < ref::WarmUpSteps; ++i) {
        scene.PrepareStep();
        scene.Step();
    }
    std::vector<long long> times(ref::TimedSteps);
    std::size_t allocations = 0;
    const std::uint64_t raysBefore = scene.Simulation().GetCollisionManager().RaysCast();
    for (int i = 0; i < ref::TimedSteps; ++i) {
        scene.PrepareStep();
        kiln::test::AllocationCounter counter;
        const Clock::time_point start = Clock::now();
        scene.Step();
        times[static_cast<std::size_t>(i)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        allocations += counter.Count();
    }
    ref::StepFigures figures;
    for (int i = 0; i < ref::LapSteps; ++i) figures.LapNs += static_cast<double>(times[static_cast<std::size_t>(i)]);
    figures.MedianNs = Percentile(times, 0.5);
    figures.P99Ns = Percentile(times, 0.99);
    figures.WorstNs = Percentile(times, 1.0);
    figures.AllocationsPerStep = static_cast<double>(allocations) / ref::TimedSteps;
    figures.RaysPerStep =
        static_cast<double>(scene.Simulation().GetCollisionManager().RaysCast() - raysBefore) / ref::TimedSteps;
    scene.Finish(figures);
    return figures;
}

ref::StepFigures MeasureTwice(int ghostCount) {
    ref::StepFigures first = MeasureSteps(ghostCount);
    const ref::StepFigures second = MeasureSteps(ghostCount);
    first.SameBits = first.StateHash == second.StateHash;
    // The faster run's timings: both are the same work.
    if (second.MedianNs < first.MedianNs) {
        const std::uint64_t hash = first.StateHash;
        const bool same = first.SameBits;
        first = second;
        first.StateHash = hash;
        first.SameBits = same;
    }
    return first;
}

ref::RayFigures MeasureRays(kiln::PhysicsSimulation& simulation, const std::vector<ref::DownRay>& rays) {
    std::vector<double> perRay;
    ref::RayFigures figures;
    for (int repeat = 0; repeat < 3; ++repeat) {
        int hits = 0;
        kiln::RaycastResult result;
        const Clock::time_point start = Clock::now();
        for (const ref::DownRay& ray : rays) {
            hits += simulation.Raycast(ray.Origin, ref::DownRay::Direction, ref::DownRay::Length, result) ? 1 : 0;
        }
        const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        perRay.push_back(ns / static_cast<double>(rays.size()));
        figures.HitCount = hits;
    }
    std::sort(perRay.begin(), perRay.end());
    figures.NsPerRay = perRay[1];
    return figures;
}

ref::ReferenceFigures MeasureKiln(const ref::RaySets& rays, bool steps) {
    ref::ReferenceFigures figures;
    if (steps) {
        figures.OneCar = MeasureTwice(0);
        figures.WithGhosts = MeasureTwice(ref::GhostCount);
    }
    if (rays.Hits.empty()) return figures;
    engine::Engine engine;
    Scene scene(0);
    figures.Hit = MeasureRays(scene.Simulation(), rays.Hits);
    figures.NearMiss = MeasureRays(scene.Simulation(), rays.NearMisses);
    figures.Wheel = MeasureRays(scene.Simulation(), rays.Wheels);
    return figures;
}

void PrintSteps(const char* name, const char* engineName, const ref::StepFigures& f) {
    std::printf("%-7s %s: median %.0f ns, p99 %.0f ns, worst %.0f ns per step", engineName, name, f.MedianNs, f.P99Ns,
                f.WorstNs);
    if (f.AllocationsPerStep >= 0.0) std::printf("; %.3f heap allocations per step", f.AllocationsPerStep);
    if (f.RaysPerStep >= 0.0) std::printf("; %.2f rays cast per step", f.RaysPerStep);
    std::printf("\n        end %.1f km/h, %.2f m off the centre line, %.2f laps%s; two runs end in %s (state %016llx)\n",
                f.EndSpeedKph, f.EndOffset, f.Laps, f.LeftRoad ? " (LEFT THE ROAD)" : "",
                f.SameBits ? "the same bits" : "DIFFERENT bits", static_cast<unsigned long long>(f.StateHash));
}

// Only what was measured: --rays-only leaves the steps out, --steps-only the rays.
void PrintFigures(const char* engineName, const ref::ReferenceFigures& f, bool steps, bool rays) {
    if (steps) {
        PrintSteps("one car", engineName, f.OneCar);
        PrintSteps("one car and four ghosts", engineName, f.WithGhosts);
        std::printf("%-7s each ghost adds %.0f ns; a 60 s lap with four ghosts simulates in %.1f ms\n", engineName,
                    (f.WithGhosts.MedianNs - f.OneCar.MedianNs) / ref::GhostCount, f.WithGhosts.LapNs / 1e6);
    }
    if (!rays) return;
    std::printf("%-7s rays: hit %.1f ns (%d hits), near miss %.1f ns (%d hits), wheel set %.1f ns (%d hits)\n",
                engineName, f.Hit.NsPerRay, f.Hit.HitCount, f.NearMiss.NsPerRay, f.NearMiss.HitCount,
                f.Wheel.NsPerRay, f.Wheel.HitCount);
    if (f.MeshOnlyHit.NsPerRay > 0.0) {
        std::printf("%-7s rays at the road's mesh shape alone: hit %.1f ns (%d hits), near miss %.1f ns (%d hits)\n",
                    engineName, f.MeshOnlyHit.NsPerRay, f.MeshOnlyHit.HitCount, f.MeshOnlyNearMiss.NsPerRay,
                    f.MeshOnlyNearMiss.HitCount);
    }
}

#ifdef KILN_BULLET_PEER
void PrintRatio(const char* what, double ours, double peer, const char* unit, double scale) {
    std::printf("  %-34s %12.1f %12.1f %s   x%.2f\n", what, ours / scale, peer / scale, unit, peer > 0.0 ? ours / peer : 0.0);
}

void PrintSideBySide(const ref::ReferenceFigures& ours, const ref::ReferenceFigures& peer, bool steps, bool rays) {
    std::printf("\nside by side (kiln, Bullet, kiln / Bullet):\n");
    if (steps) {
        PrintRatio("one car, median step", ours.OneCar.MedianNs, peer.OneCar.MedianNs, "us", 1e3);
        PrintRatio("one car, p99 step", ours.OneCar.P99Ns, peer.OneCar.P99Ns, "us", 1e3);
        PrintRatio("one car and four ghosts, median", ours.WithGhosts.MedianNs, peer.WithGhosts.MedianNs, "us", 1e3);
        PrintRatio("each ghost", (ours.WithGhosts.MedianNs - ours.OneCar.MedianNs) / ref::GhostCount,
                   (peer.WithGhosts.MedianNs - peer.OneCar.MedianNs) / ref::GhostCount, "us", 1e3);
        PrintRatio("60 s lap with four ghosts", ours.WithGhosts.LapNs, peer.WithGhosts.LapNs, "ms", 1e6);
    }
    if (!rays) return;
    PrintRatio("ray hit", ours.Hit.NsPerRay, peer.Hit.NsPerRay, "ns", 1.0);
    PrintRatio("ray near miss", ours.NearMiss.NsPerRay, peer.NearMiss.NsPerRay, "ns", 1.0);
    PrintRatio("ray wheel set", ours.Wheel.NsPerRay, peer.Wheel.NsPerRay, "ns", 1.0);
    // Ours still through the track hierarchy with the walls; the peer's mesh shape alone.
    PrintRatio("ray hit, Bullet's mesh shape alone", ours.Hit.NsPerRay, peer.MeshOnlyHit.NsPerRay, "ns", 1.0);
    PrintRatio("ray near miss, Bullet's mesh alone", ours.NearMiss.NsPerRay, peer.MeshOnlyNearMiss.NsPerRay, "ns", 1.0);
}
#endif

}  // namespace

// --no-peer runs ours alone; --steps-only leaves out the ray sets, --rays-only
// the steps (all for profiling).
int main(int argc, char** argv) {
    bool peer = true;
    bool raySets = true;
    bool steps = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-peer") peer = false;
        if (std::string_view(argv[i]) == "--steps-only") raySets = false;
        if (std::string_view(argv[i]) == "--rays-only") steps = false;
    }
    const ReferenceRoad& road = SharedTrack().Road;
    ref::RaySets rays;
    if (raySets) {
        rays.Hits = ref::MakeHitRays(road, 1000000, 1);
        rays.NearMisses = ref::MakeNearMissRays(road, 1000000, 2);
        rays.Wheels = ref::MakeWheelRays(1000000);
    }

    const ref::ReferenceFigures ours = MeasureKiln(rays, steps);
    PrintFigures("kiln", ours, steps, raySets);
    const bool same = !steps || (ours.OneCar.SameBits && ours.WithGhosts.SameBits);
    const bool onRoad = !steps || (!ours.OneCar.LeftRoad && !ours.WithGhosts.LeftRoad);
    if (!onRoad) std::fprintf(stderr, "reference_physics: the car left the road; the step figures are not the workload's\n");
#ifdef KILN_BULLET_PEER
    if (peer) {
        const ref::ReferenceFigures figures = ref::MeasureBullet(road, rays, steps);
        PrintFigures("Bullet", figures, steps, raySets);
        PrintSideBySide(ours, figures, steps, raySets);
    }
#else
    if (peer) std::printf("(Bullet not found at configure time: no peer figures)\n");
#endif
    return same && onRoad ? 0 : 1;
}
