#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/fields/Reflected.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

namespace kiln {

// A car's (or a rims template's) visible body as authored data: named boxes
// and wheel discs with a material each. When the object wakes, every part
// becomes a child object with a mesh renderer holding its own material, so
// the loader's paint rules and the thumbnail renderer see ordinary
// renderers. Parts with a light role or a display group join the lists of
// the VehicleVisuals above them. There is no geometry beyond the part's box.
class VehicleModel : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleModel)

public:
    enum class Shapes { Box = 0, Wheel = 1 };
    // Which of the car's visuals lists a part joins when the model wakes.
    enum class DisplayGroups { Always = 0, Driver = 1, PlayerOnly = 2 };

    struct Part : engine::Reflected {
        KILN_REFLECT(Part)

    public:
        std::string Name;
        Shapes Shape = Shapes::Box;
        // Local to the model's object; a wheel's axis is the local x axis.
        engine::Vector3 Center;
        engine::Vector3 Size = engine::Vector3::One();
        std::string Material;
        engine::Color BaseColor = engine::Color::White();
        DisplayGroups DisplayGroup = DisplayGroups::Always;
        // The light role (VehicleVisuals::MeshRoles) whose emission the part shows; -1 for none.
        int EmissiveRole = -1;
    };

    VehicleModel() = default;
    VehicleModel(const VehicleModel& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleModel>(*this); }

    std::vector<Part> Parts;

    // The object made for part i (null before the model woke or once it is gone).
    engine::GameObject* PartObject(int index) const;
    int PartCount() const { return static_cast<int>(Parts.size()); }

protected:
    void Awake() override;

private:
    std::vector<engine::Ref<engine::GameObject>> mPartObjects;
};

}  // namespace kiln
