#pragma once

#include "engine/math/Vector3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace engine {
class Rigidbody;
}

namespace kiln {

// Resolves up to 32 one-sided point constraints of one rigid body against the
// static world: a velocity pass of accumulated, clamped impulses, then a
// position pass of pseudo velocities that moves the pose out of penetration
// without adding to the velocity. Allocates nothing.
class SequentialImpulseConstraintSolver {
public:
    enum class SolverMode : std::int32_t { VelocityOnly = 0, PositionOnly = 1, VelocityAndPosition = 2 };

    struct Constraint {
        Constraint() = default;
        Constraint(engine::Vector3 point, engine::Vector3 axis, float desiredVelocity, float positionError,
                   std::optional<float> maxSolverImpulse)
            : Point(point),
              Axis(axis),
              DesiredVelocity(desiredVelocity),
              PositionError(positionError),
              MaxSolverImpulse(maxSolverImpulse) {}

        engine::Vector3 Point;  // world space
        engine::Vector3 Axis;   // unit; every impulse points along it
        float DesiredVelocity = 0.0f;
        float PositionError = 0.0f;             // signed separation along Axis; negative when violated
        std::optional<float> MaxSolverImpulse;  // none: unbounded
    };

    struct ConstraintValueCache {
        // K = 1/m + dot((I^-1 (r x A)) x r, A): the inverse of the effective mass.
        float EffectiveMass = 0.0f;
        engine::Vector3 LocalOffset;  // the point minus the world centre of mass at priming
        float TotalVelocityCorrectionImpulse = 0.0f;
        float TotalPositionCorrectionImpulse = 0.0f;
        float InitialVelocityError = 0.0f;

        // LocalOffset, EffectiveMass and InitialVelocityError from the body's current state.
        void Build(const engine::Rigidbody& rigidbody, const Constraint& constraint);
    };

    static constexpr int MaxConstraintCount = 32;
    using ValueCacheArray = std::array<ConstraintValueCache, MaxConstraintCount>;

    // Solves constraints[0, constraintCount). More than 32 is an
    // ArgumentOutOfRangeError before anything changes; a count beyond the span
    // or below 0 is std::out_of_range.
    void SolveSingleBody(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints, int constraintCount,
                         std::optional<engine::Vector3> angularVelocityConstraitAxis, SolverMode solverMode);

    // Entry i belongs to constraint i of the last solve.
    const ValueCacheArray& ValueCache() const { return mValueCache; }
    float GetTotalVelocityCorrectionImpulseApplied(int constraintIndex) const;

    void PrimeConstraintsValueCache(const engine::Rigidbody& rigidbody, std::span<const Constraint> constraints,
                                    int count);
    void SolveConstraintsVelocityError(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints, int count,
                                       std::optional<engine::Vector3> axis);
    void SolveConstraintsPositionError(engine::Rigidbody& rigidbody, std::span<const Constraint> constraints, int count,
                                       std::optional<engine::Vector3> axis);
    // Moves the pose by the pseudo velocities over unit time; velocities untouched.
    static void ApplyPseudoVelocities(engine::Rigidbody& rigidbody, engine::Vector3 velocity,
                                      engine::Vector3 angularVelocity);

    int VelocityConstraintIterationCount = 6;
    int PositionConstraintIterationCount = 4;
    float BiasFactor = 0.3f;  // the share of a penetration the position pass removes
    bool ApplyNonSeparatingImpulses = false;
    // Debug switches, off in the game.
    bool ShowDebugOutput = false;
    bool DrawOutputImpulses = false;
    bool ShowInterationDebugOutput = false;

private:
    ValueCacheArray mValueCache{};
};

}  // namespace kiln
