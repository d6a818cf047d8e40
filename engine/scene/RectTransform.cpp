/*
 * Computes where a UI rectangle sits from its anchors, pivot, size delta and anchored position.
 * Each setter stores its value and runs ApplyLayout, which writes the local position and passes
 * down through child rectangles. In the other direction, a written local position is turned back
 * into an anchored position. Both directions measure from AnchorReference, so they must keep using
 * the same formula.
 */
#include "engine/scene/RectTransform.h"

namespace engine {

namespace {

// A null parent also fails the cast, so a root gets the same zero rectangle as a child of a plain
// Transform.
Rect ParentRect(const Transform* parent) {
    if (const auto* rectParent = dynamic_cast<const RectTransform*>(parent)) {
        return rectParent->rect();
    }
    return {};
}

}  // namespace

RectTransform::~RectTransform() = default;

void RectTransform::SetAnchorMin(Vector2 anchor) {
    mAnchorMin = anchor;
    ApplyLayout();
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    mAnchorMax = anchor;
    ApplyLayout();
}

void RectTransform::SetPivot(Vector2 pivot) {
    mPivot = pivot;
    ApplyLayout();
}

void RectTransform::SetSizeDelta(Vector2 size) {
    mSizeDelta = size;
    ApplyLayout();
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    mAnchoredPosition = position;
    ApplyLayout();
}

Rect RectTransform::rect() const {
    const Vector2 parentSize = ParentRect(parent()).Size();
    // With anchors 0 and 1, a parent 200 wide and a size delta of -20, the width is 180; a pivot
    // of 0.5 then puts the left edge at -90.
    const Vector2 size = Vector2::Scale(mAnchorMax - mAnchorMin, parentSize) + mSizeDelta;
    return {-mPivot.x * size.x, -mPivot.y * size.y, size.x, size.y};
}

void RectTransform::GetLocalCorners(std::array<Vector3, 4>& corners) const {
    const Rect r = rect();
    const float x0 = r.x;
    const float y0 = r.y;
    const float x1 = r.x + r.width;
    const float y1 = r.y + r.height;
    corners = {Vector3(x0, y0, 0.0f), Vector3(x0, y1, 0.0f), Vector3(x1, y1, 0.0f), Vector3(x1, y0, 0.0f)};
}

void RectTransform::GetWorldCorners(std::array<Vector3, 4>& corners) const {
    GetLocalCorners(corners);
    for (Vector3& corner : corners) {
        corner = TransformPoint(corner);
    }
}

Vector2 RectTransform::AnchorReference() const {
    const Rect parentRect = ParentRect(parent());
    // The pivot picks the point between the anchors: anchors 0.25 and 0.75 with pivot 0.5 weigh
    // 0.5, the middle of the parent.
    const Vector2 weight = mAnchorMin + Vector2::Scale(mAnchorMax - mAnchorMin, mPivot);
    return parentRect.Position() + Vector2::Scale(parentRect.Size(), weight);
}

void RectTransform::ApplyLayout() {
    const Vector2 reference = AnchorReference();
    // StoreLocalPosition skips the write-back hook, so mAnchoredPosition stays exactly as set. The
    // layout is flat, so z is carried over.
    StoreLocalPosition(Vector3(reference.x + mAnchoredPosition.x, reference.y + mAnchoredPosition.y,
                               localPosition().z));
    for (int i = 0; i < childCount(); ++i) {
        if (auto* child = dynamic_cast<RectTransform*>(GetChild(i))) {
            child->ApplyLayout();
        }
    }
}

void RectTransform::OnLocalPositionWritten() {
    const Vector2 reference = AnchorReference();
    const Vector3 local = localPosition();
    mAnchoredPosition = Vector2(local.x - reference.x, local.y - reference.y);
}

void RectTransform::OnParentChanged(bool worldPositionStays) {
    if (worldPositionStays) {
        // The local position is taken as given here, and the anchored position is worked out again
        // against the new parent.
        OnLocalPositionWritten();
    } else {
        ApplyLayout();
    }
}

}  // namespace engine
