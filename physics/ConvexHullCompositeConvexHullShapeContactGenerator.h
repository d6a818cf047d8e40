#pragma once

#include "physics/CollisionManifold.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"
#include "physics/ConvexHullShape.h"
#include "physics/TransformFrame.h"

#include <span>

namespace kiln {

// Wall contacts of the chassis hull against every hull of a composite wall
// that its box reaches. Made once; Reset before each detection.
class ConvexHullCompositeConvexHullShapeContactGenerator {
public:
    void Reset(const kiln::ConvexHullShape& convexHullShape, CollisionManifold& manifold);
    // Tests the chassis against each reached hull of the wall, in leaf and
    // item order; a full manifold only drops later contacts.
    void Calculate(const kiln::CompositeConvexHullShape& compositeConvexHullShape);
    // The same with the chassis's pose taken by the caller.
    void Calculate(const kiln::CompositeConvexHullShape& compositeConvexHullShape, const ConvexHullPose& chassisPose);
    // The per-leaf step; always false, so the walk goes on.
    bool CalculateContacts(std::span<const int> convexHullIndices);

    // Not owned: the chassis, the wall manifold and the wall being processed.
    const kiln::ConvexHullShape* ConvexHullShape = nullptr;
    CollisionManifold* Manifold = nullptr;
    const kiln::CompositeConvexHullShape* CompositeConvexHullShape = nullptr;
    ConvexHullConvexHullCollisionAlgorithm CollisionAlgorithm;
    // Whether a hull of the last wall processed overlapped the chassis.
    bool LastShapeCollided = false;

private:
    TransformFrame mWallFrame;
    TransformFrame mChassisFrame;
};

}  // namespace kiln
