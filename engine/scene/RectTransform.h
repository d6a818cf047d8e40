#pragma once

#include <array>
#include <memory>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Transform.h"

namespace engine {

// A transform for UI: a rectangle placed by anchors on its parent's rectangle.
// anchoredPosition is the stored value; the local position's x and y follow
// from it (the pivot's place relative to the anchors' reference point), and
// writing the local position writes anchoredPosition back. A parent that is no
// RectTransform counts as a rectangle of size zero.
class RectTransform : public Transform {
public:
    RectTransform() = default;
    RectTransform(const RectTransform& other) = default;
    ~RectTransform() override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<RectTransform>(*this); }

    Vector2 anchorMin() const { return mAnchorMin; }
    void SetAnchorMin(Vector2 anchor);
    Vector2 anchorMax() const { return mAnchorMax; }
    void SetAnchorMax(Vector2 anchor);
    Vector2 pivot() const { return mPivot; }
    void SetPivot(Vector2 pivot);
    Vector2 sizeDelta() const { return mSizeDelta; }
    void SetSizeDelta(Vector2 size);
    Vector2 anchoredPosition() const { return mAnchoredPosition; }
    void SetAnchoredPosition(Vector2 position);

    // Size = (anchorMax - anchorMin) * parent size + sizeDelta; the rectangle
    // in local space is (-pivot * size, size).
    Rect rect() const;

    // Corners in local and in world space: bottom-left, top-left, top-right,
    // bottom-right.
    void GetLocalCorners(std::array<Vector3, 4>& corners) const;
    void GetWorldCorners(std::array<Vector3, 4>& corners) const;

protected:
    void OnLocalPositionWritten() override;
    void OnParentChanged(bool worldPositionStays) override;

private:
    // The point in the parent's space that anchoredPosition is measured from.
    Vector2 AnchorReference() const;
    // Recomputes the local position from anchoredPosition, then does the same
    // for child rectangles, whose reference point depends on this rectangle.
    void ApplyLayout();

    Vector2 mAnchorMin{0.5f, 0.5f};
    Vector2 mAnchorMax{0.5f, 0.5f};
    Vector2 mPivot{0.5f, 0.5f};
    Vector2 mSizeDelta{100.0f, 100.0f};
    Vector2 mAnchoredPosition{0.0f, 0.0f};
};

}  // namespace engine
