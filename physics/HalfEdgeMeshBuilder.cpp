/*
 * Welds polygon corners into shared vertices, links one half-edge per corner into loops, and turns
 * the result into a finished mesh. AddMesh feeds its triangles to AddFace, which appends to the
 * vertex, edge and face lists and pairs new half-edges with opposite ones already present. Compile
 * reads those lists without changing them, renumbers the half-edges so that pairs are neighbours,
 * and translates the stored links. A repeated directed edge clears mValid for good, after which
 * AddFace does nothing and Compile returns nothing.
 */
#include "physics/HalfEdgeMeshBuilder.h"

#include "core/log/Logger.h"
#include "engine/rendering/Mesh.h"

#include <array>
#include <stdexcept>
#include <string>

namespace kiln {

using engine::Vector3;

// Compares stored vertices one by one until one matches, so the cost of building grows with the
// square of the number of distinct corners.
int HalfEdgeMeshBuilder::TryFindVertexIndex(Vector3 position) const {
    for (std::size_t i = 0; i < mVertices.size(); ++i) {
        if (mVertices[i].Position == position) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int HalfEdgeMeshBuilder::GetOrCreateVertex(Vector3 position) {
    const int index = TryFindVertexIndex(position);
    if (index >= 0) {
        return index;
    }
    // The -1 stays until AddFace gives the vertex a half-edge; a vertex left without one makes
    // Compile return nothing.
    mVertices.push_back({position, -1});
    return static_cast<int>(mVertices.size()) - 1;
}

int HalfEdgeMeshBuilder::FindEdge(EdgeId key) const {
    const auto it = mEdgeLookup.find(key);
    return it == mEdgeLookup.end() ? -1 : it->second;
}

void HalfEdgeMeshBuilder::AddFace(std::span<const Vector3> vertexPositions) {
    if (!mValid) {
        return;
    }
    const int n = static_cast<int>(vertexPositions.size());
    if (n < 3) {
        throw std::invalid_argument("HalfEdgeMeshBuilder::AddFace: a face needs at least 3 corners, got " +
                                    std::to_string(n));
    }
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        ids[j] = GetOrCreateVertex(vertexPositions[j]);
    }

    // A face's half-edges are consecutive, so its links are plain arithmetic: with first 6 and n 3
    // the loop runs 6, 7, 8 and back to 6.
    const int first = static_cast<int>(mEdges.size());
    for (int j = 0; j < n; ++j) {
        const EdgeId key{ids[j], ids[(j + 1) % n]};
        // Two faces sharing an edge must run along it in opposite directions; the same direction
        // twice means a flipped winding or a third face on the edge. What this face has already
        // appended stays in the lists.
        if (FindEdge(key) >= 0) {
            Logger::LogWarning("Dupilcate edge in half edge mesh");
            mValid = false;
            return;
        }
        mEdgeLookup.emplace(key, static_cast<int>(mEdges.size()));
        mEdges.push_back({key, HalfEdge{}});
    }

    const int face = static_cast<int>(mFaces.size());
    mFaces.push_back({first, Plane::FromTriangle(vertexPositions[0], vertexPositions[1], vertexPositions[2])});

    for (int j = 0; j < n; ++j) {
        const int he = first + j;
        const int next = first + (j + 1) % n;
        HalfEdge& edge = mEdges[he].second;
        edge.Face = face;
        edge.Vertex = ids[j];
        mVertices[ids[j]].HalfEdge = he;
        edge.Next = next;
        mEdges[next].second.Previous = he;
        // The first of two neighbouring faces finds no opposite and keeps -1; the second finds it
        // and writes both sides. After a face 0, 1, 2, the face 2, 1, 3 starts with half-edge 3
        // from 2 to 1, which pairs with half-edge 1.
        const int opposite = FindEdge({ids[(j + 1) % n], ids[j]});
        if (opposite >= 0) {
            edge.Pair = opposite;
            mEdges[opposite].second.Pair = he;
        }
    }
}

void HalfEdgeMeshBuilder::AddMesh(const engine::Mesh& mesh) {
    if (!mesh.isReadable()) {
        throw std::invalid_argument("HalfEdgeMeshBuilder::AddMesh: the mesh is not readable");
    }
    const std::vector<int>& triangles = mesh.triangles();
    const std::vector<Vector3>& vertices = mesh.vertices();
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("HalfEdgeMeshBuilder::AddMesh: " + std::to_string(triangles.size()) +
                                    " triangle indices are not whole triangles");
    }
    // Checks every index before the first AddFace, so a bad one throws with the builder still
    // unchanged.
    for (const int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            throw std::invalid_argument("HalfEdgeMeshBuilder::AddMesh: triangle index " + std::to_string(index) +
                                        " is outside the " + std::to_string(vertices.size()) + " vertices");
        }
    }
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
        const std::array<Vector3, 3> corners = {vertices[static_cast<std::size_t>(triangles[i])],
                                                vertices[static_cast<std::size_t>(triangles[i + 1])],
                                                vertices[static_cast<std::size_t>(triangles[i + 2])]};
        AddFace(corners);
    }
}

std::optional<HalfEdgeMesh> HalfEdgeMeshBuilder::Compile() const {
    if (!mValid) {
        return std::nullopt;
    }

    // Each half-edge followed by its pair, so pairs sit at 2k and 2k + 1 on a closed surface.
    const int edgeCount = static_cast<int>(mEdges.size());
    // order maps new positions to old numbers, and listed maps back. For the faces 0, 1, 2 and 2,
    // 1, 3, order becomes 0, 1, 3, 2, 4, 5: the open half-edge 0 shifts the pair to positions 1
    // and 2.
    std::vector<int> order;
    std::vector<int> listed(mEdges.size(), -1);
    order.reserve(mEdges.size());
    for (int he = 0; he < edgeCount; ++he) {
        if (listed[he] >= 0) {
            continue;
        }
        listed[he] = static_cast<int>(order.size());
        order.push_back(he);
        const int pair = mEdges[he].second.Pair;
        if (pair >= 0 && listed[pair] < 0) {
            listed[pair] = static_cast<int>(order.size());
            order.push_back(pair);
        }
    }
    const auto listedIndex = [&](int he) { return he >= 0 && he < edgeCount ? listed[he] : -1; };

    std::vector<HalfEdgeMesh::Vertex> vertices;
    vertices.reserve(mVertices.size());
    for (const Vertex& v : mVertices) {
        const int id = listedIndex(v.HalfEdge);
        if (id < 0) {
            Logger::LogError("Vertex not attached to half edge");
            return std::nullopt;
        }
        vertices.push_back({v.Position, id});
    }

    std::vector<HalfEdgeMesh::HalfEdge> edges;
    edges.reserve(order.size());
    for (const int he : order) {
        const HalfEdge& e = mEdges[he].second;
        if (e.Face < 0 || e.Vertex < 0 || e.Next < 0 || e.Previous < 0) {
            Logger::LogError("Half edge missing connections");
            return std::nullopt;
        }
        HalfEdgeMesh::HalfEdge out;
        const Vector3 start = mVertices[e.Vertex].Position;
        const Vector3 end = mVertices[mEdges[e.Next].second.Vertex].Position;
        out.Direction = (end - start).Normalized();
        // Vertices and faces keep their order, so these two ids carry over; half-edge ids must go
        // through listedIndex.
        out.FaceId = e.Face;
        out.VertexId = e.Vertex;
        out.NextId = listedIndex(e.Next);
        out.PreviousId = listedIndex(e.Previous);
        out.PairId = listedIndex(e.Pair);
        edges.push_back(out);
    }

    std::vector<HalfEdgeMesh::Face> faces;
    faces.reserve(mFaces.size());
    for (const Face& f : mFaces) {
        const int id = listedIndex(f.HalfEdge);
        if (id < 0) {
            Logger::Log("Face not connect to half edge");
            // The placeholder keeps later faces at the positions that FaceId refers to.
            faces.push_back({});
            continue;
        }
        faces.push_back({f.Plane, id});
    }

    return HalfEdgeMesh(std::move(vertices), std::move(edges), std::move(faces));
}

}  // namespace kiln
