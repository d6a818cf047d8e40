/*
 * Derives a polyhedron's box and mean point once, at construction, and answers support queries
 * with a scan over every vertex.
 */
#include "physics/HalfEdgeMesh.h"

#include <utility>

namespace kiln {

using engine::Vector3;

HalfEdgeMesh::HalfEdgeMesh(std::vector<Vertex> vertices, std::vector<HalfEdge> edges, std::vector<Face> faces)
    : Vertices(std::move(vertices)), Edges(std::move(edges)), Faces(std::move(faces)) {
    if (Vertices.empty()) {
        return;
    }
    // Seeded with a real vertex, so the box does not stretch to take in the origin.
    AABB = engine::Bounds(Vertices[0].Position, Vector3::Zero());
    Vector3 sum;
    for (const Vertex& v : Vertices) {
        AABB.Encapsulate(v.Position);
        sum += v.Position;
    }
    Center = sum / static_cast<float>(Vertices.size());
}

Vector3 HalfEdgeMesh::CalculateSupport(Vector3 direction) const {
    Vector3 best;
    float bestDot = 0.0f;
    bool found = false;
    for (const Vertex& v : Vertices) {
        const float d = Vector3::Dot(v.Position, direction);
        // Without found, the starting 0 would beat a mesh whose dot products are all negative.
        if (!found || d > bestDot) {
            best = v.Position;
            bestDot = d;
            found = true;
        }
    }
    return best;
}

}  // namespace kiln
