#pragma once

#include "engine/math/Bounds.h"
#include "engine/routines/Routine.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace kiln {

// Scroll operations the screens use on any scroll view.
class ScrollUtils {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    // Brings the target's centre to the viewport's centre along the axis, as
    // far as the content allows.
    static void ScrollToCeneter(engine::ScrollRect& scrollRect, const engine::RectTransform& target, Axis axis);
    // Eases the view to a normalised position, one step a frame; a negative
    // target does nothing. The caller starts the routine.
    static engine::Routine ScrollToTarget(engine::ScrollRect& scrollRect, float target, float scrollSpeed,
                                          float tolerance);
    // The source's corners in the target's space, as an axis-aligned box;
    // an empty box at the origin without a source.
    static engine::Bounds TransformBoundsTo(const engine::RectTransform* source, const engine::Transform& target);
    // A distance in the viewport's units as a change of normalised position;
    // 0 when the content does not scroll on that axis.
    static float NormalizeScrollDistance(const engine::ScrollRect& scrollRect, Axis axis, float distance);
};

}  // namespace kiln
