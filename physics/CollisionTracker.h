#pragma once

#include "physics/CollisionManifold.h"
#include "physics/FixedSizeArray.h"

namespace kiln {

class CollisionShape;

// What one detection found for one car. All buffers are made here, once.
class CollisionTracker {
public:
    static constexpr int ChassisVertexCapacity = 32;

    CollisionTracker(int maxContactPoints, int maxOverlappingTriggers)
        : BumpStopManifold(maxContactPoints),
          WallManifold(maxContactPoints),
          GroundManifold(maxContactPoints),
          OverlappingTriggers(maxOverlappingTriggers),
          CollidingChassisVertices(ChassisVertexCapacity) {}

    void Clear() {
        BumpStopManifold.Clear();
        WallManifold.Clear();
        GroundManifold.Clear();
        OverlappingTriggers.Clear();
        CollidingChassisVertices.Clear();
    }

    CollisionManifold BumpStopManifold;
    CollisionManifold WallManifold;
    CollisionManifold GroundManifold;
    // The trigger shapes the chassis overlaps (not owned: the scene owns its shapes).
    FixedSizeArray<CollisionShape*> OverlappingTriggers;
    // Chassis hull vertex indices that touch the ground.
    FixedSizeArray<int> CollidingChassisVertices;
};

}  // namespace kiln
