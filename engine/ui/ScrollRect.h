#pragma once

#include <memory>

#include "engine/fields/FieldTable.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// A scroll view without drag or inertia: the game moves the content through
// normalizedPosition (or its anchored position) and hears about it once per
// frame. Per axis, normalized = (view min - content min) / (content size -
// view size), both measured in the viewport's space; 0 is the content's left
// or bottom edge at the view's, 1 its right or top edge at the view's. When
// the content fits, it reads 1 when the content sits below the view's start
// and 0 otherwise.
class ScrollRect : public Component, public Reflected {
    KILN_REFLECT(ScrollRect)

public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ScrollRect>(*this); }

    Ref<RectTransform> content;
    // Null: the scroll rect's own rectangle.
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    // Called in LateUpdate when the content moved since the last frame.
    UIEvent<Vector2> onValueChanged;

    Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const { return GetNormalizedPosition(0); }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float verticalNormalizedPosition() const { return GetNormalizedPosition(1); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

protected:
    void OnEnable() override;
    void LateUpdate() override;

private:
    const RectTransform* ViewRect() const;
    // The content's rectangle in the viewport's space.
    bool ContentBounds(Vector2& min, Vector2& max) const;
    float GetNormalizedPosition(int axis) const;
    void SetNormalizedPosition(float value, int axis);

    Vector2 mPreviousPosition;
    bool mHasPrevious = false;
};

}  // namespace engine
