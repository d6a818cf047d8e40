/*
 * Finds a graphic's canvas, decides whether a point hits it, and clamps an image's fill.
 */
#include "engine/ui/Graphic.h"

#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

Canvas* Graphic::canvas() const { return Canvas::Of(*gameObject()); }

bool Graphic::Raycast(Vector2 screenPoint) const {
    const RectTransform* rect = rectTransform();
    // The null test must stay ahead of the rectangle test, which dereferences rect; without a
    // RectTransform nothing is hit.
    return mRaycastTarget && isActiveAndEnabled() && rect != nullptr &&
           RectTransformUtility::RectangleContainsScreenPoint(*rect, screenPoint) &&
           CanvasGroup::EffectiveBlocksRaycasts(*gameObject());
}

void Image::SetFillAmount(float amount) {
    mFillAmount = Mathf::Clamp01(amount);
    SetVerticesDirty();
}

}  // namespace engine
