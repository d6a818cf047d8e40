#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

#include <vector>

namespace kiln {

// A convex polyhedron as index-linked vertices, half-edges and faces, in the
// local space of its owner. Plain data, never changed after it is made, shared
// by reference. On a closed surface half-edges 2k and 2k + 1 are each other's
// pair, so every second half-edge visits every edge once.
class HalfEdgeMesh {
public:
    struct Vertex {
        engine::Vector3 Position;
        int HalfEdgeId = -1;  // one half-edge that starts here
    };

    struct HalfEdge {
        engine::Vector3 Direction;  // unit, from this start vertex to the next half-edge's
        int FaceId = -1;
        int VertexId = -1;  // start vertex
        int NextId = -1;
        int PreviousId = -1;
        int PairId = -1;  // the opposite half-edge of the neighbouring face; -1 on an open edge
    };

    struct Face {
        kiln::Plane Plane;   // through the first three corners, outward for counter-clockwise corners
        int HalfEdgeId = 0;  // first half-edge of the loop
        engine::Vector3 Normal() const { return Plane.Normal; }
    };

    HalfEdgeMesh() = default;
    // Computes AABB (from the first vertex, growing by each further one) and Center.
    HalfEdgeMesh(std::vector<Vertex> vertices, std::vector<HalfEdge> edges, std::vector<Face> faces);

    // The vertex with the greatest dot product with direction; the first of
    // equal maxima; zero without vertices.
    engine::Vector3 CalculateSupport(engine::Vector3 direction) const;

    std::vector<Vertex> Vertices;
    std::vector<HalfEdge> Edges;
    std::vector<Face> Faces;
    engine::Vector3 Center;  // mean of the vertex positions
    engine::Bounds AABB;     // around the vertices
};

}  // namespace kiln
