/*
 * Builds a bounding volume tree over a list of collision shapes. Create turns down nulls, then
 * hands the list to the inherited CreateBVHNodes. The two overrides give the builder a group's
 * enclosing box and its split by a plane, both from the shapes' current world boxes.
 */
#include "physics/CollisionShapeBVH.h"

#include <stdexcept>
#include <string>

namespace kiln {

std::unique_ptr<CollisionShapeBVH> CollisionShapeBVHBuilder::Create(std::span<ICollisionShape* const> items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == nullptr) {
            throw std::invalid_argument("CollisionShapeBVHBuilder: shape " + std::to_string(i) + " is null");
        }
    }
    auto bvh = std::make_unique<CollisionShapeBVH>();
    bvh->Nodes = CreateBVHNodes(items);
    return bvh;
}

engine::Bounds CollisionShapeBVHBuilder::CalculateItemsAABB(std::span<ICollisionShape* const> items) {
    if (items.empty()) {
        return engine::Bounds();
    }
    // Starting from the first item's box, not from a zero box, keeps the world origin out of the
    // union.
    engine::Bounds box = items[0]->CalculateWorldBounds();
    for (std::size_t i = 1; i < items.size(); ++i) {
        box.Encapsulate(items[i]->CalculateWorldBounds());
    }
    return box;
}

void CollisionShapeBVHBuilder::PartitionItems(std::span<ICollisionShape* const> items, const Plane& partitionPlane,
                                              std::array<std::vector<ICollisionShape*>, 2>& partitionedItems) {
    for (ICollisionShape* item : items) {
        const bool back = partitionPlane.CalculatePointSide(item->CalculateWorldBounds().center) == Plane::Side::Back;
        // Appends without clearing, so a list that is not empty keeps its old items.
        partitionedItems[back ? 1 : 0].push_back(item);
    }
}

}  // namespace kiln
