#pragma once

#include "engine/rendering/Mesh.h"
#include "engine/scene/Component.h"
#include "physics/HalfEdgeMesh.h"

#include <memory>
#include <optional>

namespace kiln {

// Editor view of a mesh's open boundary: the half-edges without a pair.
class MeshEdgeDetectionDebug : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MeshEdgeDetectionDebug>(*this); }

    // When selected: every unpaired half-edge in red, in the object's frame.
    void OnDrawGizmosSelected() const;

    std::shared_ptr<const engine::Mesh> Mesh;
    // Built when the component wakes; nothing without a mesh or when the
    // build failed (logged).
    std::optional<kiln::HalfEdgeMesh> HalfEdgeMesh;

protected:
    void Awake() override;
};

}  // namespace kiln
