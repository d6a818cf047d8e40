/*
 * Holds a box's constant tables and computes the corners of a box centred on the origin from its
 * half extents. Faces() and CreateVertices share one corner numbering, so GetVerticies can pick a
 * face's positions straight out of a CreateVertices result. The edge table is laid out for another
 * numbering.
 */
#include "physics/AABB.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace kiln {

using engine::Vector3;

// In FaceNames order, which puts opposite faces three apart: entry 1 is +y and entry 4 is -y.
const std::array<Vector3, 6> AABB::sNormals = {
    Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),  Vector3(0.0f, 0.0f, 1.0f),
    Vector3(1.0f, 0.0f, 0.0f),  Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f),
};

namespace {
using F = AABB::FaceNames;
}  // namespace

// Row 9 shows the difference: corners 1 and 7 make a vertical edge here, but are diagonally
// opposite corners in CreateVertices.
const std::array<AABB::Edge, 12> AABB::Edges = {{
    {0, 1, F::Top, F::Left, Vector3(0.0f, 0.0f, 1.0f)},     {1, 2, F::Top, F::Front, Vector3(-1.0f, 0.0f, 0.0f)},
    {2, 3, F::Top, F::Right, Vector3(0.0f, 0.0f, -1.0f)},   {3, 0, F::Top, F::Back, Vector3(1.0f, 0.0f, 0.0f)},
    {4, 5, F::Back, F::Bottom, Vector3(-1.0f, 0.0f, 0.0f)}, {5, 6, F::Right, F::Bottom, Vector3(0.0f, 0.0f, 1.0f)},
    {6, 7, F::Front, F::Bottom, Vector3(1.0f, 0.0f, 0.0f)}, {7, 4, F::Left, F::Bottom, Vector3(0.0f, 0.0f, -1.0f)},
    {0, 4, F::Back, F::Left, Vector3(0.0f, -1.0f, 0.0f)},   {1, 7, F::Left, F::Front, Vector3(0.0f, -1.0f, 0.0f)},
    {2, 6, F::Front, F::Right, Vector3(0.0f, -1.0f, 0.0f)}, {3, 5, F::Right, F::Back, Vector3(0.0f, -1.0f, 0.0f)},
}};

const std::array<std::array<int, 4>, 3> AABB::EdgeIndiciesInDirection = {{{1, 3, 4, 6}, {8, 9, 10, 11}, {0, 2, 5, 7}}};

AABB::Face::Face(Vector3 normal, std::vector<int> vertexIds)
    : Normal(normal.Normalized()), VertexIds(std::move(vertexIds)) {}

void AABB::Face::GetVerticies(std::span<const Vector3> vertices, std::span<Vector3> output) const {
    // Tested before the first write, so a refused call leaves output untouched. The vertices span
    // must reach the face's highest id.
    if (output.size() < VertexIds.size()) {
        throw std::out_of_range("AABB::Face::GetVerticies: output holds " + std::to_string(output.size()) +
                                " points, the face has " + std::to_string(VertexIds.size()));
    }
    for (std::size_t i = 0; i < VertexIds.size(); ++i) {
        output[i] = vertices[static_cast<std::size_t>(VertexIds[i])];
    }
}

std::array<Vector3, 8> AABB::CreateVertices(Vector3 halfExtents) {
    std::array<Vector3, 8> corners;
    CreateVertices(halfExtents, corners);
    return corners;
}

void AABB::CreateVertices(Vector3 h, std::span<Vector3> output) {
    if (output.size() < 8) {
        throw std::out_of_range("AABB::CreateVertices: output holds " + std::to_string(output.size()) +
                                " points, a box has 8");
    }
    // Corner i + 4 is corner i with z negated: half extents (1, 2, 3) give corner 2 at (1, 2, 3)
    // and corner 6 at (1, 2, -3).
    output[0] = Vector3(-h.x, -h.y, h.z);
    output[1] = Vector3(h.x, -h.y, h.z);
    output[2] = Vector3(h.x, h.y, h.z);
    output[3] = Vector3(-h.x, h.y, h.z);
    output[4] = Vector3(-h.x, -h.y, -h.z);
    output[5] = Vector3(h.x, -h.y, -h.z);
    output[6] = Vector3(h.x, h.y, -h.z);
    output[7] = Vector3(-h.x, h.y, -h.z);
}

const std::array<AABB::Face, 6>& AABB::Faces() {
    // Built once, on the first call. Reordering ids can flip a face: face 0 goes 0, 3, 7, so +y
    // then -z, whose cross product is its normal, -x.
    static const std::array<Face, 6> faces = {
        Face(sNormals[0], {0, 3, 7, 4}), Face(sNormals[1], {2, 6, 7, 3}), Face(sNormals[2], {0, 1, 2, 3}),
        Face(sNormals[3], {1, 5, 6, 2}), Face(sNormals[4], {0, 4, 5, 1}), Face(sNormals[5], {7, 6, 5, 4}),
    };
    return faces;
}

}  // namespace kiln
