/*
 * Keeps vertex data and per-sub-mesh index lists, along with mTriangles, one flat list of all the
 * indices. Code that changes mSubMeshes must bring mTriangles up to date, mostly through
 * RebuildTriangles. Vertices have to be in place before SetTriangles, which checks indices against
 * them. CombineMeshes assembles a separate mesh and moves it over this one at the end.
 */
#include "engine/rendering/Mesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

void Mesh::Clear() {
    mVertices.clear();
    mNormals.clear();
    mTangents.clear();
    mColors.clear();
    mUv.clear();
    // The resize below keeps the first list, so it has to be emptied here to leave one empty
    // sub-mesh.
    for (std::vector<int>& subMesh : mSubMeshes) subMesh.clear();
    mSubMeshes.resize(1);
    mTriangles.clear();
    mBounds = Bounds();
}

void Mesh::SetColors(std::span<const Color32> colors) {
    mColors.clear();
    for (const Color32& c : colors) {
        // Bytes become floats from 0 to 1: 255 gives 1 and 51 gives 0.2.
        mColors.push_back({c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
    }
}

void Mesh::SetUVs(int channel, std::span<const Vector2> uvs) {
    if (channel != 0) throw std::out_of_range("Mesh::SetUVs: only UV channel 0 is kept");
    mUv.assign(uvs.begin(), uvs.end());
}

void Mesh::SetSubMeshCount(int count) {
    if (count < 1) throw std::out_of_range("Mesh::SetSubMeshCount: a mesh has at least one sub-mesh");
    // Sub-meshes below the new count keep their triangles and added ones start empty. Lowering the
    // count drops the last lists, so the flat list is rebuilt.
    mSubMeshes.resize(static_cast<std::size_t>(count));
    RebuildTriangles();
}

void Mesh::SetTriangles(std::span<const int> triangles, int subMesh, bool calculateBounds) {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        throw std::out_of_range("Mesh::SetTriangles: no sub-mesh " + std::to_string(subMesh));
    }
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("Mesh::SetTriangles: the index count is not a multiple of three");
    }
    // All indices are checked before anything is stored, so a rejected call leaves the mesh as it
    // was. An empty span passes and empties the sub-mesh.
    for (int index : triangles) {
        if (index < 0 || index >= static_cast<int>(mVertices.size())) {
            throw std::invalid_argument("Mesh::SetTriangles: index " + std::to_string(index) + " is outside the " +
                                        std::to_string(mVertices.size()) + " vertices");
        }
    }
    mSubMeshes[static_cast<std::size_t>(subMesh)].assign(triangles.begin(), triangles.end());
    RebuildTriangles();
    if (calculateBounds) RecalculateBounds();
}

const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        throw std::out_of_range("Mesh::GetTriangles: no sub-mesh " + std::to_string(subMesh));
    }
    return mSubMeshes[static_cast<std::size_t>(subMesh)];
}

void Mesh::RecalculateBounds() {
    if (mVertices.empty()) {
        mBounds = Bounds();
        return;
    }
    // Starting from a real vertex rather than zero keeps the origin out of the box when no vertex
    // is near it.
    Vector3 min = mVertices.front();
    Vector3 max = min;
    for (const Vector3& v : mVertices) {
        min = Vector3::Min(min, v);
        max = Vector3::Max(max, v);
    }
    mBounds.SetMinMax(min, max);
}

void Mesh::CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes, bool useMatrices,
                         bool /*hasLightmapData*/) {
    // An optional array survives only if every instance has one entry per vertex. If one of two
    // meshes lacks colours, the result has none, which keeps each array either empty or as long as
    // the vertices.
    bool normals = true;
    bool tangents = true;
    bool colors = true;
    bool uvs = true;
    for (const CombineInstance& instance : instances) {
        if (instance.mesh == nullptr) throw std::invalid_argument("Mesh::CombineMeshes: an instance has no mesh");
        const Mesh& m = *instance.mesh;
        normals = normals && m.mNormals.size() == m.mVertices.size();
        tangents = tangents && m.mTangents.size() == m.mVertices.size();
        colors = colors && m.mColors.size() == m.mVertices.size();
        uvs = uvs && m.mUv.size() == m.mVertices.size();
    }
    // Built apart first: an instance may be this mesh itself.
    Mesh result;
    // The final move replaces every member, so what should outlast the combine is copied over
    // here.
    result.mName = mName;
    result.mDynamic = mDynamic;
    // Unmerged, each instance gets its own sub-mesh. With no instances there is still one, as
    // SetSubMeshCount also demands.
    result.mSubMeshes.assign(mergeSubMeshes ? 1 : std::max<std::size_t>(1, instances.size()), {});
    std::size_t target = 0;
    for (const CombineInstance& instance : instances) {
        const Mesh& m = *instance.mesh;
        // Indices shift by the vertices already added: after a mesh of 4 vertices, index 2 of the
        // next becomes 6. All of an instance's vertices are copied, even those its chosen sub-mesh
        // does not use.
        const int base = static_cast<int>(result.mVertices.size());
        for (std::size_t i = 0; i < m.mVertices.size(); ++i) {
            result.mVertices.push_back(useMatrices ? instance.transform.MultiplyPoint3x4(m.mVertices[i]) : m.mVertices[i]);
            if (normals) {
                Vector3 n = useMatrices ? instance.transform.MultiplyVector(m.mNormals[i]) : m.mNormals[i];
                // Normalized again because a matrix with scale changes the length.
                result.mNormals.push_back(n.Normalized());
            }
            if (tangents) {
                const Vector4 t = m.mTangents[i];
                Vector3 d = useMatrices ? instance.transform.MultiplyVector({t.x, t.y, t.z}) : Vector3{t.x, t.y, t.z};
                d = d.Normalized();
                // w is carried over untouched; only the direction is transformed.
                result.mTangents.push_back({d.x, d.y, d.z, t.w});
            }
            if (colors) result.mColors.push_back(m.mColors[i]);
            if (uvs) result.mUv.push_back(m.mUv[i]);
        }
        std::vector<int>& out = result.mSubMeshes[target];
        // GetTriangles throws for a sub-mesh the source lacks. This mesh is still unchanged then,
        // since only result has been written.
        for (int index : m.GetTriangles(instance.subMeshIndex)) out.push_back(base + index);
        if (!mergeSubMeshes) ++target;
    }
    // The loop filled the sub-mesh lists directly, so the flat list and bounds are still to be
    // derived.
    result.RebuildTriangles();
    result.RecalculateBounds();
    result.mReadable = true;
    *this = std::move(result);
}

void Mesh::RebuildTriangles() {
    mTriangles.clear();
    // Joined in sub-mesh order: {0, 1, 2} and {2, 1, 3} give 0, 1, 2, 2, 1, 3.
    for (const std::vector<int>& subMesh : mSubMeshes) mTriangles.insert(mTriangles.end(), subMesh.begin(), subMesh.end());
}

}  // namespace engine
