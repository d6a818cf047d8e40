/*
 * Builds the lookup grid by brute force: after checking its input, it measures the centre of each
 * cell against each triangle and keeps the nearest one. The cost therefore grows with cells times
 * triangles. The result owns copies of the mesh, and its cells refer to positions in the copied
 * triangle list, so list and grid have to stay together.
 */
#include "physics/MagneticFieldBaker.h"

#include "engine/math/Mathf.h"

#include <stdexcept>
#include <vector>

namespace kiln {

using engine::Vector3;

Vector3 MagneticFieldBaker::ClosestPointOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    // By Voronoi region: the three corners, the three edges, else the face.
    const Vector3 ab = b - a;
    const Vector3 ac = c - a;
    const Vector3 ap = p - a;
    const float d1 = Vector3::Dot(ab, ap);
    const float d2 = Vector3::Dot(ac, ap);
    // Both dot products at or below zero mean p lies behind corner a along both edges, so no other
    // point of the triangle is closer.
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return a;
    }
    const Vector3 bp = p - b;
    const float d3 = Vector3::Dot(ab, bp);
    const float d4 = Vector3::Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        return b;
    }
    const float vc = d1 * d4 - d3 * d2;
    // A non-positive vc puts p beyond edge ab, and the signs of d1 and d3 keep its projection
    // between the ends. For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-1,0), d1 is 4 and d3 is -12,
    // so the fraction is 4 / 16 and the result (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        return a + ab * (d1 / (d1 - d3));
    }
    const Vector3 cp = p - c;
    const float d5 = Vector3::Dot(ab, cp);
    const float d6 = Vector3::Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    // The differences d4 - d3 and d5 - d6 measure p along the edge bc, from b and from c, so their
    // ratio is the fraction of the way from b to c.
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    // Dividing by the sum turns vb and vc into barycentric weights; a gets the remainder because
    // the sum starts from a.
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

MagneticFieldData MagneticFieldBaker::Bake(const engine::Bounds& localBounds, float gridSquareSize,
                                           std::span<const Vector3> vertices, std::span<const int> triangles) {
    // Written as a negation so that NaN is refused as well.
    if (!(gridSquareSize > 0.0f)) {
        throw std::invalid_argument("MagneticFieldBaker: grid square size must be positive");
    }
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("MagneticFieldBaker: triangle list is not whole triangles");
    }
    // The bake loop reads the vertices without a check, so each index has to be tested before it.
    for (int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            throw std::invalid_argument("MagneticFieldBaker: triangle index outside the vertices");
        }
    }
    const Vector3 size = localBounds.Size();
    // Rounds up so the grid covers the whole box: 10 / 4 = 2.5 gives 3 cells. The minimum of 1
    // gives a flat box one layer.
    const int x = engine::Mathf::Max(1, static_cast<int>(engine::Mathf::Ceil(size.x / gridSquareSize)));
    const int y = engine::Mathf::Max(1, static_cast<int>(engine::Mathf::Ceil(size.y / gridSquareSize)));
    const int z = engine::Mathf::Max(1, static_cast<int>(engine::Mathf::Ceil(size.z / gridSquareSize)));
    std::vector<int> cells(static_cast<std::size_t>(x) * static_cast<std::size_t>(y) * static_cast<std::size_t>(z), -1);
    // Used just for its index formula, which keeps the baked order equal to the one lookups use.
    // It needs filler of full length because the constructor checks the size.
    const Flat3DIntArray indexer(x, y, z, std::vector<int>(cells.size(), -1));
    const Vector3 min = localBounds.Min();
    for (int i = 0; i < x; ++i) {
        for (int j = 0; j < y; ++j) {
            for (int k = 0; k < z; ++k) {
                const Vector3 centre = min + Vector3((static_cast<float>(i) + 0.5f) * gridSquareSize,
                                                     (static_cast<float>(j) + 0.5f) * gridSquareSize,
                                                     (static_cast<float>(k) + 0.5f) * gridSquareSize);
                float best = engine::Mathf::Infinity;
                int bestStart = -1;
                for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
                    const Vector3 closest = ClosestPointOnTriangle(
                        centre, vertices[static_cast<std::size_t>(triangles[t])],
                        vertices[static_cast<std::size_t>(triangles[t + 1])],
                        vertices[static_cast<std::size_t>(triangles[t + 2])]);
                    const float distance = (closest - centre).SqrMagnitude();
                    // Squared distances rank the same as real ones. With an empty triangle list
                    // nothing gets here and the cell stays -1.
                    if (distance < best) {
                        best = distance;
                        // Stores the position of the triangle's first index, not its number: the
                        // third triangle is stored as 6.
                        bestStart = static_cast<int>(t);
                    }
                }
                cells[static_cast<std::size_t>(indexer.CalculateIndex(i, j, k))] = bestStart;
            }
        }
    }
    MagneticFieldData data;
    data.Initialise(localBounds, gridSquareSize, std::vector<int>(triangles.begin(), triangles.end()),
                    std::vector<Vector3>(vertices.begin(), vertices.end()),
                    Flat3DIntArray(x, y, z, std::move(cells)));
    return data;
}

}  // namespace kiln
