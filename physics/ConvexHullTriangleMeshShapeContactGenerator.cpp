/*
 * Turns chassis vertices sunk below nearby mesh triangles into contacts. Calculate stores the pose
 * and fills the vertex cache before the query, because GenerateContacts, the query's callback,
 * reads both for each triangle. Reset must come first; it stores the pointers but empties nothing,
 * so contacts add up over several Calculate calls.
 */
#include "physics/ConvexHullTriangleMeshShapeContactGenerator.h"

#include "core/math/Plane.h"
#include "engine/scene/Transform.h"
#include "physics/Collisions.h"

#include <algorithm>

namespace kiln {

using engine::Vector3;

void ConvexHullTriangleMeshShapeContactGenerator::Reset(const kiln::ConvexHullShape& convexHullShape,
                                                        CollisionManifold& manifold,
                                                        FixedSizeArray<int>* collidedVertices) {
    ConvexHullShape = &convexHullShape;
    Manifold = &manifold;
    CollidedVertices = collidedVertices;
}

void ConvexHullTriangleMeshShapeContactGenerator::Calculate(BvhTriangleMeshShape& triangleMeshShape) {
    // ConvexHullPose::Of dereferences the shape, so the checks must come before it.
    if (ConvexHullShape == nullptr || ConvexHullShape->ConvexHull() == nullptr || Manifold == nullptr) {
        return;
    }
    Calculate(triangleMeshShape, ConvexHullPose::Of(*ConvexHullShape));
}

void ConvexHullTriangleMeshShapeContactGenerator::Calculate(BvhTriangleMeshShape& triangleMeshShape,
                                                            const ConvexHullPose& chassisPose) {
    if (ConvexHullShape == nullptr || ConvexHullShape->ConvexHull() == nullptr || Manifold == nullptr) {
        return;
    }
    mChassisFrame = chassisPose.Frame;
    const HalfEdgeMesh& hull = *ConvexHullShape->ConvexHull();
    const int cached = std::min(static_cast<int>(hull.Vertices.size()), kCachedVertexCount);
    for (int j = 0; j < cached; ++j) {
        mWorldVertices[static_cast<std::size_t>(j)] =
            mChassisFrame.TransformPoint(hull.Vertices[static_cast<std::size_t>(j)].Position);
    }
    triangleMeshShape.FindOverlapping(chassisPose.WorldBounds,
                                      [this](Vector3 v1, Vector3 v2, Vector3 v3) { return GenerateContacts(v1, v2, v3); });
}

// Valid only once Calculate has set the frame and the cache; index must be below the hull's vertex
// count.
Vector3 ConvexHullTriangleMeshShapeContactGenerator::WorldVertex(int index) const {
    if (index < kCachedVertexCount) {
        return mWorldVertices[static_cast<std::size_t>(index)];
    }
    return mChassisFrame.TransformPoint(ConvexHullShape->ConvexHull()->Vertices[static_cast<std::size_t>(index)].Position);
}

bool ConvexHullTriangleMeshShapeContactGenerator::GenerateContacts(Vector3 v1, Vector3 v2, Vector3 v3) {
    const Plane plane = Plane::FromTriangle(v1, v2, v3);
    const int vertexCount = static_cast<int>(ConvexHullShape->ConvexHull()->Vertices.size());

    // A chassis wholly behind the triangle's plane (under a bridge deck, say)
    // gets nothing from it.
    bool anyInFront = false;
    // The order of v1, v2 and v3 decides which side is the front. One vertex there is enough to go
    // on.
    for (int j = 0; j < vertexCount && !anyInFront; ++j) {
        anyInFront = plane.CalculatePointSide(WorldVertex(j)) == Plane::Side::Front;
    }
    if (!anyInFront) {
        return false;
    }

    for (int j = 0; j < vertexCount; ++j) {
        const Vector3 w = WorldVertex(j);
        const float depth = plane.CalculateDistanceToPlane(w);
        // Written as a negation so that a NaN depth is skipped too, along with vertices exactly on
        // the plane.
        if (!(depth < 0.0f)) {
            continue;
        }
        if (!Collisions::TestPointInTriangle(plane.CalculateClosestPoint(w), v1, v2, v3)) {
            continue;
        }
        // Recorded before the space check, so a vertex that finds the manifold full is still
        // listed. A vertex sunk under two triangles is offered twice.
        if (CollidedVertices != nullptr && !CollidedVertices->Full()) {
            CollidedVertices->Add(j);
        }
        // The query stops at the first contact that does not fit, not at the one that takes the
        // last place.
        if (!Manifold->HasSpace()) {
            return true;
        }
        Manifold->AddContact(Contact{w, plane.Normal, depth});
    }
    return false;
}

}  // namespace kiln
