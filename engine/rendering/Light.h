#pragma once

#include <memory>

#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"

namespace engine {

// A light as the game sees it: kind, colour and intensity; its direction is
// its transform's forward. Enabling and disabling is the component switch.
class Light : public Component, public Reflected {
    KILN_REFLECT(Light)
public:
    enum class LightType : int { Spot = 0, Directional = 1, Point = 2, Area = 3 };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Light>(*this); }

    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1.0f;
    float range = 10.0f;
};

}  // namespace engine
