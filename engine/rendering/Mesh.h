#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Mesh;

// One mesh and its placement, for Mesh::CombineMeshes.
struct CombineInstance {
    const Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4 transform = Matrix4x4::Identity();
};

// Mesh geometry as the game reads and writes it: vertex positions, normals,
// tangents, colours and one UV set, triangle index lists per sub-mesh and a
// box in the mesh's own space. A mesh not marked readable keeps its data on
// the GPU only, so code that reads it must check isReadable first.
class Mesh {
public:
    Mesh() = default;
    Mesh(std::vector<Vector3> vertices, std::vector<int> triangles, bool readable = true)
        : mVertices(std::move(vertices)), mSubMeshes{std::move(triangles)}, mReadable(readable) {
        RebuildTriangles();
    }

    const std::string& name() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }

    const std::vector<Vector3>& vertices() const { return mVertices; }
    // Every sub-mesh's triangles, in sub-mesh order.
    const std::vector<int>& triangles() const { return mTriangles; }
    const std::vector<Vector3>& normals() const { return mNormals; }
    const std::vector<Vector4>& tangents() const { return mTangents; }
    const std::vector<Color>& colors() const { return mColors; }
    const std::vector<Vector2>& uv() const { return mUv; }
    bool isReadable() const { return mReadable; }
    bool isDynamic() const { return mDynamic; }
    void MarkDynamic() { mDynamic = true; }

    // Empties the geometry (the name and flags stay); the vectors keep their
    // storage, so a mesh refilled every frame allocates nothing once warm.
    void Clear();
    void SetVertices(std::span<const Vector3> vertices) { mVertices.assign(vertices.begin(), vertices.end()); }
    void SetNormals(std::span<const Vector3> normals) { mNormals.assign(normals.begin(), normals.end()); }
    void SetTangents(std::span<const Vector4> tangents) { mTangents.assign(tangents.begin(), tangents.end()); }
    void SetColors(std::span<const Color> colors) { mColors.assign(colors.begin(), colors.end()); }
    void SetColors(std::span<const Color32> colors);
    void SetUVs(int channel, std::span<const Vector2> uvs);

    int subMeshCount() const { return static_cast<int>(mSubMeshes.size()); }
    // Fewer sub-meshes drops the last ones; more adds empty ones.
    void SetSubMeshCount(int count);
    // Throws std::out_of_range for a sub-mesh that does not exist and
    // std::invalid_argument for an index outside the vertices or a count that
    // is not a multiple of three. calculateBounds recomputes the box.
    void SetTriangles(std::span<const int> triangles, int subMesh, bool calculateBounds = true);
    const std::vector<int>& GetTriangles(int subMesh) const;

    const Bounds& bounds() const { return mBounds; }
    void SetBounds(const Bounds& bounds) { mBounds = bounds; }
    // The box of the vertices (zero box for none).
    void RecalculateBounds();

    // Replaces this mesh with the given meshes, their vertices carried by
    // their matrices when useMatrices; all into one sub-mesh when
    // mergeSubMeshes, else one sub-mesh per instance. Lightmap data is not
    // kept (there is none here). Normals, tangents, colours and UVs are kept
    // only when every instance has them.
    void CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes = true, bool useMatrices = true,
                       bool hasLightmapData = false);

private:
    void RebuildTriangles();

    std::string mName;
    std::vector<Vector3> mVertices;
    std::vector<Vector3> mNormals;
    std::vector<Vector4> mTangents;
    std::vector<Color> mColors;
    std::vector<Vector2> mUv;
    std::vector<std::vector<int>> mSubMeshes{std::vector<int>{}};
    std::vector<int> mTriangles;
    Bounds mBounds;
    bool mReadable = true;
    bool mDynamic = false;
};

}  // namespace engine
