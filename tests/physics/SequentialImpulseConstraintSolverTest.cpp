/*
 * Drives the constraint solver with one body of mass 2 and compares the body's velocity and pose,
 * or the solver's cached values, with results worked out by hand. SolveSingleBody first primes a
 * value cache from the body and the constraints; the mode then decides whether the velocity pass,
 * the position pass, both or neither run. The velocity pass adds up an impulse per constraint in
 * that cache, while the position pass moves the transform and leaves the velocity alone. Body and
 * solver carry state from one solve to the next, so tests that loop over cases first reset what
 * the last case changed.
 */
#include "physics/ArgumentOutOfRangeError.h"
#include "physics/SequentialImpulseConstraintSolver.h"

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kiln {
namespace {

using engine::Quaternion;
using engine::Vector3;
using Solver = SequentialImpulseConstraintSolver;
using Mode = Solver::SolverMode;

class SolverTest : public ::testing::Test {
protected:
    SolverTest() {
        body = engine::GameObject::Create("body")->AddComponent<engine::Rigidbody>();
        // Mass 2 and unit inertia keep the hand-worked numbers short: for an arm r at right angles
        // to the axis, K is 0.5 + r x r as plain numbers. The height of 1 puts the centre of mass
        // at the (0, 1, 0) written out in the velocity cases.
        body->SetMass(kMass);
        body->SetInertiaTensor(Vector3(1.0f, 1.0f, 1.0f));
        body->transform()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    }

    // Read afresh on each call, so a constraint built from it must be made after the body has been
    // placed.
    Vector3 Centre() const { return body->worldCenterOfMass(); }

    static constexpr float kMass = 2.0f;
    engine::Engine mEngine;
    engine::Rigidbody* body = nullptr;
    Solver solver;
};

// The total impulse is the mass times the change in speed along the axis, with the contact at the
// centre so that no spin arises. The bounce goes from -2 to +1, a change of 3, and needs 6. The
// friction case would need 2 x 10 = 20, is held to 5, and so loses only 5 / 2 = 2.5 m/s.
TEST_F(SolverTest, VelocityPassCases) {
    struct Case {
        const char* name;
        Vector3 velocity;
        Solver::Constraint constraint;
        float totalImpulse;
        Vector3 velocityAfter;
    };
    const Vector3 up = Vector3::Up();
    const Case cases[] = {
        // A fall at 2 m/s onto a contact at the centre of mass: stopped by m x 2.
        {"falling",
         Vector3(0.0f, -2.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), up, 0.0f, 0.0f, std::nullopt},
         4.0f,
         Vector3::Zero()},
        // Moving away faster than desired: the clamp at 0 keeps it from pulling.
        {"separating",
         Vector3(0.0f, 1.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), up, 0.0f, 0.0f, std::nullopt},
         0.0f,
         Vector3(0.0f, 1.0f, 0.0f)},
        // Friction against sliding at 10 m/s, capped at 5.
        {"friction cap",
         Vector3(10.0f, 0.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 5.0f},
         5.0f,
         Vector3(7.5f, 0.0f, 0.0f)},
        {"cap 0 is skipped",
         Vector3(0.0f, -2.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), up, 0.0f, 0.0f, 0.0f},
         0.0f,
         Vector3(0.0f, -2.0f, 0.0f)},
        {"negative desired velocity is skipped",
         Vector3(0.0f, -2.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), up, -0.5f, 0.0f, std::nullopt},
         0.0f,
         Vector3(0.0f, -2.0f, 0.0f)},
        // Restitution: a desired separating speed is reached, not exceeded.
        {"bounce",
         Vector3(0.0f, -2.0f, 0.0f),
         {Vector3(0.0f, 1.0f, 0.0f), up, 1.0f, 0.0f, std::nullopt},
         6.0f,
         Vector3(0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        body->SetVelocity(c.velocity);
        body->SetAngularVelocity(Vector3::Zero());
        const Solver::Constraint constraints[] = {c.constraint};
        solver.SolveSingleBody(*body, constraints, 1, std::nullopt, Mode::VelocityOnly);
        EXPECT_NEAR(solver.GetTotalVelocityCorrectionImpulseApplied(0), c.totalImpulse, 1e-5f) << c.name;
        EXPECT_NEAR((body->velocity() - c.velocityAfter).Magnitude(), 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(body->angularVelocity().Magnitude(), 0.0f, 1e-6f) << c.name;
    }
}

TEST_F(SolverTest, PrimingFillsTheCache) {
    body->SetVelocity(Vector3(0.0f, -1.0f, 0.0f));
    body->SetAngularVelocity(Vector3(0.0f, 0.0f, 2.0f));
    // An arm of 1 along x, pushed along y: K = 1/m + ((I^-1 (r x A)) x r) . A = 0.5 + 1.
    const Solver::Constraint constraints[] = {{Centre() + Vector3(1.0f, 0.0f, 0.0f), Vector3::Up(), 0.25f, 0.0f, 3.0f}};
    solver.PrimeConstraintsValueCache(*body, constraints, 1);
    const Solver::ConstraintValueCache& cache = solver.ValueCache()[0];
    EXPECT_EQ(cache.LocalOffset, Vector3(1.0f, 0.0f, 0.0f));
    // The field holds K itself, not 1 / K, so turning a velocity error into an impulse means
    // dividing by it.
    EXPECT_FLOAT_EQ(cache.EffectiveMass, 1.5f);
    // Point velocity: v + w x r = (0, -1, 0) + (0, 2, 0).
    EXPECT_FLOAT_EQ(cache.InitialVelocityError, 1.0f - 0.25f);
    EXPECT_EQ(cache.TotalVelocityCorrectionImpulse, 0.0f);
}

// The spin makes the corners fall at different speeds, from 1.2 m/s at x = -1, z = -2 to 4.8 m/s
// at x = 1, z = 2. A push at one corner changes the speed at the others, so it takes repeated
// rounds to settle all four.
TEST_F(SolverTest, FourCornersStopARotatingFallWithTheDriversTuning) {
    solver.VelocityConstraintIterationCount = 20;
    solver.BiasFactor = 0.99f;
    body->SetVelocity(Vector3(0.3f, -3.0f, 0.0f));
    body->SetAngularVelocity(Vector3(0.5f, 0.0f, -0.8f));
    std::vector<Solver::Constraint> constraints;
    for (const Vector3 corner :
         {Vector3(1, -0.5f, 2), Vector3(-1, -0.5f, 2), Vector3(-1, -0.5f, -2), Vector3(1, -0.5f, -2)}) {
        constraints.emplace_back(Centre() + corner, Vector3::Up(), 0.0f, -0.02f, std::nullopt);
    }
    solver.SolveSingleBody(*body, constraints, 4, std::nullopt, Mode::VelocityOnly);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(Vector3::Dot(body->GetPointVelocity(constraints[i].Point), Vector3::Up()), -1e-3f) << i;
        EXPECT_GE(solver.ValueCache()[i].TotalVelocityCorrectionImpulse, 0.0f) << i;
    }
}

// The pass corrects BiasFactor times the error: 0.99 x 0.1 = 0.099 upwards. At the arm of 0.5, K
// is 0.5 + 0.25 = 0.75 and the push 0.099 / 0.75 = 0.132; that lifts the body by 0.066 and turns
// it by 0.066 rad, which adds 0.033 at the point, again about 0.099 in all.
TEST_F(SolverTest, PositionPassMovesThePoseOnlyWhenViolated) {
    solver.BiasFactor = 0.99f;
    body->SetVelocity(Vector3(1.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        float error;
        Vector3 offset;
        float expectedMove;
    };
    const Case cases[] = {
        {"touching", 0.0f, Vector3::Zero(), 0.0f},
        {"separated", 0.3f, Vector3::Zero(), 0.0f},
        {"sunk at the centre", -0.1f, Vector3::Zero(), 0.099f},
        // Off the centre the pass turns the body as well: the point itself rises by the same share.
        {"sunk at an arm", -0.1f, Vector3(0.5f, 0.0f, 0.0f), 0.099f},
    };
    for (const Case& c : cases) {
        body->transform()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
        body->transform()->SetRotation(Quaternion::Identity());
        // The offset from the centre serves as a local point because the rotation is identity and
        // the centre of mass lies at the transform's origin.
        const Vector3 localPoint = c.offset;
        const Solver::Constraint constraints[] = {{Centre() + c.offset, Vector3::Up(), 0.0f, c.error, std::nullopt}};
        solver.SolveSingleBody(*body, constraints, 1, std::nullopt, Mode::PositionOnly);
        const Vector3 moved = body->transform()->TransformPoint(localPoint) - (Vector3(0.0f, 1.0f, 0.0f) + localPoint);
        EXPECT_NEAR(moved.y, c.expectedMove, 2e-3f) << c.name;
        EXPECT_EQ(body->velocity(), Vector3(1.0f, 0.0f, 0.0f)) << c.name;
        // Without an arm there is no torque, so the rotation must come back exactly as it was.
        if (c.offset == Vector3::Zero()) {
            EXPECT_NEAR(moved.y, c.expectedMove, 1e-6f) << c.name;
            EXPECT_EQ(body->transform()->rotation().w, 1.0f) << c.name;
        }
    }
}

TEST_F(SolverTest, ModesChooseThePasses) {
    struct Case {
        Mode mode;
        bool velocityChanges;
        bool poseChanges;
    };
    // Falling at 2 m/s and sunk by 0.1, the body gives both passes work, so an unchanged value
    // means that the pass did not run. Mode 7 is none of the named ones and runs neither.
    const Case cases[] = {{Mode::VelocityOnly, true, false},
                          {Mode::PositionOnly, false, true},
                          {Mode::VelocityAndPosition, true, true},
                          {static_cast<Mode>(7), false, false}};
    for (const Case& c : cases) {
        body->transform()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
        body->SetVelocity(Vector3(0.0f, -2.0f, 0.0f));
        const Solver::Constraint constraints[] = {{Centre(), Vector3::Up(), 0.0f, -0.1f, std::nullopt}};
        solver.SolveSingleBody(*body, constraints, 1, std::nullopt, c.mode);
        EXPECT_EQ(body->velocity() != Vector3(0.0f, -2.0f, 0.0f), c.velocityChanges) << static_cast<int>(c.mode);
        EXPECT_EQ(body->transform()->position() != Vector3(0.0f, 1.0f, 0.0f), c.poseChanges)
            << static_cast<int>(c.mode);
        // Priming runs whatever the mode.
        EXPECT_FLOAT_EQ(solver.ValueCache()[0].InitialVelocityError, -2.0f);
    }
}

TEST_F(SolverTest, AngularVelocityAxisKeepsOnlyItsComponent) {
    body->SetVelocity(Vector3(0.0f, -2.0f, 0.0f));
    // For this arm r x A is (-0.4, 0, 0.7), so an unrestricted solve would spin the body about x
    // as well as z; the axis passed in drops the x part.
    const Solver::Constraint constraints[] = {
        {Centre() + Vector3(0.7f, 0.0f, 0.4f), Vector3::Up(), 0.0f, 0.0f, std::nullopt}};
    solver.SolveSingleBody(*body, constraints, 1, Vector3::Forward(), Mode::VelocityOnly);
    EXPECT_EQ(body->angularVelocity().x, 0.0f);
    EXPECT_EQ(body->angularVelocity().y, 0.0f);
    EXPECT_NE(body->angularVelocity().z, 0.0f);
}

TEST_F(SolverTest, MoreThan32ConstraintsAreRefusedBeforeAnythingChanges) {
    body->SetVelocity(Vector3(0.0f, -2.0f, 0.0f));
    std::vector<Solver::Constraint> constraints(33,
                                                Solver::Constraint(Centre(), Vector3::Up(), 0.0f, -0.1f, std::nullopt));
    // This solve leaves 4 in entry 0, as in the falling case. Priming would set it back to 0, so
    // finding it unchanged later shows that the refused call stopped before priming.
    solver.SolveSingleBody(*body, constraints, 1, std::nullopt, Mode::VelocityOnly);
    const float cached = solver.ValueCache()[0].TotalVelocityCorrectionImpulse;
    const Vector3 velocity = body->velocity();
    const Vector3 position = body->transform()->position();
    // Caught by hand because the message, parameter name and value are checked too; without the
    // ADD_FAILURE a call that did not throw would pass unnoticed.
    try {
        solver.SolveSingleBody(*body, constraints, 33, std::nullopt, Mode::VelocityAndPosition);
        ADD_FAILURE() << "33 constraints were accepted";
    } catch (const ArgumentOutOfRangeError& e) {
        EXPECT_STREQ(e.what(), "Cannot solve for more than 32 constraints at a time, trying to solve for 33");
        EXPECT_EQ(e.ParamName(), "constraintCount");
        EXPECT_EQ(e.ActualValue(), 33);
    }
    EXPECT_EQ(body->velocity(), velocity);
    EXPECT_EQ(body->transform()->position(), position);
    EXPECT_EQ(solver.ValueCache()[0].TotalVelocityCorrectionImpulse, cached);

    EXPECT_NO_THROW(solver.SolveSingleBody(*body, constraints, 32, std::nullopt, Mode::VelocityAndPosition));
    // The count must also fit the span it comes with: 4 constraints cannot be taken from 3.
    EXPECT_THROW(solver.SolveSingleBody(*body, std::span(constraints).first(3), 4, std::nullopt, Mode::VelocityOnly),
                 std::out_of_range);
    EXPECT_THROW(solver.SolveSingleBody(*body, constraints, -1, std::nullopt, Mode::VelocityOnly), std::out_of_range);
    // The steps on their own cannot run past the 32-entry cache either.
    EXPECT_THROW(solver.PrimeConstraintsValueCache(*body, constraints, 33), std::out_of_range);
    EXPECT_THROW(solver.SolveConstraintsVelocityError(*body, constraints, 33, std::nullopt), std::out_of_range);
    EXPECT_THROW(solver.SolveConstraintsPositionError(*body, constraints, 33, std::nullopt), std::out_of_range);
}

TEST_F(SolverTest, ASolveOf32AllocatesNothing) {
    solver.VelocityConstraintIterationCount = 20;
    std::vector<Solver::Constraint> constraints;
    for (int i = 0; i < 32; ++i) {
        // A grid of 4 by 8 points, x from -1.5 to 1.5 and z from -4 to 3, with every second one
        // capped at 3, so capped and uncapped constraints are both solved.
        constraints.emplace_back(
            Centre() + Vector3(static_cast<float>(i % 4) - 1.5f, -0.5f, static_cast<float>(i / 4) - 4.0f),
            Vector3::Up(), 0.0f, -0.01f, i % 2 == 0 ? std::nullopt : std::optional<float>(3.0f));
    }
    body->SetVelocity(Vector3(0.0f, -1.0f, 0.0f));
    test::AllocationCounter allocations;
    solver.SolveSingleBody(*body, constraints, 32, std::nullopt, Mode::VelocityAndPosition);
    EXPECT_EQ(allocations.Count(), 0u);
}

TEST_F(SolverTest, DebugOutputLines) {
    solver.ShowInterationDebugOutput = true;
    solver.ShowDebugOutput = true;
    solver.VelocityConstraintIterationCount = 1;
    body->SetVelocity(Vector3(0.0f, -2.0f, 0.0f));
    // Two contacts fighting over one body: one iteration leaves an error on the first.
    const Solver::Constraint constraints[] = {{Centre() + Vector3(1, 0, 0), Vector3::Up(), 0.0f, 0.0f, std::nullopt},
                                              {Centre() - Vector3(1, 0, 0), Vector3::Up(), 0.0f, 0.0f, std::nullopt}};
    engine::LogCapture log;
    // The first push, 2 / 1.5 = 1.33, stops contact 0 but speeds contact 1 up to 2.67 m/s;
    // stopping that one leaves contact 0 falling at about 0.89 m/s, which is the error logged.
    solver.SolveSingleBody(*body, constraints, 2, std::nullopt, Mode::VelocityOnly);
    const std::vector<engine::LogLine> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].Message.substr(0, 7), "0    : ");
    // A prefix of 7 characters, then 15 for each of the two constraints: 37.
    EXPECT_EQ(lines[0].Message.size(), 7u + 2u * 15u);
    EXPECT_EQ(lines[1].Message.rfind("Constraint 0 error after solver: ", 0), 0u) << lines[1].Message;
    EXPECT_EQ(lines[1].Message.back(), ')');
}

}  // namespace
}  // namespace kiln
