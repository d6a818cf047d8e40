#pragma once

#include <memory>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"

namespace engine {

// The image-effect package's components, data only: the parameters a graphic's
// effect would be drawn with.
class UIEffect : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<UIEffect>(*this); }
    float effectFactor = 1.0f;
    float colorFactor = 1.0f;
    float blurFactor = 1.0f;
};

class UIGradient : public Component {
public:
    enum class Direction { Horizontal = 0, Vertical = 1, Angle = 2, Diagonal = 3 };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<UIGradient>(*this); }
    Color color1 = Color::White();
    Color color2 = Color::White();
    Color color3 = Color::White();
    Color color4 = Color::White();
    float rotation = 0.0f;  // degrees
    Direction direction = Direction::Horizontal;
    float offset = 0.0f;
    Vector2 offset2;
};

class UIShiny : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<UIShiny>(*this); }
    float effectFactor = 0.0f;  // where the band is along its path
    float width = 0.25f;
    float rotation = 135.0f;  // degrees
    float softness = 1.0f;
    float brightness = 1.0f;
    float gloss = 1.0f;
};

}  // namespace engine
