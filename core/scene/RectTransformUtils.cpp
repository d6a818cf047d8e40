/*
 * Shifts a rectangle to make up for a pivot change or to keep it within bounds, working on x and y
 * independently.
 */
#include "core/scene/RectTransformUtils.h"

#include "engine/math/Mathf.h"
#include "engine/scene/RectTransform.h"

namespace kiln {

using engine::Mathf;
using engine::Vector2;
using engine::Vector3;

void RectTransformUtils::SetPivot(engine::RectTransform& rect, Vector2 pivot) {
    const Vector2 oldPivot = rect.pivot();
    const Vector2 size = rect.rect().Size();
    // Measured before SetPivot, while the old pivot is still readable. With width 200, moving
    // pivot x from 0 to 0.5 gives a local offset of 100, which TransformVector turns into the
    // space of position().
    const Vector3 offset =
        rect.TransformVector(Vector3((pivot.x - oldPivot.x) * size.x, (pivot.y - oldPivot.y) * size.y, 0.0f));
    rect.SetPivot(pivot);
    rect.SetPosition(rect.position() + offset);
}

namespace {

// The rect edges are relative to the pivot. Bounds 0..100 with edges -10..10 keep the anchored
// value in 10..90; bounds 0..10 are too narrow and give 10.
float ClampAxis(float anchored, float boundsMin, float boundsMax, float rectMin, float rectMax) {
    if (boundsMax - boundsMin < rectMax - rectMin) {
        return boundsMin - rectMin;
    }
    return Mathf::Clamp(anchored, boundsMin - rectMin, boundsMax - rectMax);
}

}  // namespace

void RectTransformUtils::ClampToBounds(engine::RectTransform& rect, const engine::Rect& bounds) {
    const engine::Rect own = rect.rect();
    const Vector2 anchored = rect.anchoredPosition();
    rect.SetAnchoredPosition({ClampAxis(anchored.x, bounds.XMin(), bounds.XMax(), own.XMin(), own.XMax()),
                              ClampAxis(anchored.y, bounds.YMin(), bounds.YMax(), own.YMin(), own.YMax())});
}

void RectTransformUtils::ClampToBounds(engine::RectTransform& rect, const engine::RectTransform& other) {
    ClampToBounds(rect, other.rect());
}

}  // namespace kiln
