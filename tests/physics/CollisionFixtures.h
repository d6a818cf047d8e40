#pragma once

// Small scenes for the contact and raycast tests: square road meshes, box
// hull walls, trigger boxes and a chassis, on objects of a running engine.

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/ChassisShape.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullBVH.h"
#include "physics/IndexedTriangleMeshBVH.h"

#include <memory>
#include <vector>

namespace kiln::testing {

inline BvhTriangleMeshShape* MakeMesh(const std::vector<engine::Vector3>& vertices, const std::vector<int>& triangles,
                                      engine::Vector3 position = engine::Vector3::Zero()) {
    engine::GameObject* object = engine::GameObject::Create("Mesh");
    object->transform()->SetPosition(position);
    auto* shape = object->AddComponent<BvhTriangleMeshShape>();
    IndexedTriangleMeshBVHBuilder builder;
    shape->BVH = builder.Create(vertices, triangles);
    return shape;
}

// A flat square from -halfSize to +halfSize in x and z at height y, facing
// up: two triangles whose shared edge is the diagonal x = z.
inline BvhTriangleMeshShape* MakeFlatSquare(float halfSize, float y) {
    const float h = halfSize;
    return MakeMesh({{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}}, {0, 3, 2, 0, 2, 1});
}

// The unit chassis of the creation defaults (a 1 m box, roof to 1 m above its
// centre) with its bottom `sink` below y = 0.
inline ChassisShape* MakeChassis(float sink, engine::Vector3 at = engine::Vector3::Zero()) {
    engine::GameObject* object = engine::GameObject::Create("Chassis");
    object->transform()->SetPosition(at + engine::Vector3(0.0f, 0.5f - sink, 0.0f));
    return object->AddComponent<ChassisShape>();
}

inline BoxShape* MakeBox(engine::Vector3 position, engine::Vector3 scale, bool trigger, float minimumKph = 0.0f) {
    engine::GameObject* object = engine::GameObject::Create(trigger ? "Trigger" : "Box");
    object->transform()->SetPosition(position);
    object->transform()->SetLocalScale(scale);
    auto* box = object->AddComponent<BoxShape>();
    box->Trigger = trigger;
    box->MinimumTriggerSpeedKPH = minimumKph;
    return box;
}

// A composite wall of one unit-cube hull under the given pose.
inline CompositeConvexHullShape* MakeCubeWall(engine::Vector3 position, ConvexHullBVH::Types mode) {
    engine::GameObject* object = engine::GameObject::Create("Wall");
    object->transform()->SetPosition(position);
    auto* wall = object->AddComponent<CompositeConvexHullShape>();
    const std::vector<HalfEdgeMesh> hulls = {BoxShape::ConvexHull()};
    ConvexHullBVHBuilder builder;
    wall->Initialise(std::shared_ptr<const ConvexHullBVH>(builder.Create(hulls, mode, std::nullopt)));
    return wall;
}

}  // namespace kiln::testing
