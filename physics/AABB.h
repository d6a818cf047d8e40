#pragma once

#include "engine/math/Vector3.h"

#include <array>
#include <span>
#include <vector>

namespace kiln {

// Static tables for unit boxes: corner order and faces. The names are the
// table's own: Right is the face at -x and Left the face at +x.
struct AABB {
    enum class FaceNames { Right = 0, Top = 1, Front = 2, Left = 3, Bottom = 4, Back = 5 };

    struct Face {
        Face() = default;
        // The normal is normalised here.
        Face(engine::Vector3 normal, std::vector<int> vertexIds);

        engine::Vector3 Normal;
        std::vector<int> VertexIds;

        int VertexCount() const { return static_cast<int>(VertexIds.size()); }
        // Copies the face's corner positions, in VertexIds order, to the front of output.
        void GetVerticies(std::span<const engine::Vector3> vertices, std::span<engine::Vector3> output) const;
    };

    // Corners by index: 0 (-x,-y,+z), 1 (+x,-y,+z), 2 (+x,+y,+z), 3 (-x,+y,+z),
    // 4 (-x,-y,-z), 5 (+x,-y,-z), 6 (+x,+y,-z), 7 (-x,+y,-z).
    static std::array<engine::Vector3, 8> CreateVertices(engine::Vector3 halfExtents);
    // Fills the first 8 entries of output.
    static void CreateVertices(engine::Vector3 halfExtents, std::span<engine::Vector3> output);

    // Indexed by FaceNames; each face's corners run counter-clockwise seen from outside.
    static const std::array<Face, 6>& Faces();
    static const Face& GetFace(FaceNames name) { return Faces()[static_cast<int>(name)]; }
    static const std::array<engine::Vector3, 6> sNormals;

    // One box edge: its two corners (ids into CreateVertices), the two faces
    // that meet there and its direction. Only the debug box-against-triangle
    // test reads these.
    struct Edge {
        int Vertex1Id = 0;
        int Vertex2Id = 0;
        FaceNames Face1 = FaceNames::Right;
        FaceNames Face2 = FaceNames::Right;
        engine::Vector3 Direction;
    };
    // The 12 edges as the table stores them. Its faces and directions describe
    // a box with corners 0 to 3 around the top and 4, 7, 6, 5 below them,
    // which is not the CreateVertices numbering: the debug test follows the
    // corner ids, so an edge's faces need not be the faces of its corners.
    static const std::array<Edge, 12> Edges;
    // The edge indices along x, y and z.
    static const std::array<std::array<int, 4>, 3> EdgeIndiciesInDirection;
};

}  // namespace kiln
