#pragma once

#include <memory>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Component.h"

namespace engine {

// One level of detail: shown while the group's screen-relative height is at
// least screenRelativeTransitionHeight (levels go from most to least detailed).
struct LOD {
    float screenRelativeTransitionHeight = 0.0f;
    std::vector<Ref<Renderer>> renderers;
};

// Levels of detail of one object; which level shows is the engine's choice
// unless one is forced.
class LODGroup : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LODGroup>(*this); }

    const std::vector<LOD>& GetLODs() const { return mLods; }
    void SetLODs(std::vector<LOD> lods) { mLods = std::move(lods); }
    int lodCount() const { return static_cast<int>(mLods.size()); }

    // Object-space size and reference point.
    float size = 1.0f;
    Vector3 localReferencePoint;

    // A negative index lets the engine choose again.
    void ForceLOD(int index) { mForcedLod = index; }
    int forcedLOD() const { return mForcedLod; }

private:
    std::vector<LOD> mLods;
    int mForcedLod = -1;
};

}  // namespace engine
