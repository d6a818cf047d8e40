#pragma once

#include "engine/math/Vector3.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/CollisionManifold.h"
#include "physics/ConvexHullShape.h"
#include "physics/FixedSizeArray.h"
#include "physics/TransformFrame.h"

#include <array>

namespace kiln {

// Ground contacts of the chassis hull against a triangle mesh: every hull
// vertex sunk below a triangle's plane and lying over the triangle is one
// contact, and its index is recorded so the driver can tell which part of the
// body touched. Made once; Reset before each detection.
class ConvexHullTriangleMeshShapeContactGenerator {
public:
    // collidedVertices may be null.
    void Reset(const kiln::ConvexHullShape& convexHullShape, CollisionManifold& manifold,
               FixedSizeArray<int>* collidedVertices);
    // Runs the mesh's box query with the chassis's world box.
    void Calculate(BvhTriangleMeshShape& triangleMeshShape);
    // The same with the chassis's pose taken by the caller.
    void Calculate(BvhTriangleMeshShape& triangleMeshShape, const ConvexHullPose& chassisPose);
    // True asks the mesh query to stop: the manifold is full.
    bool GenerateContacts(engine::Vector3 v1, engine::Vector3 v2, engine::Vector3 v3);

    // Not owned: the chassis, the ground manifold and the vertex list.
    const kiln::ConvexHullShape* ConvexHullShape = nullptr;
    CollisionManifold* Manifold = nullptr;
    FixedSizeArray<int>* CollidedVertices = nullptr;

private:
    // The chassis vertices in world space, carried once per Calculate rather
    // than once per triangle (the same arithmetic, so the same bits). Hulls
    // with more vertices than this carry the rest per triangle.
    static constexpr int kCachedVertexCount = 32;
    engine::Vector3 WorldVertex(int index) const;

    TransformFrame mChassisFrame;
    std::array<engine::Vector3, kCachedVertexCount> mWorldVertices{};
};

}  // namespace kiln
