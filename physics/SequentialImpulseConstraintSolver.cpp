/*
 * Corrects a rigid body's velocity and pose at its constraint points by impulses along fixed axes.
 * A solve first measures each constraint into a cache, then sweeps them several times, each
 * constraint correcting what the ones before it left. The velocity pass writes to the body at
 * once, while the position pass gathers pseudo velocities and moves the transform once at the end.
 * Both passes read the cache by index, so priming with the same constraints in the same order must
 * come first.
 */
#include "physics/SequentialImpulseConstraintSolver.h"

#include "core/log/Logger.h"
#include "core/math/QuaternionUtils.h"
#include "core/math/RigidbodyExtensionsMethods.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"
#include "physics/ArgumentOutOfRangeError.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace kiln {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;
using Solver = SequentialImpulseConstraintSolver;

namespace {

// The steps can be called on their own: a count they cannot index is refused.
void CheckCount(std::span<const Solver::Constraint> constraints, int count) {
    if (count < 0 || count > Solver::MaxConstraintCount || static_cast<std::size_t>(count) > constraints.size()) {
        const std::size_t limit = std::min(constraints.size(), static_cast<std::size_t>(Solver::MaxConstraintCount));
        throw std::out_of_range("SequentialImpulseConstraintSolver: constraint count " + std::to_string(count) +
                                " outside 0.." + std::to_string(limit));
    }
}

float VelocityAlongAxis(const engine::Rigidbody& rigidbody, const Solver::Constraint& c) {
    return Vector3::Dot(rigidbody.GetPointVelocity(c.Point), c.Axis);
}

}  // namespace

void Solver::ConstraintValueCache::Build(const engine::Rigidbody& rigidbody, const Constraint& constraint) {
    LocalOffset = constraint.Point - rigidbody.worldCenterOfMass();
    const Vector3 angular = RigidbodyExtensionsMethods::MultiplyByInverseInertiaTensor(
        rigidbody, Vector3::Cross(LocalOffset, constraint.Axis));
    // LocalOffset has to be set before this, as both cross products use it. With mass 2 and a
    // point at the centre of mass they are zero and EffectiveMass is 0.5; an offset across the
    // axis adds to it, since the impulse then also turns the body.
    EffectiveMass = 1.0f / rigidbody.mass() + Vector3::Dot(Vector3::Cross(angular, LocalOffset), constraint.Axis);
    // Below zero when the point closes in faster than DesiredVelocity allows. It is stored here
    // because the impulses change the velocity later.
    InitialVelocityError = VelocityAlongAxis(rigidbody, constraint) - constraint.DesiredVelocity;
}

void Solver::SolveSingleBody(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints, int constraintCount,
                             std::optional<Vector3> angularVelocityConstraitAxis, SolverMode solverMode) {
    if (constraintCount > MaxConstraintCount) {
        throw ArgumentOutOfRangeError(
            "constraintCount", constraintCount,
            fmt::format("Cannot solve for more than {0} constraints at a time, trying to solve for {1}",
                        MaxConstraintCount, constraintCount));
    }
    // Needed in every mode: the position pass alone also divides by EffectiveMass and uses
    // LocalOffset.
    PrimeConstraintsValueCache(rigidbody, constraints, constraintCount);
    switch (solverMode) {
        case SolverMode::VelocityOnly:
            SolveConstraintsVelocityError(rigidbody, constraints, constraintCount, angularVelocityConstraitAxis);
            break;
        case SolverMode::VelocityAndPosition:
            SolveConstraintsVelocityError(rigidbody, constraints, constraintCount, angularVelocityConstraitAxis);
            SolveConstraintsPositionError(rigidbody, constraints, constraintCount, angularVelocityConstraitAxis);
            break;
        case SolverMode::PositionOnly:
            SolveConstraintsPositionError(rigidbody, constraints, constraintCount, angularVelocityConstraitAxis);
            break;
    }
}

float Solver::GetTotalVelocityCorrectionImpulseApplied(int constraintIndex) const {
    if (constraintIndex < 0 || constraintIndex >= MaxConstraintCount) {
        throw std::out_of_range("GetTotalVelocityCorrectionImpulseApplied: index " + std::to_string(constraintIndex));
    }
    // An index past the last solve's count is still accepted and gives what an earlier solve left
    // there, or 0.
    return mValueCache[static_cast<std::size_t>(constraintIndex)].TotalVelocityCorrectionImpulse;
}

void Solver::PrimeConstraintsValueCache(const engine::Rigidbody& rigidbody, std::span<const Constraint> constraints,
                                        int count) {
    CheckCount(constraints, count);
    for (int i = 0; i < count; ++i) {
        ConstraintValueCache& cache = mValueCache[static_cast<std::size_t>(i)];
        cache.Build(rigidbody, constraints[static_cast<std::size_t>(i)]);
        // The passes apply only the change from the old total, so a leftover from the last solve
        // would count as impulse already given.
        cache.TotalVelocityCorrectionImpulse = 0.0f;
        cache.TotalPositionCorrectionImpulse = 0.0f;
    }
}

void Solver::SolveConstraintsVelocityError(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints,
                                           int count, std::optional<Vector3> axis) {
    CheckCount(constraints, count);
    for (int iteration = 0; iteration < VelocityConstraintIterationCount; ++iteration) {
        for (int j = 0; j < count; ++j) {
            const Constraint& c = constraints[static_cast<std::size_t>(j)];
            ConstraintValueCache& cache = mValueCache[static_cast<std::size_t>(j)];
            // A cap of 0 or less, or a negative or NaN DesiredVelocity, takes a constraint out of
            // this pass. With ApplyNonSeparatingImpulses on, only those with a negative error at
            // priming take part.
            if ((c.MaxSolverImpulse && *c.MaxSolverImpulse <= 0.0f) || !(c.DesiredVelocity >= 0.0f) ||
                (ApplyNonSeparatingImpulses && !(cache.InitialVelocityError < 0.0f))) {
                continue;
            }
            const float v = VelocityAlongAxis(rigidbody, c);
            const float old = cache.TotalVelocityCorrectionImpulse;
            // With EffectiveMass 0.5, v at -3 and a target of 0, the total goes from 0 to 6, which
            // changes the velocity of a mass of 2 by 3 and stops the approach. If other
            // constraints then leave v at 1, the total drops to 4 and the step applied is -2.
            float impulse = old - (v - c.DesiredVelocity) / cache.EffectiveMass;
            if (!ApplyNonSeparatingImpulses) {
                // The clamp is on the total, not on the step, so a later sweep can take back part
                // of an earlier push while the sum never pulls.
                impulse = Mathf::Max(impulse, 0.0f);
            }
            if (c.MaxSolverImpulse) {
                impulse = Mathf::Min(impulse, *c.MaxSolverImpulse);
            }
            RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(rigidbody, c.Axis * (impulse - old), c.Point);
            cache.TotalVelocityCorrectionImpulse = impulse;
        }
        if (axis) {
            // Keeps only the spin about axis, which must have unit length or the spin is scaled.
            // It is done after every sweep so that the next one works on the restricted motion.
            rigidbody.SetAngularVelocity(*axis * Vector3::Dot(*axis, rigidbody.angularVelocity()));
        }
        if (ShowInterationDebugOutput) {
            std::string line = fmt::format("{:<5}: ", iteration);
            for (int j = 0; j < count; ++j) {
                const Constraint& c = constraints[static_cast<std::size_t>(j)];
                line += fmt::format("{:<15}", Mathf::Abs(VelocityAlongAxis(rigidbody, c) - c.DesiredVelocity));
            }
            Logger::Log(line);
        }
    }
    if (ShowDebugOutput) {
        for (int j = 0; j < count; ++j) {
            const Constraint& c = constraints[static_cast<std::size_t>(j)];
            // Constraints that are capped, left out or already separating at priming can miss
            // their target without the solve having failed, so they are not reported.
            if (c.MaxSolverImpulse || c.DesiredVelocity < 0.0f ||
                mValueCache[static_cast<std::size_t>(j)].InitialVelocityError > 0.0f) {
                continue;
            }
            const float error = Mathf::Abs(VelocityAlongAxis(rigidbody, c) - c.DesiredVelocity);
            if (error > 0.01f) {
                Logger::Log(fmt::format("Constraint {0} error after solver: {1})", j, error));
            }
        }
    }
}

void Solver::SolveConstraintsPositionError(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints,
                                           int count, std::optional<Vector3> axis) {
    CheckCount(constraints, count);
    bool violated = false;
    for (int k = 0; k < count; ++k) {
        violated = violated || constraints[static_cast<std::size_t>(k)].PositionError < 0.0f;
    }
    if (!violated) {
        return;
    }
    const float mass = rigidbody.mass();
    Vector3 velocity;
    Vector3 angularVelocity;
    for (int iteration = 0; iteration < PositionConstraintIterationCount; ++iteration) {
        for (int k = 0; k < count; ++k) {
            const Constraint& c = constraints[static_cast<std::size_t>(k)];
            ConstraintValueCache& cache = mValueCache[static_cast<std::size_t>(k)];
            const Vector3 r = cache.LocalOffset;
            // At a PositionError of -0.1 and a BiasFactor of 0.3, the constraint pushes until the
            // pseudo velocity along Axis is 0.03. One with a gap of 0.1 takes part too: the others
            // may push the body 0.03 towards it before it resists.
            const float error =
                Vector3::Dot(velocity + Vector3::Cross(angularVelocity, r), c.Axis) + c.PositionError * BiasFactor;
            const float old = cache.TotalPositionCorrectionImpulse;
            const float impulse = Mathf::Max(old - error / cache.EffectiveMass, 0.0f);
            const float delta = impulse - old;
            velocity += c.Axis * delta / mass;
            angularVelocity += RigidbodyExtensionsMethods::MultiplyByInverseInertiaTensor(
                rigidbody, Vector3::Cross(r, c.Axis * delta));
            cache.TotalPositionCorrectionImpulse = impulse;
        }
        if (axis) {
            angularVelocity = *axis * Vector3::Dot(*axis, angularVelocity);
        }
    }
    ApplyPseudoVelocities(rigidbody, velocity, angularVelocity);
}

void Solver::ApplyPseudoVelocities(engine::Rigidbody& rigidbody, Vector3 velocity, Vector3 angularVelocity) {
    engine::Transform& transform = *rigidbody.transform();
    transform.SetPosition(transform.position() + velocity);
    const Quaternion q = transform.rotation();
    const Quaternion spin(angularVelocity.x, angularVelocity.y, angularVelocity.z, 0.0f);
    // First-order step over a time of 1: half of spin * q is the rate of change of q for a spin in
    // world axes, accurate only for small angles.
    transform.SetRotation(QuaternionUtils::Add(q, QuaternionUtils::Scale(0.5f, spin * q)));
}

}  // namespace kiln
