#pragma once

#include "engine/debug/Debug.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "physics/BoundingVolumeHierarchy.h"
#include "physics/CollisionManifold.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/HalfEdgeMesh.h"
#include "physics/TransformFrame.h"

#include <vector>

namespace kiln {

// The line drawing the collision debug views share. Everything goes to the
// engine's debug lines; nothing here reads or changes simulation state.
struct CollisionDebugDraw {
    static constexpr engine::Color Yellow() { return {1.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr engine::Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }

    // The twelve edges of a local box under frame.
    static void DrawWireBox(const engine::Bounds& localBox, const TransformFrame& frame, engine::Color color);
    // Every edge of the hull once (every second half-edge), in world space.
    static void DrawHullEdges(const HalfEdgeMesh& hull, const TransformFrame& frame, engine::Color color);
    // A hull shape's outline: its edges and a small sphere at its centre.
    static void DrawHullShape(const HalfEdgeMesh& hull, const TransformFrame& frame, engine::Color color);
    // One face's loop, from each half-edge's start to the next one's.
    static void DrawHullFace(const HalfEdgeMesh& hull, int faceId, const TransformFrame& frame, engine::Color color);
    // A composite wall as its own debug draw shows it: for each hull that
    // DebugDrawId selects, every face that is not internal as its loop in
    // white and a one-unit normal from the mean of its corners, coloured red,
    // green, blue by face index (white past the sixth face).
    static void DrawCompositeShape(const CompositeConvexHullShape& composite);
    static void DrawTriangle(engine::Vector3 v1, engine::Vector3 v2, engine::Vector3 v3, engine::Color color);
    // Each contact as a red line from Point to Point - Depth x Normal, with a
    // sphere of sphereRadius at Point.
    static void DrawContacts(const CollisionManifold& manifold, float sphereRadius);
};

// Outlines the node boxes of a hierarchy stored in a shape's local space.
template <typename T>
class BVHDebugDrawer {
public:
    using NodeBase = typename BoundingVolumeHierarchy<T>::NodeBase;

    // Draw the hierarchy at all.
    bool DrawBVH = true;
    bool DrawBVHLeafNodesOnly = false;
    // Only the nodes at this depth (the root is 0); -1 for all.
    int DrawBVHDepth = -1;

    void Draw(const BoundingVolumeHierarchy<T>& bvh, const TransformFrame& frame,
              engine::Color color = engine::Color::White()) {
        if (!DrawBVH) {
            return;
        }
        const auto nodes = bvh.GetNodes();
        // The escape indices of the open ancestors: a node's subtree ends
        // where its escape points, or at the end of the array.
        mSubtreeEnds.clear();
        const int count = static_cast<int>(nodes.size());
        for (int i = 0; i < count; ++i) {
            while (!mSubtreeEnds.empty() && mSubtreeEnds.back() <= i) {
                mSubtreeEnds.pop_back();
            }
            const NodeBase& node = nodes[static_cast<std::size_t>(i)];
            const int depth = static_cast<int>(mSubtreeEnds.size());
            if ((DrawBVHDepth < 0 || depth == DrawBVHDepth) && (!DrawBVHLeafNodesOnly || !node.Items.empty())) {
                CollisionDebugDraw::DrawWireBox(node.AABB, frame, color);
            }
            mSubtreeEnds.push_back(node.EscapeIndex < 0 ? count : node.EscapeIndex);
        }
    }

    // The leaves met by a box in the hierarchy's space.
    void DrawOverlapping(const BoundingVolumeHierarchy<T>& bvh, const TransformFrame& frame,
                         const engine::Bounds& localAABB, engine::Color color = CollisionDebugDraw::Yellow()) {
        mNodes.clear();
        bvh.FindOverlapping(localAABB, mNodes, true);
        DrawNodes(frame, color);
    }
    // The leaves met by a segment in the hierarchy's space.
    void DrawOverlapping(const BoundingVolumeHierarchy<T>& bvh, const TransformFrame& frame,
                         engine::Vector3 localOrigin, engine::Vector3 localDirection, float localDistance,
                         engine::Color color = CollisionDebugDraw::Yellow()) {
        mNodes.clear();
        bvh.FindOverlapping(localOrigin, localDirection, localDistance, mNodes, true);
        DrawNodes(frame, color);
    }

private:
    void DrawNodes(const TransformFrame& frame, engine::Color color) const {
        for (const NodeBase* node : mNodes) {
            CollisionDebugDraw::DrawWireBox(node->AABB, frame, color);
        }
    }

    // Kept between frames so that drawing reuses their storage.
    std::vector<const NodeBase*> mNodes;
    std::vector<int> mSubtreeEnds;
};

// The drawers of the two prepared hierarchies (leaves of vertex indices, and
// of hull indices).
class IndexedTriangleMeshBVHDebugDrawer : public BVHDebugDrawer<int> {};
class ConvexHullBVHDebugDrawer : public BVHDebugDrawer<int> {};

}  // namespace kiln
