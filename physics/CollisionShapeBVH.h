#pragma once

#include "engine/math/Bounds.h"
#include "physics/BVHBuilder.h"
#include "physics/BoundingVolumeHierarchy.h"
#include "physics/ICollisionShape.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace kiln {

// A hierarchy over collision shapes (not owned: the scene owns them), built at
// race set-up over their world boxes: the track's shapes and the magnetic fields.
class CollisionShapeBVH : public BoundingVolumeHierarchy<ICollisionShape*> {
public:
    using Node = NodeBase;

    std::vector<Node> Nodes;

    std::span<const NodeBase> GetNodes() const override { return Nodes; }
};

class CollisionShapeBVHBuilder : public BVHBuilder<ICollisionShape*, CollisionShapeBVH::Node> {
public:
    // Over the shapes' world boxes as they are now. An empty list gives one
    // leaf without items; a null shape is std::invalid_argument.
    std::unique_ptr<CollisionShapeBVH> Create(std::span<ICollisionShape* const> items);

    // The union of the items' world boxes, from the first item's; the zero box for none.
    engine::Bounds CalculateItemsAABB(std::span<ICollisionShape* const> items) override;
    // By the centre of each item's world box: behind the plane into [1], else [0].
    void PartitionItems(std::span<ICollisionShape* const> items, const Plane& partitionPlane,
                        std::array<std::vector<ICollisionShape*>, 2>& partitionedItems) override;
};

}  // namespace kiln
