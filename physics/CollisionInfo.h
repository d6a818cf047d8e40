#pragma once

#include "physics/CollisionManifold.h"
#include "physics/PhysicsObjectTypes.h"
#include "physics/SequentialImpulseConstraintSolver.h"

namespace kiln {

// What a car receives when a contact starts, continues or ends. Passed by
// value, but the manifold and solver totals are the physics driver's live
// buffers, valid only during the notification call: copy what you keep.
struct CollisionInfo {
    CollisionInfo() = default;
    CollisionInfo(PhysicsObjectTypes physicsObjectType, float collisionSpeed, const kiln::CollisionManifold* manifold,
                  const SequentialImpulseConstraintSolver::ValueCacheArray* solverInfo)
        : PhysicsObjectType(physicsObjectType),
          CollisionSpeed(collisionSpeed),
          CollisionManifold(manifold),
          SolverInfo(solverInfo) {}

    PhysicsObjectTypes PhysicsObjectType = PhysicsObjectTypes::Ground;
    // The body's speed into the obstacle (positive when approaching); 0 when the contact ended.
    float CollisionSpeed = 0.0f;
    // The contacts of this kind; null when the contact ended.
    const kiln::CollisionManifold* CollisionManifold = nullptr;
    // Entry i holds the solver's totals for contact i, for the first
    // ContactCount entries; null when the contact ended.
    const SequentialImpulseConstraintSolver::ValueCacheArray* SolverInfo = nullptr;
};

}  // namespace kiln
