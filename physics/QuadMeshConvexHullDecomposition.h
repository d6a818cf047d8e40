#pragma once

#include "engine/math/Vector3.h"
#include "physics/HalfEdgeMesh.h"

#include <optional>
#include <span>
#include <vector>

namespace kiln {

// Turns a road-side mesh of right-angled triangle pairs that share their long
// edge into flat, two-sided quad hulls (authoring and debug views only).
struct QuadMeshConvexHullDecomposition {
    // triangles are index triplets into vertices. Nothing when a hull fails to
    // compile; triangles without a partner make no hull. A triangle list that
    // is not whole triplets or indexes outside vertices is std::invalid_argument.
    static std::optional<std::vector<HalfEdgeMesh>> Perform(std::span<const engine::Vector3> vertices,
                                                            std::span<const int> triangles);

    // The index (0: corner 0 to 1, 1: 1 to 2, 2: 2 to 0) of the longest edge; the first of equals.
    static int FindRightAngleTriangleLongEdgeIndex(std::span<const engine::Vector3, 3> triangleVertices);
    // Each end of edge 1 within distanceThreshold of one end of edge 2, in either order.
    static bool CompareEdges(engine::Vector3 edge1v1, engine::Vector3 edge1v2, engine::Vector3 edge2v1,
                             engine::Vector3 edge2v2, float distanceThreshold);
    // The same corners in reverse order.
    static std::vector<engine::Vector3> BuildFaceOtherSide(std::span<const engine::Vector3> faceVertices);
};

}  // namespace kiln
