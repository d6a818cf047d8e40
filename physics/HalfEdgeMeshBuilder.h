#pragma once

#include "core/math/Plane.h"
#include "engine/math/Vector3.h"
#include "physics/HalfEdgeMesh.h"

#include <compare>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace engine {
class Mesh;
}

namespace kiln {

// Turns polygons given by their corner positions into a HalfEdgeMesh. Made,
// filled and compiled once. Corners closer than 1e-5 weld into one vertex;
// vertices are numbered in order of first appearance.
class HalfEdgeMeshBuilder {
public:
    // Working records, linked by index into the builder's lists (-1: none).
    struct Vertex {
        engine::Vector3 Position;
        int HalfEdge = -1;  // the last half-edge added that starts here
    };
    struct HalfEdge {
        int Face = -1;
        int Vertex = -1;  // start vertex
        int Next = -1;
        int Previous = -1;
        int Pair = -1;
    };
    struct Face {
        int HalfEdge = -1;  // first half-edge of the loop
        kiln::Plane Plane;
    };
    // A directed edge: start vertex index, end vertex index.
    struct EdgeId {
        int Vertex1Id = 0;
        int Vertex2Id = 0;
        auto operator<=>(const EdgeId&) const = default;
    };

    // One polygon of three or more corners, counter-clockwise seen from
    // outside for an outward normal. A directed edge given twice logs a
    // warning and makes the builder invalid; an invalid builder ignores
    // further faces. Fewer than three corners is std::invalid_argument.
    void AddFace(std::span<const engine::Vector3> vertexPositions);
    // Every triangle of the mesh, in index order, as a three-corner face (a
    // debug view's use). A mesh that is unreadable, not whole triangles or
    // indexes outside its vertices is std::invalid_argument.
    void AddMesh(const engine::Mesh& mesh);

    int GetOrCreateVertex(engine::Vector3 position);
    // The first vertex equal to position (engine vector equality), or -1.
    int TryFindVertexIndex(engine::Vector3 position) const;

    // Nothing when invalid or when the links are incomplete (logged).
    std::optional<HalfEdgeMesh> Compile() const;

    const std::vector<Vertex>& Vertices() const { return mVertices; }
    // In insertion order.
    const std::vector<std::pair<EdgeId, HalfEdge>>& Edges() const { return mEdges; }
    const std::vector<Face>& Faces() const { return mFaces; }
    bool Valid() const { return mValid; }

private:
    int FindEdge(EdgeId key) const;

    std::vector<Vertex> mVertices;
    std::vector<std::pair<EdgeId, HalfEdge>> mEdges;
    std::map<EdgeId, int> mEdgeLookup;
    std::vector<Face> mFaces;
    bool mValid = true;
};

}  // namespace kiln
