#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

// A mesh whose arrays game code rewrites in place (tyre marks, racing
// lines): positions, normals, tangents, 8-bit colours, one set of texture
// coordinates and one triangle list per sub-mesh, with bounds set by hand.
class DynamicMesh {
public:
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<Color32> colors;
    std::vector<Vector2> uv;

    int subMeshCount() const { return static_cast<int>(mSubMeshes.size()); }
    void SetSubMeshCount(int count) { mSubMeshes.assign(static_cast<std::size_t>(count < 1 ? 1 : count), {}); }
    const std::vector<int>& GetTriangles(int subMesh) const { return mSubMeshes.at(static_cast<std::size_t>(subMesh)); }
    void SetTriangles(const int* indices, int count, int subMesh) {
        auto& list = mSubMeshes.at(static_cast<std::size_t>(subMesh));
        list.assign(indices, indices + count);
    }

    const Bounds& bounds() const { return mBounds; }
    void SetBounds(const Bounds& bounds) { mBounds = bounds; }
    // How often the arrays were handed over.
    int uploadCount = 0;

private:
    std::vector<std::vector<int>> mSubMeshes{1};
    Bounds mBounds;
};

}  // namespace engine
