#pragma once

#include "engine/rendering/Material.h"
#include "engine/rendering/Renderer.h"

#include <memory>
#include <vector>

namespace engine {

// A renderer with its own copies of its materials, so that a change to one
// renderer's colour leaves every other object alone.
class MeshRenderer : public Renderer {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<MeshRenderer>(*this); }

    std::vector<Material>& materials() { return mMaterials; }
    const std::vector<Material>& materials() const { return mMaterials; }

private:
    std::vector<Material> mMaterials;
};

}  // namespace engine
