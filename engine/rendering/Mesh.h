#pragma once

#include "engine/math/Vector3.h"

#include <utility>
#include <vector>

namespace engine {

// Mesh geometry as the game reads it: vertex positions and a triangle index
// list. A mesh not marked readable keeps its data on the GPU only, so code
// that reads it must check isReadable first.
class Mesh {
public:
    Mesh() = default;
    Mesh(std::vector<Vector3> vertices, std::vector<int> triangles, bool readable = true)
        : mVertices(std::move(vertices)), mTriangles(std::move(triangles)), mReadable(readable) {}

    const std::vector<Vector3>& vertices() const { return mVertices; }
    const std::vector<int>& triangles() const { return mTriangles; }
    bool isReadable() const { return mReadable; }

private:
    std::vector<Vector3> mVertices;
    std::vector<int> mTriangles;
    bool mReadable = true;
};

}  // namespace engine
