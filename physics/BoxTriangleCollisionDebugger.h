#pragma once

#include "engine/physics/BoxCollider.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "physics/AABB.h"
#include "physics/Contact.h"

#include <array>
#include <memory>

namespace kiln {

// Editor view of the debug box-against-triangle test and of the box tables:
// each frame draws the triangle, the contacts, and on request one face or one
// edge of a box of half extents 1 in the collider's frame. Takes no part in a race.
class BoxTriangleCollisionDebugger : public engine::Component {
public:
    static constexpr int MaxContacts = 32;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<BoxTriangleCollisionDebugger>(*this);
    }

    engine::Ref<engine::BoxCollider> Box;
    // The triangle's corners.
    engine::Ref<engine::Transform> V1;
    engine::Ref<engine::Transform> V2;
    engine::Ref<engine::Transform> V3;
    bool DoDrawTriangle = true;
    bool DoDrawDebugFace = false;
    AABB::FaceNames DebugFace = AABB::FaceNames::Right;
    bool DoDrawDebugEdge = false;
    // Clamped into the 12 edges of AABB::Edges.
    int DebugEdgeIndex = 0;

    std::array<Contact, MaxContacts> Contacts{};
    int ContactCount = 0;

protected:
    void Update() override;
};

}  // namespace kiln
