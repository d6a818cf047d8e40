/*
 * Builds a child object with its own coloured material for each authored part when the model
 * wakes, and enters parts in the lists of the visuals component above. The created objects are
 * kept in part order, so an index into Parts also finds the object through PartObject. Without a
 * visuals component the parts are still built, just not listed.
 */
#include "vehicles/VehicleModel.h"

#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/Transform.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleVisuals.h"

#include <algorithm>

namespace kiln {

KILN_ENUM(VehicleModel::Shapes, Box, Wheel)
KILN_ENUM(VehicleModel::DisplayGroups, Always, Driver, PlayerOnly)

KILN_FIELD_TABLE(VehicleModel::Part, engine::Reflected, KILN_FIELD(Name), KILN_FIELD(Shape), KILN_FIELD(Center),
                 KILN_FIELD(Size), KILN_FIELD(Material), KILN_FIELD(BaseColor), KILN_FIELD(DisplayGroup), KILN_FIELD(EmissiveRole))

KILN_FIELD_TABLE(VehicleModel, engine::Reflected, KILN_FIELD(Parts))

void VehicleModel::Awake() {
    // Objects already recorded mean the body exists. A copy of a woken model carries the
    // references as well, so it builds nothing.
    if (!mPartObjects.empty()) return;
    VehicleVisuals* visuals = gameObject()->GetComponentInParent<VehicleVisuals>(true);
    for (const Part& part : Parts) {
        engine::GameObject* object = engine::GameObject::Create(part.Name);
        object->transform()->SetParent(transform(), false);
        object->transform()->SetLocalPosition(part.Center);
        object->SetLayer(gameObject()->layer());
        auto* renderer = object->AddComponent<engine::MeshRenderer>();
        engine::Material material(part.Material);
        material.SetColor("_BaseColor", part.BaseColor);
        material.SetColor("_Color", part.BaseColor);
        renderer->materials().push_back(std::move(material));
        // Uses the world position, so this has to follow the parenting and the local position.
        renderer->SetBounds(engine::Bounds(object->transform()->position(), part.Size));
        mPartObjects.emplace_back(object);
        if (visuals != nullptr) {
            if (part.DisplayGroup == DisplayGroups::Driver) visuals->DriverObjects.emplace_back(object);
            if (part.DisplayGroup == DisplayGroups::PlayerOnly) visuals->PlayerOnlyObjects.emplace_back(object);
            // The default -1 and anything above 3 join no mesh entry.
            if (part.EmissiveRole >= 0 && part.EmissiveRole <= 3) {
                const auto role = static_cast<VehicleVisuals::MeshRoles>(part.EmissiveRole);
                // Parts of one role share an entry: with two parts of role 2 and no entry yet, the
                // first adds it and the second finds it.
                auto found = std::find_if(visuals->Meshes.begin(), visuals->Meshes.end(),
                                          [role](const VehicleVisuals::MeshRef& mesh) { return mesh.Role == role; });
                if (found == visuals->Meshes.end()) {
                    visuals->Meshes.emplace_back();
                    visuals->Meshes.back().Role = role;
                    // Adding an entry can move the vector's storage, so the iterator is taken
                    // again.
                    found = visuals->Meshes.end() - 1;
                }
                found->Renderers.emplace_back(renderer);
            }
        }
    }
}

engine::GameObject* VehicleModel::PartObject(int index) const {
    // The list is empty until the model wakes, so every index gives null before then.
    if (index < 0 || index >= static_cast<int>(mPartObjects.size())) return nullptr;
    return mPartObjects[static_cast<std::size_t>(index)].Get();
}

}  // namespace kiln
