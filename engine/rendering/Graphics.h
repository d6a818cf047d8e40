#pragma once

#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/MaterialPropertyBlock.h"

namespace engine {

class Camera;
class Material;
class Mesh;

// Immediate drawing. Nothing is drawn headless; while recording is on, each
// call is kept (with a copy of its property block) so tests can read it.
class Graphics {
public:
    struct DrawMeshCall {
        const Mesh* mesh = nullptr;
        Vector3 position;
        Quaternion rotation;
        const Material* material = nullptr;
        int layer = 0;
        const Camera* camera = nullptr;  // null: every camera
        MaterialPropertyBlock properties;
    };

    static void DrawMesh(const Mesh& mesh, Vector3 position, Quaternion rotation, const Material* material, int layer,
                         const Camera* camera = nullptr, const MaterialPropertyBlock* properties = nullptr);

    static void SetRecording(bool recording);
    static const std::vector<DrawMeshCall>& drawCalls();
    static void ClearDrawCalls();
    // Recording off, no calls kept.
    static void Reset();
};

}  // namespace engine
