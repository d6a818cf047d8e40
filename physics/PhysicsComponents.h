#pragma once

namespace kiln {

// Registers the collision components that track scenes name (BoxShape,
// BvhTriangleMeshShape, CollisionSystemOverride) with the engine's
// ComponentRegistry. Safe to call more than once.
void RegisterPhysicsComponents();

}  // namespace kiln
