#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "physics/BVHDebugDrawer.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManifold.h"
#include "physics/ConvexHullTriangleMeshShapeContactGenerator.h"

#include <memory>

namespace kiln {

// Editor view of a triangle mesh: ground contacts of a chassis hull, or a
// ray between two scene points, with the hierarchy nodes and triangles each
// one reaches. Takes no part in a race.
class BoxBvhTriangleMeshCollisionDebugger : public engine::Component {
public:
    enum class CollisionModes { RayTest = 0, ConvexHull = 1 };
    enum class DebugDrawingModes {
        None = 0,
        DrawOverlappingBVHNodes = 1,
        DrawOverlappingTriangles = 2,
        DrawOverlappingBVHNodesAndTriangles = 3,
    };

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<BoxBvhTriangleMeshCollisionDebugger>(*this);
    }

    void OnDrawGizmos();

    engine::Ref<ChassisShape> ConvexHullShape;
    engine::Ref<BvhTriangleMeshShape> TriangleMeshShape;
    engine::Ref<engine::Transform> RayStartPoint;
    engine::Ref<engine::Transform> RayEndPoint;
    IndexedTriangleMeshBVHDebugDrawer BVHDebugDrawer;
    CollisionModes CollisionMode = CollisionModes::RayTest;
    DebugDrawingModes DebugDrawingMode = DebugDrawingModes::None;
    bool DrawTriangles = false;
    // Times the mesh's raycast: ProfileIterations casts per frame whose
    // results are not used.
    bool ProfileRaycastModes = true;
    int ProfileIterations = 1000;

    CollisionManifold Manifold{32};
    ConvexHullTriangleMeshShapeContactGenerator ContactGenerator;

protected:
    void Update() override;

private:
    bool DrawsNodes() const;
    bool DrawsTriangles() const;
};

}  // namespace kiln
