/*
 * Converts between the content's position and a normalized scroll value per axis by measuring the
 * content's corners in the view's space. Reading and writing both start from ContentBounds, and
 * writing shifts the content's anchored position. The setters do not raise onValueChanged
 * themselves: LateUpdate compares the anchored position with the one it stored last and raises the
 * event, whoever moved the content.
 */
#include "engine/ui/ScrollRect.h"

#include <array>

namespace engine {

// What a view template sets on a scroll view.
KILN_FIELD_TABLE(ScrollRect, Reflected, KILN_FIELD(content), KILN_FIELD(viewport), KILN_FIELD(horizontal), KILN_FIELD(vertical))

const RectTransform* ScrollRect::ViewRect() const {
    if (const RectTransform* view = viewport.Get()) {
        return view;
    }
    // Null when the object has a plain transform. ContentBounds fails in that case, which is why
    // its callers may dereference ViewRect() once it has succeeded.
    return dynamic_cast<const RectTransform*>(transform());
}

bool ScrollRect::ContentBounds(Vector2& min, Vector2& max) const {
    const RectTransform* target = content.Get();
    const RectTransform* view = ViewRect();
    if (target == nullptr || view == nullptr) {
        return false;
    }
    std::array<Vector3, 4> corners;
    target->GetWorldCorners(corners);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vector3 local = view->InverseTransformPoint(corners[i]);
        const Vector2 point(local.x, local.y);
        // The first corner seeds both bounds, so the caller's initial values do not matter. All
        // four corners count because a content rotated against the view can have its extremes at
        // any of them.
        min = i == 0 ? point : Vector2::Min(min, point);
        max = i == 0 ? point : Vector2::Max(max, point);
    }
    return true;
}

float ScrollRect::GetNormalizedPosition(int axis) const {
    Vector2 contentMin, contentMax;
    if (!ContentBounds(contentMin, contentMax)) {
        return 0.0f;
    }
    const Rect view = ViewRect()->rect();
    const float viewMin = view.Min()[axis];
    const float hidden = (contentMax[axis] - contentMin[axis]) - view.Size()[axis];
    if (hidden <= 0.0f) {
        return viewMin > contentMin[axis] ? 1.0f : 0.0f;
    }
    // With the view at 0..100 and the content at -50..250, hidden is 300 - 100 = 200 and the
    // result is (0 + 50) / 200 = 0.25.
    return (viewMin - contentMin[axis]) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    Vector2 contentMin, contentMax;
    if (!ContentBounds(contentMin, contentMax)) {
        return;
    }
    const Rect view = ViewRect()->rect();
    const float hidden = (contentMax[axis] - contentMin[axis]) - view.Size()[axis];
    // The reading formula solved for the content's minimum: in the same example 0.25 wants it at 0
    // - 0.25 * 200 = -50.
    const float wantedMin = view.Min()[axis] - value * hidden;
    Vector2 position = content->anchoredPosition();
    position[axis] += wantedMin - contentMin[axis];
    content->SetAnchoredPosition(position);
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    SetNormalizedPosition(position.x, 0);
    SetNormalizedPosition(position.y, 1);
}

void ScrollRect::OnEnable() {
    // Takes the current position as the baseline, so enabling alone does not count as a move.
    mHasPrevious = content.Get() != nullptr;
    if (mHasPrevious) {
        mPreviousPosition = content->anchoredPosition();
    }
}

void ScrollRect::LateUpdate() {
    RectTransform* target = content.Get();
    if (target == nullptr) {
        mHasPrevious = false;
        return;
    }
    const Vector2 position = target->anchoredPosition();
    // Content that turns up after a frame without any has no baseline and is reported once.
    const bool moved = !mHasPrevious || position.x != mPreviousPosition.x || position.y != mPreviousPosition.y;
    // Stored before the event is raised, so a further move made by a listener still differs from
    // it at the next LateUpdate.
    mPreviousPosition = position;
    mHasPrevious = true;
    if (moved) {
        onValueChanged.Invoke(normalizedPosition());
    }
}

}  // namespace engine
