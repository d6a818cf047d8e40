#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiln {

// Builds the flat node array of a BoundingVolumeHierarchy by recursive binary
// partitioning on box centres, along the axis whose larger half is smallest.
// TNode is the hierarchy's NodeBase of TItem. Runs at set-up (or in the
// tools), so it allocates freely.
template <typename TItem, typename TNode>
class BVHBuilder {
public:
    virtual ~BVHBuilder() = default;

    // "Exceeded maximum partition depth." once the depth limit stopped a split.
    std::string Error;
    // Nodes at this depth or deeper are not split.
    float MaxAllowedDepth = 15.0f;
    // Statistics over every build of this builder, never reset: the deepest
    // depth at which a split was considered, and the largest leaf.
    float MaxDepth = -1.0f;
    float MaxNodeItems = -1.0f;

    struct BvhTreeNode {
        engine::Bounds AABB;
        BvhTreeNode* Parent = nullptr;
        // Empty or exactly two; the front half first.
        std::vector<std::unique_ptr<BvhTreeNode>> Children;
        // Filled on leaves only.
        std::vector<TItem> Items;
    };

    // The box that encloses the items (the zero box for none).
    virtual engine::Bounds CalculateItemsAABB(std::span<const TItem> items) = 0;
    // Front (centre at or above the plane) into partitionedItems[0], back into [1].
    virtual void PartitionItems(std::span<const TItem> items, const Plane& partitionPlane,
                                std::array<std::vector<TItem>, 2>& partitionedItems) = 0;

    std::vector<TNode> CreateBVHNodes(std::span<const TItem> items) {
        BvhTreeNode root;
        BuildTree(root, std::vector<TItem>(items.begin(), items.end()));
        return Flatten(root);
    }

    // The measure the partition rule compares: a footprint area, not the box's
    // surface (x by z for axes 0 and 2, x by y for axis 1). Virtual so that a
    // tool building hierarchies over other data can compare another measure.
    virtual float CalculateSurfaceArea(const engine::Bounds& aabb, int splitAxis) {
        const engine::Vector3 size = aabb.Size();
        return splitAxis == 1 ? size.x * size.y : size.x * size.z;
    }

    // Through the box centre, with the unit normal of the axis.
    static Plane CalculatePartitionPlane(const engine::Bounds& bounds, int splitAxis) {
        engine::Vector3 normal;
        normal[splitAxis] = 1.0f;
        return Plane::FromNormal(normal, bounds.center[splitAxis]);
    }

private:
    static constexpr const char* kDepthError = "Exceeded maximum partition depth.";

    // A work list in place of recursion; the statistics are maxima and the
    // error a flag, so the visiting order changes no result.
    void BuildTree(BvhTreeNode& root, std::vector<TItem> rootItems) {
        struct Work {
            BvhTreeNode* node;
            std::vector<TItem> items;
            int depth;
        };
        std::vector<Work> work;
        work.push_back({&root, std::move(rootItems), 0});
        while (!work.empty()) {
            Work current = std::move(work.back());
            work.pop_back();
            BvhTreeNode& node = *current.node;
            node.AABB = CalculateItemsAABB(current.items);

            int chosenAxis = -1;
            float bestScore = engine::Mathf::Infinity;
            std::array<std::vector<TItem>, 2> chosenLists;
            if (current.items.size() >= 2) {
                const float parentCount = static_cast<float>(current.items.size());
                for (int axis = 0; axis < 3; ++axis) {
                    std::array<std::vector<TItem>, 2> lists;
                    PartitionItems(current.items, CalculatePartitionPlane(node.AABB, axis), lists);
                    const float parentMeasure = CalculateSurfaceArea(node.AABB, axis);
                    float worst = engine::Mathf::NegativeInfinity;
                    bool passed = true;
                    for (const std::vector<TItem>& half : lists) {
                        const float measure = CalculateSurfaceArea(CalculateItemsAABB(half), axis);
                        const bool halfPasses = measure < 0.8f * parentMeasure ||
                                                static_cast<float>(half.size()) < 0.8f * parentCount;
                        if (!halfPasses) {
                            passed = false;
                            break;
                        }
                        MaxDepth = engine::Mathf::Max(MaxDepth, static_cast<float>(current.depth));
                        if (MaxAllowedDepth <= static_cast<float>(current.depth)) {
                            Error = kDepthError;
                            passed = false;
                            break;
                        }
                        worst = engine::Mathf::Max(worst, measure);
                    }
                    if (passed && worst < bestScore) {
                        bestScore = worst;
                        chosenAxis = axis;
                        chosenLists = std::move(lists);
                    }
                }
            }

            if (chosenAxis >= 0) {
                for (std::vector<TItem>& half : chosenLists) {
                    auto child = std::make_unique<BvhTreeNode>();
                    child->Parent = &node;
                    Work next{child.get(), std::move(half), current.depth + 1};
                    node.Children.push_back(std::move(child));
                    work.push_back(std::move(next));
                }
            } else {
                MaxNodeItems = engine::Mathf::Max(MaxNodeItems, static_cast<float>(current.items.size()));
                node.Items = std::move(current.items);
            }
        }
    }

    // Depth-first: a node, its first child's subtree, its second child's. A
    // node's escape target is found by climbing to the first ancestor-or-self
    // that is a first child; its parent's second child is where to go on.
    std::vector<TNode> Flatten(const BvhTreeNode& root) {
        std::vector<const BvhTreeNode*> order;
        std::vector<const BvhTreeNode*> stack{&root};
        while (!stack.empty()) {
            const BvhTreeNode* node = stack.back();
            stack.pop_back();
            order.push_back(node);
            for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child) {
                stack.push_back(child->get());
            }
        }
        std::unordered_map<const BvhTreeNode*, int> positions;
        positions.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            positions.emplace(order[i], static_cast<int>(i));
        }

        std::vector<TNode> nodes(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const BvhTreeNode* node = order[i];
            TNode& flat = nodes[i];
            flat.AABB = node->AABB;
            flat.Items = node->Items;
            flat.EscapeIndex = -1;
            for (const BvhTreeNode* climb = node; climb->Parent != nullptr; climb = climb->Parent) {
                if (climb->Parent->Children[0].get() == climb) {
                    flat.EscapeIndex = positions.at(climb->Parent->Children[1].get());
                    break;
                }
            }
        }
        return nodes;
    }
};

}  // namespace kiln
