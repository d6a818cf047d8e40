#pragma once

#include <memory>

#include "engine/rendering/Mesh.h"
#include "engine/scene/Component.h"

namespace engine {

// Holds the mesh a renderer on the same object draws. The shared mesh may be
// used by many filters (copies of a template share it); mesh() gives this
// filter its own copy on first use, as editing a shared mesh would change
// every user.
class MeshFilter : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<MeshFilter>(*this); }

    const std::shared_ptr<Mesh>& sharedMesh() const { return mSharedMesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) {
        mSharedMesh = std::move(mesh);
        mOwnsMesh = false;
    }
    // This filter's own mesh: a copy of the shared one (or a new empty mesh)
    // made on first use, then kept.
    Mesh& mesh() {
        if (!mOwnsMesh) {
            mSharedMesh = mSharedMesh ? std::make_shared<Mesh>(*mSharedMesh) : std::make_shared<Mesh>();
            mOwnsMesh = true;
        }
        return *mSharedMesh;
    }
    // Makes `mesh` this filter's own mesh.
    void SetMesh(std::shared_ptr<Mesh> mesh) {
        mSharedMesh = std::move(mesh);
        mOwnsMesh = true;
    }

    MeshFilter() = default;
    // A copy shares the original's mesh as its shared mesh.
    MeshFilter(const MeshFilter& other) : Component(other), mSharedMesh(other.mSharedMesh), mOwnsMesh(false) {}

private:
    std::shared_ptr<Mesh> mSharedMesh;
    bool mOwnsMesh = false;
};

}  // namespace engine
