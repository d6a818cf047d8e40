#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/RectTransform.h"

namespace engine {

// Screen-point geometry for overlay canvases, whose world space is screen
// pixels: a screen point is a ray along +z through (x, y).
class RectTransformUtility {
public:
    // Whether the point falls inside the rectangle (half-open, as Rect::Contains).
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint);
    // The point in the rectangle's local space where the ray meets its plane;
    // false (and `local` untouched) when the plane is edge-on to the screen.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, Vector2& local);
};

}  // namespace engine
