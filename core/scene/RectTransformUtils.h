#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {
class RectTransform;
}

namespace kiln {

struct RectTransformUtils {
    // Moves the pivot without moving the rectangle on screen.
    static void SetPivot(engine::RectTransform& rect, engine::Vector2 pivot);
    // Clamps the anchored position so the rectangle lies inside bounds (given in
    // the anchored position's space); on an axis where bounds are narrower than
    // the rectangle, its low edge is aligned with the bounds' low edge.
    static void ClampToBounds(engine::RectTransform& rect, const engine::Rect& bounds);
    // The same with other's own local rectangle as the bounds.
    static void ClampToBounds(engine::RectTransform& rect, const engine::RectTransform& other);
};

}  // namespace kiln
