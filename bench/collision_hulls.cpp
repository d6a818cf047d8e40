// Hull against hull (the chassis against a solid box) and the contact solver,
// in nanoseconds per call.
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/BoxShape.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManifold.h"
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"
#include "physics/SequentialImpulseConstraintSolver.h"

#include "engine/physics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// A car-sized chassis (1.8 x 1.2 x 4.2 m overall) and a 2 m block turned 30
// degrees, either sunk 5 cm into the chassis's side or 30 cm clear of it.
struct ChassisAndBox {
    explicit ChassisAndBox(float gap) {
        GameObject* car = GameObject::Create("car");
        chassis = car->AddComponent<kiln::ChassisShape>();
        chassis->ChassisSize = Vector3(1.8f, 0.7f, 4.2f);
        chassis->RoofSize = engine::Vector2(1.5f, 2.0f);
        chassis->RoofCenter = Vector3(0.0f, 0.85f, -0.2f);
        chassis->RefreshConvexHull();
        car->transform()->SetPosition(Vector3(0.0f, 0.5f, 0.0f));

        GameObject* block = GameObject::Create("block");
        block->AddComponent<kiln::BoxShape>();
        box = block->transform();
        box->SetLocalScale(Vector3(2.0f, 2.0f, 2.0f));
        box->SetRotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
        // The block's nearest corner, at x = half-diagonal reach, sits at the chassis side plus the gap.
        const float reach = 1.0f * (engine::Mathf::Cos(30.0f * engine::Mathf::Deg2Rad) +
                                    engine::Mathf::Sin(30.0f * engine::Mathf::Deg2Rad));
        box->SetPosition(Vector3(0.9f + reach + gap, 0.5f, 0.3f));
    }

    engine::Engine engine;
    kiln::ChassisShape* chassis = nullptr;
    engine::Transform* box = nullptr;
};

void RunChassisAgainstBox(benchmark::State& state, float gap, bool expectOverlap) {
    ChassisAndBox scene(gap);
    kiln::ConvexHullConvexHullCollisionAlgorithm algorithm;
    kiln::CollisionManifold manifold(32);
    const kiln::HalfEdgeMesh& chassisHull = *scene.chassis->ConvexHull();
    const engine::Transform& chassisTransform = *scene.chassis->transform();
    if (algorithm.Test(kiln::BoxShape::ConvexHull(), *scene.box, chassisHull, chassisTransform, manifold, {}) !=
        expectOverlap) {
        throw std::logic_error("the benchmark scene does not give the expected answer");
    }
    for (auto _ : state) {
        manifold.Clear();
        const bool overlap =
            algorithm.Test(kiln::BoxShape::ConvexHull(), *scene.box, chassisHull, chassisTransform, manifold, {});
        benchmark::DoNotOptimize(overlap);
        benchmark::DoNotOptimize(manifold.ContactCount());
    }
}

void BM_ChassisAgainstBoxPenetrating(benchmark::State& state) { RunChassisAgainstBox(state, -0.05f, true); }
void BM_ChassisAgainstBoxSeparated(benchmark::State& state) { RunChassisAgainstBox(state, 0.3f, false); }

BENCHMARK(BM_ChassisAgainstBoxPenetrating);
BENCHMARK(BM_ChassisAgainstBoxSeparated);

// 32 contacts and friction rows on a 1200 kg car body, with the driver's
// tuning (20 velocity and 4 position iterations, bias 0.99). Each call starts
// from the same falling, sliding state; resetting it is part of the time.
void BM_Solver32Constraints(benchmark::State& state) {
    using Solver = kiln::SequentialImpulseConstraintSolver;
    engine::Engine engine;
    engine::Rigidbody* body = GameObject::Create("car")->AddComponent<engine::Rigidbody>();
    body->SetMass(1200.0f);
    body->SetInertiaTensor(Vector3(1800.0f, 2000.0f, 500.0f));
    Solver solver;
    solver.VelocityConstraintIterationCount = 20;
    solver.BiasFactor = 0.99f;

    std::vector<Solver::Constraint> constraints;
    for (int i = 0; i < 16; ++i) {
        const Vector3 point(static_cast<float>(i % 4) * 0.6f - 0.9f, -0.35f, static_cast<float>(i / 4) * 1.4f - 2.1f);
        constraints.emplace_back(point, Vector3::Up(), 0.0f, -0.01f, std::nullopt);
        constraints.emplace_back(point, Vector3(-1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 400.0f);
    }
    for (auto _ : state) {
        body->transform()->SetPosition(Vector3::Zero());
        body->transform()->SetRotation(Quaternion::Identity());
        body->SetVelocity(Vector3(2.0f, -1.5f, 10.0f));
        body->SetAngularVelocity(Vector3(0.1f, 0.2f, 0.0f));
        solver.SolveSingleBody(*body, constraints, 32, std::nullopt, Solver::SolverMode::VelocityAndPosition);
        benchmark::DoNotOptimize(solver.ValueCache()[31].TotalVelocityCorrectionImpulse);
    }
}

BENCHMARK(BM_Solver32Constraints);

}  // namespace

BENCHMARK_MAIN();
