// The physics step on a box-chassis test scene (not the reference workload of
// bench/reference_physics.cpp): the 50,000-triangle road, a Quad
// and a BoxString wall of 250 hulls each, 100 trigger boxes, one magnetic
// field, 20 props, one box-chassis test car (no driving model) and four
// kinematic box-chassis ghosts. Before the Google
// Benchmark runs it prints the median, p99 and worst time per step over
// 10,000 steps with a per-stage breakdown and the heap allocations per step,
// and checks that two runs end in the same bits.

#include "bench/ReferenceTrack.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "engine/rendering/MeshRenderer.h"
#include "physics/AABB.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullBVH.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/MagneticField.h"
#include "physics/MagneticFieldBaker.h"
#include "physics/PhysicsSimulation.h"
#include "physics/SimplePhysicsProp.h"
#include "tests/physics/BoxChassisTestCar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
// Running total of heap allocations in the whole program. Allocate raises it, and Measure reads it
// before and after a step and keeps the difference. Relaxed order is enough because only the
// number matters and no other data is handed between threads through it.
std::atomic<long long> gAllocations{0};

// Shared body of the two operator new forms. malloc(0) may return null, which would look like a
// failure here, so a request for zero bytes asks for one instead. A real failure throws, as
// callers of plain new expect.
void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

// Counts every plain allocation, so a step's count can be read.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The delete forms are replaced together with new because the memory comes from malloc and has to
// go back through free. The sized forms below ignore the size, which free does not need.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using engine::Vector3;
using kiln::reference::ReferenceRoad;
using Clock = std::chrono::steady_clock;

constexpr float FixedStep = 0.008333333f;
constexpr int TriggerCount = 100;
constexpr int PropCount = 20;
constexpr int GhostCount = 4;
// 1200 steps of 1/120 s put the car back at the start after every 10 s of game time.
constexpr int ResnapSteps = 1200;

// Builds one side's wall as a single shape: the side's hulls are gathered first, then one tree is
// built over them in the given mode. The two walls of the scene use different modes, so both tree
// kinds are exercised in each step.
kiln::CompositeConvexHullShape* MakeWall(const ReferenceRoad& road, bool left, kiln::ConvexHullBVH::Types mode) {
    std::vector<kiln::HalfEdgeMesh> hulls;
    for (int i = 0; i < kiln::reference::ReferenceWalls::HullsPerSide; ++i) {
        hulls.push_back(kiln::reference::ReferenceWalls::HullMesh(road, i, left));
    }
    auto* wall = engine::GameObject::Create(left ? "LeftWall" : "RightWall")->AddComponent<kiln::CompositeConvexHullShape>();
    wall->Initialise(std::shared_ptr<const kiln::ConvexHullBVH>(kiln::ConvexHullBVHBuilder().Create(hulls, mode, std::nullopt)));
    return wall;
}

engine::Quaternion RoadRotation(float theta) { return engine::Quaternion::LookRotation(ReferenceRoad::Forward(theta)); }

Vector3 RoadPoint(float theta, float up) { return ReferenceRoad::CentreLine(theta) + Vector3(0.0f, up, 0.0f); }

// The values index both StageNames and the per-stage time arrays, so the names must stay in this
// order. StageCount has to remain last because it gives the arrays their size.
enum Stage { Magnetic, Integrate, Triggers, BumpStops, Detection, GroundSolve, WallSolve, Props, StageCount };
const char* const StageNames[StageCount] = {"magnetic forces", "integrate", "trigger pass", "bump stops",
                                            "chassis detection", "ground solve", "wall solve", "props"};

class BoxChassisScene {
public:
    // Builds the whole scene in the order the simulation needs: shapes, props and field first,
    // then Initialise, then the vehicles. The road is kept by reference and must outlive the
    // scene. The tree is shared, so several scenes can use it without building it again.
    explicit BoxChassisScene(const ReferenceRoad& road, std::shared_ptr<const kiln::IndexedTriangleMeshBVH> roadBVH)
        : mRoad(road) {
        engine::Time::SetFixedDeltaTime(FixedStep);
        auto* roadShape = engine::GameObject::Create("Road")->AddComponent<kiln::BvhTriangleMeshShape>();
        roadShape->BVH = std::move(roadBVH);
        std::vector<kiln::CollisionShape*> shapes = {roadShape, MakeWall(road, true, kiln::ConvexHullBVH::Types::Quad),
                                                     MakeWall(road, false, kiln::ConvexHullBVH::Types::BoxString)};
        for (int i = 0; i < TriggerCount; ++i) {
            // The half step centres each box in its own hundredth of the lap: box 0 sits at 0.031
            // rad, box 1 at 0.094 rad and box 99 at 6.25 rad.
            const float theta = 2.0f * engine::Mathf::PI * (static_cast<float>(i) + 0.5f) / TriggerCount;
            engine::GameObject* object = engine::GameObject::Create("Checkpoint");
            object->transform()->SetPosition(RoadPoint(theta, 1.5f));
            object->transform()->SetRotation(RoadRotation(theta));
            // The rotation set above turns local z along the road, so the box is wide across the
            // lane and thin in the direction of travel.
            object->transform()->SetLocalScale(Vector3(14.0f, 4.0f, 1.0f));
            auto* box = object->AddComponent<kiln::BoxShape>();
            box->Trigger = true;
            shapes.push_back(box);
        }
        std::vector<kiln::SimplePhysicsProp*> props;
        for (int i = 0; i < PropCount; ++i) {
            // In the car's lane over its first 300 m, so it knocks them away.
            const float theta = 0.02f + 0.3f * static_cast<float>(i) / (PropCount * 1.0f);
            engine::GameObject* object = engine::GameObject::Create("Cone");
            // Even cones stand half a metre to one side of the centre line and odd cones half a
            // metre to the other. The angles run from 0.02 rad to 0.305 rad in steps of 0.015.
            object->transform()->SetPosition(RoadPoint(theta, 0.4f) + ReferenceRoad::Right(theta) * (i % 2 == 0 ? 0.5f : -0.5f));
            auto* prop = object->AddComponent<kiln::SimplePhysicsProp>();
            // The cone's trigger is an object of its own, so it has to be moved to the cone's
            // position by hand. It is also listed twice: in the shapes given to the simulation and
            // as the prop's own trigger.
            auto* trigger = engine::GameObject::Create("ConeTrigger")->AddComponent<kiln::BoxShape>();
            trigger->Trigger = true;
            trigger->transform()->SetPosition(object->transform()->position());
            trigger->transform()->SetLocalScale(Vector3(0.6f, 0.8f, 0.6f));
            prop->_trigger = trigger;
            auto* renderer = object->AddComponent<engine::MeshRenderer>();
            renderer->materials().emplace_back("mat_cone");
            renderer->materials()[0].SetColor("_Color", engine::Color::White());
            prop->_meshRenderers = {renderer};
            prop->SyncInitialPositionToTransform();
            shapes.push_back(trigger);
            props.push_back(prop);
        }
        std::vector<kiln::MagneticField*> fields = {MakeField()};
        // The last argument matches the AddVehicle calls below, one car and four ghosts. Raise it
        // when adding vehicles.
        mSimulation.Initialise(shapes, fields, kiln::PhysicsSimulation::CollisionSystems::VennorCollision, props,
                               1 + GhostCount);

        // The same height and heading are used again when PrepareStep puts the car back, so change
        // both places together.
        mCar = std::make_unique<kiln::testing::BoxChassisTestCar>(RoadPoint(0.0f, 0.41f), RoadRotation(0.0f));
        mCar->RecordTriggers = false;
        mSimulation.AddVehicle(mCar.get());
        for (int i = 0; i < GhostCount; ++i) {
            // The ghosts all start on one point only for the moment; the first PrepareStep spreads
            // them round the lap before a step is run.
            auto ghost = std::make_unique<kiln::testing::BoxChassisTestCar>(RoadPoint(0.0f, 0.4f));
            ghost->RecordTriggers = false;
            ghost->Mode = kiln::SimulationModes::Ghost;
            ghost->Rigidbody().SetIsKinematic(true);
            mSimulation.AddVehicle(ghost.get());
            mGhosts.push_back(std::move(ghost));
        }
    }

    // The field over the stretch from theta 0.1 to 0.13, baked from its road triangles.
    kiln::MagneticField* MakeField() {
        // Turns the angle 0.1 rad into a section number, rounded down. The field then covers the
        // next 30 sections.
        const int first = static_cast<int>(0.1f / (2.0f * engine::Mathf::PI) * ReferenceRoad::SectionCount);
        const int last = first + 30;
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
        // Starts as a point on the road itself. A box begun at the origin would stretch from there
        // to the road once the vertices are added.
        engine::Bounds bounds(mRoad.Vertices[static_cast<std::size_t>(first * ReferenceRoad::VerticesPerSection)], Vector3::Zero());
        // Indices in one strip between two cross-sections: a quad between each pair of
        // neighbouring vertices, two triangles a quad, three indices a triangle. Five vertices
        // across, for instance, would give 4 x 2 x 3 = 24. The lookup below relies on the road
        // storing its strips in section order.
        const int perSection = (ReferenceRoad::VerticesPerSection - 1) * 2 * 3;
        for (int s = first; s < last; ++s) {
            for (int k = 0; k < perSection; ++k) {
                const int index = mRoad.Triangles[static_cast<std::size_t>(s * perSection + k)];
                // Each corner gets a vertex of its own, so the new indices simply count 0, 1, 2
                // and so on. The index must be taken before the vertex is added, while size() is
                // still the new vertex's position.
                triangles.push_back(static_cast<int>(vertices.size()));
                vertices.push_back(mRoad.Vertices[static_cast<std::size_t>(index)]);
                bounds.Encapsulate(vertices.back());
            }
        }
        // A box fitted to the triangles would hold little more than the surface; widening it takes
        // in the space above, where the car travels.
        bounds.Expand(8.0f);
        auto* field = engine::GameObject::Create("Field")->AddComponent<kiln::MagneticField>();
        field->Data = std::make_shared<const kiln::MagneticFieldData>(kiln::MagneticFieldBaker::Bake(bounds, 1.0f, vertices, triangles));
        return field;
    }

    // Inputs and ghost poses for the next step; outside the timed region.
    void PrepareStep() {
        ++mStep;
        engine::Rigidbody& body = mCar->Rigidbody();
        // Both velocities are cleared with the pose, or the car would leave the start at its old
        // speed. The count goes on through warm-up, so a run of 120 + 10,000 steps resets eight
        // times, at steps 1200 to 9600.
        if (mStep % ResnapSteps == 0) {
            mCar->transform().SetPosition(RoadPoint(0.0f, 0.41f));
            mCar->transform().SetRotation(RoadRotation(0.0f));
            body.SetVelocity(Vector3::Zero());
            body.SetAngularVelocity(Vector3::Zero());
            mSimulation.OnRaceReset();
        }
        // Pure pursuit at the centre-line point 8 m + 0.6 s x speed ahead, as a yaw rate.
        const Vector3 position = mCar->transform().position();
        // The track runs round the origin, so the car's angle about the vertical axis tells how
        // far along the lap it is. Below, a distance along the road divided by the radius gives
        // the angle to add.
        const float theta = std::atan2(position.z, position.x);
        const float speed = body.velocity().Magnitude();
        const float lookAhead = 8.0f + 0.6f * speed;
        const Vector3 target = ReferenceRoad::CentreLine(theta + lookAhead / ReferenceRoad::Radius(theta));
        const Vector3 local = mCar->transform().InverseTransformPoint(target);
        // The arc through the target has curvature 2x / (x² + z²), and speed times curvature is
        // the yaw rate. At 20 m/s the target is 20 m away; if it lies 1 m to the right and 20 m
        // ahead, the rate is 40 / 401, about 0.1 rad/s.
        const float yawRate = 2.0f * speed * local.x / (local.x * local.x + local.z * local.z);
        // Only the vertical part is replaced, so the pitch and roll rates left by the contacts
        // carry on.
        body.SetAngularVelocity(Vector3(body.angularVelocity().x, yawRate, body.angularVelocity().z));
        // Full throttle: a drive force up to about 200 km/h.
        if (speed < 55.0f) {
            body.AddForce(mCar->transform().forward() * 14000.0f);
        }
        const float ghostSpeed = 30.0f / ReferenceRoad::Radius(0.0f);
        for (int i = 0; i < GhostCount; ++i) {
            // The pose comes from the step number and not from the last pose, so rounding does not
            // build up. The ghosts start a quarter lap apart, near 0.39, 1.96, 3.53 and 5.11 rad.
            const float t = 2.0f * engine::Mathf::PI * (static_cast<float>(i) + 0.25f) / GhostCount +
                            ghostSpeed * FixedStep * static_cast<float>(mStep);
            kiln::testing::BoxChassisTestCar& ghost = *mGhosts[static_cast<std::size_t>(i)];
            const Vector3 pose = RoadPoint(t, 0.4f);
            // Must come before SetPosition, since it is the distance from the old pose to the new
            // one over one step. Afterwards the difference would be zero.
            ghost.Rigidbody().SetVelocity((pose - ghost.transform().position()) / FixedStep);
            ghost.transform().SetPosition(pose);
            ghost.transform().SetRotation(RoadRotation(t));
        }
    }

    // Step's order, one stage at a time, each stage timed into stageNs.
    void TimedStep(std::array<long long, StageCount>& stageNs) {
        // Adds the time since the last lap to a stage and restarts from the same clock reading, so
        // no time falls between stages. It adds rather than assigns because the chassis stages are
        // visited once for each vehicle.
        auto lap = [&stageNs](Stage stage, Clock::time_point& start) {
            const Clock::time_point now = Clock::now();
            stageNs[stage] += std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
            start = now;
        };
        Clock::time_point t = Clock::now();
        // The time of these handlers is counted under the magnetic forces, and that of the
        // handlers at the end under the props.
        mSimulation.PreTransformUpdateEventHandlers.Invoke();
        mSimulation.ApplyMagneticFieldForces();
        lap(Magnetic, t);
        engine::Physics::Simulate(engine::Time::fixedDeltaTime());
        lap(Integrate, t);
        for (int i = 0; i < mSimulation.VehicleCount(); ++i) {
            mSimulation.PerformTriggerPass(mSimulation.GetVehicleEntry(i));
        }
        lap(Triggers, t);
        for (int i = 0; i < mSimulation.VehicleCount(); ++i) {
            const kiln::PhysicsSimulation::VehicleEntry& entry = mSimulation.GetVehicleEntry(i);
            // Contacts are gathered afresh for each vehicle, so the tracker is emptied before
            // anything in this step is resolved. One vehicle goes through all four stages before
            // the next begins.
            entry.CollisionTracker().Clear();
            mSimulation.ResolveBumpStopConstraints(entry);
            lap(BumpStops, t);
            mSimulation.PerformChassisCollisionDetection(entry);
            lap(Detection, t);
            mSimulation.ResolveGroundContacts(entry);
            lap(GroundSolve, t);
            mSimulation.ResolveWallContacts(entry);
            lap(WallSolve, t);
        }
        mSimulation.StepProps();
        mSimulation.PostTransformUpdateEventHandlers.Invoke();
        lap(Props, t);
    }

    // The 13 floats compared between runs: position, rotation, velocity and angular velocity of
    // the car. Props and ghosts are left out, so a difference in them shows only if it reaches the
    // car.
    std::vector<float> State() const {
        std::vector<float> state;
        const Vector3 p = mCar->transform().position();
        const engine::Quaternion q = mCar->transform().rotation();
        const Vector3 v = mCar->Rigidbody().velocity();
        const Vector3 w = mCar->Rigidbody().angularVelocity();
        state.insert(state.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z});
        return state;
    }

    kiln::PhysicsSimulation& Simulation() { return mSimulation; }
    const kiln::testing::BoxChassisTestCar& Car() const { return *mCar; }

private:
    const ReferenceRoad& mRoad;
    kiln::PhysicsSimulation mSimulation;
    std::unique_ptr<kiln::testing::BoxChassisTestCar> mCar;
    // Held by pointer so that the addresses given to the simulation stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<kiln::testing::BoxChassisTestCar>> mGhosts;
    int mStep = 0;
};

// Road must stay declared before BVH, whose initialiser reads it.
struct Shared {
    ReferenceRoad Road = ReferenceRoad::Make();
    std::shared_ptr<const kiln::IndexedTriangleMeshBVH> BVH = Road.BuildBVH();
};

// Built on the first call and then kept, so both measured runs and the benchmark share one road
// and its build time stays out of the figures.
Shared& SharedScene() {
    static Shared shared;
    return shared;
}

double Percentile(std::vector<long long> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[index]);
}

// The reference measurement; returns the end state for the determinism check.
std::vector<float> Measure(bool print) {
    // Declared before the scene so that it is destroyed after it. Each call makes both anew, which
    // gives the second run the same start as the first.
    engine::Engine engine;
    BoxChassisScene scene(SharedScene().Road, SharedScene().BVH);
    std::array<long long, StageCount> ignored{};
    // One second of game time whose timings are dropped, so the start from rest does not colour
    // the figures.
    for (int i = 0; i < 120; ++i) {
        scene.PrepareStep();
        scene.TimedStep(ignored);
    }
    constexpr int Steps = 10000;
    std::vector<long long> total(Steps);
    std::array<std::vector<long long>, StageCount> perStage;
    for (auto& stage : perStage) {
        stage.resize(Steps);
    }
    long long allocations = 0;
    for (int i = 0; i < Steps; ++i) {
        scene.PrepareStep();
        std::array<long long, StageCount> stageNs{};
        // Read after PrepareStep, so the inputs' own allocations are not counted. The sample
        // vectors were sized before the loop for the same reason.
        const long long before = gAllocations.load();
        const Clock::time_point start = Clock::now();
        scene.TimedStep(stageNs);
        total[static_cast<std::size_t>(i)] = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        allocations += gAllocations.load() - before;
        for (int s = 0; s < StageCount; ++s) {
            perStage[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] = stageNs[static_cast<std::size_t>(s)];
        }
    }
    if (print) {
        std::printf("physics step, box-chassis test scene, %d steps of 1/120 s\n", Steps);
        std::printf("  step: median %.0f ns, p99 %.0f ns, worst %.0f ns\n", Percentile(total, 0.5),
                    Percentile(total, 0.99), Percentile(total, 1.0));
        for (int s = 0; s < StageCount; ++s) {
            const std::vector<long long>& v = perStage[static_cast<std::size_t>(s)];
            std::printf("  %-18s median %8.0f ns  p99 %8.0f ns  worst %8.0f ns\n", StageNames[s], Percentile(v, 0.5),
                        Percentile(v, 0.99), Percentile(v, 1.0));
        }
        // A mean, so rare growth shows as a fraction: 20 allocations in the whole run print as
        // 0.002.
        std::printf("  heap allocations per step: %.3f\n", static_cast<double>(allocations) / Steps);
        // Shows whether the car really met the road and the walls, without which the solve times
        // would say little.
        std::printf("  car: %d ground starts, %d wall starts\n", scene.Car().Counts(kiln::PhysicsObjectTypes::Ground).Start,
                    scene.Car().Counts(kiln::PhysicsObjectTypes::Wall).Start);
    }
    return scene.State();
}

// Times the simulation's own Step instead of TimedStep, so the clock reads between stages are not
// part of the result.
void BM_BoxChassisSceneStep(benchmark::State& state) {
    engine::Engine engine;
    BoxChassisScene scene(SharedScene().Road, SharedScene().BVH);
    for (int i = 0; i < 120; ++i) {
        scene.PrepareStep();
        scene.Simulation().Step();
    }
    for (auto _ : state) {
        state.PauseTiming();
        scene.PrepareStep();
        state.ResumeTiming();
        scene.Simulation().Step();
    }
}
BENCHMARK(BM_BoxChassisSceneStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs before the library reads its arguments, so the measurement and the check are made
    // whatever benchmark filter is given.
    const std::vector<float> first = Measure(true);
    const std::vector<float> second = Measure(false);
    // Compares bits, not values: 0 and -0 count as different. The sizes are compared first so that
    // memcmp stays inside both vectors.
    const bool same = first.size() == second.size() &&
                      std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) == 0;
    std::printf("  two runs of 10,000 steps end in the same bits: %s\n", same ? "yes" : "NO");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A mismatch fails the program, but only after the benchmarks have run.
    return same ? 0 : 1;
}
