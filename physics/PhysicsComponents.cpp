/*
 * Ties the collision components to the engine by declaring their reflected fields and registering
 * each type under a name. It also holds the step that turns a mesh shape's stored bytes into its
 * hierarchy on waking.
 */
#include "physics/PhysicsComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/PhysicsSimulation.h"

namespace kiln {

KILN_ENUM(SurfaceTypes, Asphalt, Grass, Sand, Dirt)
KILN_ENUM(PhysicsSimulation::CollisionSystems, BuiltIn, VennorCollision)

KILN_FIELD_TABLE(BoxShape, engine::Reflected, KILN_FIELD(_surfaceType), KILN_FIELD(Trigger),
                 KILN_FIELD(MinimumTriggerSpeedKPH))
KILN_FIELD_TABLE(BvhTriangleMeshShape, engine::Reflected, KILN_FIELD(_surfaceType), KILN_FIELD(Collidable),
                 KILN_FIELD(HitByRaycast), KILN_FIELD(_triangleMeshData))
KILN_FIELD_TABLE(CollisionSystemOverride, engine::Reflected, KILN_FIELD(CollisionSystem))

void BvhTriangleMeshShape::Awake() {
    // Keeps a hierarchy that is already set, and leaves the shape without one when it has no mesh
    // data.
    if (BVH || !_triangleMeshData) return;
    BVH = _triangleMeshData->Decoded<IndexedTriangleMeshBVH>(
        [](std::span<const std::uint8_t> bytes) { return IndexedTriangleMeshBVH::Load(bytes); });
}

// The strings are the names scenes use, so renaming a class must not change them.
void RegisterPhysicsComponents() {
    engine::ComponentRegistry::RegisterOnce<BoxShape>("BoxShape");
    engine::ComponentRegistry::RegisterOnce<BvhTriangleMeshShape>("BvhTriangleMeshShape");
    engine::ComponentRegistry::RegisterOnce<CollisionSystemOverride>("CollisionSystemOverride");
}

}  // namespace kiln
