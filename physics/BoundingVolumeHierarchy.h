#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "physics/Collisions.h"
#include "physics/FunctionRef.h"

#include <span>
#include <vector>

namespace kiln {

// Called with one leaf's items; true ends the query.
template <typename T>
using SpatialPartitionCallback = FunctionRef<bool(std::span<const T>)>;

template <typename T>
class ISpatialPartition {
public:
    virtual ~ISpatialPartition() = default;
    // Appends the items of every leaf whose box overlaps aabb, from index
    // intersectingItemCount on, advancing it; stops (with an error line) when
    // the array is full.
    virtual void FindOverlapping(const engine::Bounds& aabb, std::span<T> intersectingItems,
                                 int& intersectingItemCount) const = 0;
};

// Writes the one overflow line of the array query to the engine's error log.
void LogIntersectingItemsFull();

// A hierarchy of axis-aligned boxes stored flat, in depth-first order: a
// node's first child is the next entry, and EscapeIndex is where a query goes
// on when the node's box is missed. So a query is one forward scan with jumps,
// with no stack and no recursion.
template <typename T>
class BoundingVolumeHierarchy : public ISpatialPartition<T> {
public:
    struct NodeBase {
        engine::Bounds AABB;
        // The items of a leaf; empty on inner nodes.
        std::vector<T> Items;
        // -1 when nothing follows.
        int EscapeIndex = -1;
    };

    void FindOverlapping(const engine::Bounds& aabb, std::span<T> intersectingItems,
                         int& intersectingItemCount) const override {
        const BoxQuery query(aabb);
        Walk([&](const NodeBase& node) { return query.Meets(node.AABB); },
             [&](const NodeBase& node) {
                 for (const T& item : node.Items) {
                     if (static_cast<std::size_t>(intersectingItemCount) >= intersectingItems.size()) {
                         LogIntersectingItemsFull();
                         return true;
                     }
                     intersectingItems[static_cast<std::size_t>(intersectingItemCount)] = item;
                     ++intersectingItemCount;
                 }
                 return false;
             });
    }

    virtual std::span<const NodeBase> GetNodes() const = 0;

    // Calls back with every overlapping leaf until the callback answers true;
    // always answers false.
    virtual bool FindOverlapping(const engine::Bounds& aabb, SpatialPartitionCallback<T> callback) const {
        const BoxQuery query(aabb);
        Walk([&](const NodeBase& node) { return query.Meets(node.AABB); },
             [&](const NodeBase& node) { return callback(std::span<const T>(node.Items)); });
        return false;
    }

    // The same with the segment from origin along direction for distance.
    virtual bool FindOverlapping(engine::Vector3 origin, engine::Vector3 direction, float distance,
                                 SpatialPartitionCallback<T> callback) const {
        // TestLineIntersectsAABB with the segment's terms worked out once.
        const PreparedSegment segment(origin, direction, distance);
        Walk([&](const NodeBase& node) { return segment.Meets(node.AABB.Min(), node.AABB.Max()); },
             [&](const NodeBase& node) { return callback(std::span<const T>(node.Items)); });
        return false;
    }

    // Every node whose box is met (only leaves with items when leafNodesOnly);
    // for the debug views.
    void FindOverlapping(const engine::Bounds& aabb, std::vector<const NodeBase*>& intersectingNodes,
                         bool leafNodesOnly) const {
        CollectNodes([&](const NodeBase& node) { return node.AABB.Intersects(aabb); }, intersectingNodes,
                     leafNodesOnly);
    }
    void FindOverlapping(engine::Vector3 origin, engine::Vector3 direction, float distance,
                         std::vector<const NodeBase*>& intersectingNodes, bool leafNodesOnly) const {
        CollectNodes(
            [&](const NodeBase& node) {
                return Collisions::TestLineIntersectsAABB(origin, direction, distance, node.AABB);
            },
            intersectingNodes, leafNodesOnly);
    }

protected:
    BoundingVolumeHierarchy() = default;
    BoundingVolumeHierarchy(const BoundingVolumeHierarchy&) = default;
    BoundingVolumeHierarchy& operator=(const BoundingVolumeHierarchy&) = default;

private:
    // Bounds::Intersects(node box, query box) with the query's corners taken
    // once for the walk rather than at every node.
    struct BoxQuery {
        explicit BoxQuery(const engine::Bounds& aabb) : Min(aabb.Min()), Max(aabb.Max()) {}
        bool Meets(const engine::Bounds& box) const {
            const engine::Vector3 min = box.Min();
            const engine::Vector3 max = box.Max();
            return min.x <= Max.x && max.x >= Min.x && min.y <= Max.y && max.y >= Min.y && min.z <= Max.z &&
                   max.z >= Min.z;
        }
        engine::Vector3 Min;
        engine::Vector3 Max;
    };

    // Visits the nodes whose box meets the query; actOnLeaf runs on those with
    // items and answers true to end the walk.
    template <typename Meets, typename Act>
    void Walk(const Meets& meets, const Act& actOnLeaf) const {
        const std::span<const NodeBase> nodes = GetNodes();
        const int count = static_cast<int>(nodes.size());
        int i = 0;
        while (i != -1 && i < count) {
            const NodeBase& node = nodes[static_cast<std::size_t>(i)];
            if (meets(node)) {
                if (!node.Items.empty() && actOnLeaf(node)) {
                    return;
                }
                ++i;
            } else {
                i = node.EscapeIndex;
            }
        }
    }

    template <typename Meets>
    void CollectNodes(const Meets& meets, std::vector<const NodeBase*>& out, bool leafNodesOnly) const {
        const std::span<const NodeBase> nodes = GetNodes();
        const int count = static_cast<int>(nodes.size());
        int i = 0;
        while (i != -1 && i < count) {
            const NodeBase& node = nodes[static_cast<std::size_t>(i)];
            if (meets(node)) {
                if (!leafNodesOnly || !node.Items.empty()) {
                    out.push_back(&node);
                }
                ++i;
            } else {
                i = node.EscapeIndex;
            }
        }
    }
};

}  // namespace kiln
