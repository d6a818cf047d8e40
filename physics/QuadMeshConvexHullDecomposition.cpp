/*
 * Rebuilds quads from a triangle list and returns each one as a two-sided hull. Perform checks the
 * indices, finds the longest edge of a triangle and looks for another triangle whose longest edge
 * coincides with it. The two become one four-cornered face, which goes into a half-edge builder
 * together with its reverse. A triangle without a partner adds no hull.
 */
#include "physics/QuadMeshConvexHullDecomposition.h"

#include "physics/HalfEdgeMeshBuilder.h"

#include <array>
#include <stdexcept>
#include <string>

namespace kiln {

using engine::Vector3;

// Edge k runs from corner k to corner (k + 1) % 3. Squared lengths are enough for comparing, and a
// tie keeps the lower index: 4, 4, 8 gives 2, while 4, 4, 4 gives 0.
int QuadMeshConvexHullDecomposition::FindRightAngleTriangleLongEdgeIndex(std::span<const Vector3, 3> t) {
    int longest = 0;
    float longestLength = (t[1] - t[0]).SqrMagnitude();
    for (int k = 1; k < 3; ++k) {
        const float length = (t[(k + 1) % 3] - t[k]).SqrMagnitude();
        if (length > longestLength) {
            longest = k;
            longestLength = length;
        }
    }
    return longest;
}

bool QuadMeshConvexHullDecomposition::CompareEdges(Vector3 edge1v1, Vector3 edge1v2, Vector3 edge2v1, Vector3 edge2v2,
                                                   float distanceThreshold) {
    const auto near = [distanceThreshold](Vector3 a, Vector3 b) {
        return Vector3::Distance(a, b) <= distanceThreshold;
    };
    // Both directions count, because neighbouring triangles of equal winding run along their
    // shared edge in opposite directions.
    return (near(edge1v1, edge2v1) && near(edge1v2, edge2v2)) || (near(edge1v1, edge2v2) && near(edge1v2, edge2v1));
}

std::vector<Vector3> QuadMeshConvexHullDecomposition::BuildFaceOtherSide(std::span<const Vector3> faceVertices) {
    // Reversing {a, b, c, d} to {d, c, b, a} flips the winding, so each edge of the back runs
    // opposite to the same edge of the front.
    return std::vector<Vector3>(faceVertices.rbegin(), faceVertices.rend());
}

std::optional<std::vector<HalfEdgeMesh>> QuadMeshConvexHullDecomposition::Perform(std::span<const Vector3> vertices,
                                                                                  std::span<const int> triangles) {
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("QuadMeshConvexHullDecomposition::Perform: " + std::to_string(triangles.size()) +
                                    " triangle indices is not a whole number of triangles");
    }
    // Checked before any work, since corners() below indexes the vertices without a bounds check.
    for (const int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            throw std::invalid_argument("QuadMeshConvexHullDecomposition::Perform: vertex index " +
                                        std::to_string(index) + " outside " + std::to_string(vertices.size()) +
                                        " vertices");
        }
    }

    const auto corners = [&](std::size_t start) {
        return std::array<Vector3, 3>{vertices[triangles[start]], vertices[triangles[start + 1]],
                                      vertices[triangles[start + 2]]};
    };

    std::vector<HalfEdgeMesh> hulls;
    std::vector<bool> used(triangles.size() / 3, false);
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
        // Already joined to an earlier triangle; going on would build the same quad again.
        if (used[i / 3]) {
            continue;
        }
        const std::array<Vector3, 3> t = corners(i);
        const int k = FindRightAngleTriangleLongEdgeIndex(t);
        for (std::size_t j = 0; j < triangles.size(); j += 3) {
            if (j == i) {
                continue;
            }
            const std::array<Vector3, 3> u = corners(j);
            const int m = FindRightAngleTriangleLongEdgeIndex(u);
            // Compares positions, not indices, so triangles with their own copies of the shared
            // vertices still pair up within 0.01.
            if (!CompareEdges(t[k], t[(k + 1) % 3], u[m], u[(m + 1) % 3], 0.01f)) {
                continue;
            }
            // U's third corner goes between the two ends of T's long edge.
            const Vector3 other = u[(m + 2) % 3];
            std::array<Vector3, 4> quad;
            // Inserting the corner there keeps T's winding. With T = (1,1), (-1,1), (-1,-1) the
            // long edge is k = 2, so (1,-1) goes last, between t[2] and t[0].
            if (k == 0) {
                quad = {t[0], other, t[1], t[2]};
            } else if (k == 1) {
                quad = {t[0], t[1], other, t[2]};
            } else {
                quad = {t[0], t[1], t[2], other};
            }
            HalfEdgeMeshBuilder builder;
            builder.AddFace(quad);
            builder.AddFace(BuildFaceOtherSide(quad));
            used[j / 3] = true;
            std::optional<HalfEdgeMesh> hull = builder.Compile();
            // One failed hull discards those already built. An empty list is a different result:
            // no triangles paired.
            if (!hull) {
                return std::nullopt;
            }
            hulls.push_back(std::move(*hull));
        }
    }
    return hulls;
}

}  // namespace kiln
