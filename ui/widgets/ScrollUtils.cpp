/*
 * Moves a scroll view to a wanted place, either in one jump or over several frames. The jump
 * measures its distance in viewport space, and NormalizeScrollDistance turns that into the 0 to 1
 * position the scroll view works with. The gradual move takes a normalised position from the
 * start. Both go through the scroll view's own setters and do not move the content directly.
 */
#include "ui/widgets/ScrollUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {
namespace {

// One corner array for every bounds computation (main thread only).
std::array<engine::Vector3, 4>& Corners() {
    static std::array<engine::Vector3, 4> corners;
    return corners;
}

// Without a viewport the scroll view's own rectangle serves. Its object must then have a
// RectTransform, because the cast does not check.
const engine::RectTransform& ViewportOf(const engine::ScrollRect& scrollRect) {
    if (const engine::RectTransform* viewport = scrollRect.viewport.Get(); viewport != nullptr) {
        return *viewport;
    }
    return *static_cast<const engine::RectTransform*>(scrollRect.transform());
}

float Along(engine::Vector3 v, ScrollUtils::Axis axis) { return axis == ScrollUtils::Axis::Horizontal ? v.x : v.y; }

}  // namespace

engine::Bounds ScrollUtils::TransformBoundsTo(const engine::RectTransform* source, const engine::Transform& target) {
    if (source == nullptr) {
        return engine::Bounds();
    }
    auto& corners = Corners();
    source->GetWorldCorners(corners);
    // Starting from a real corner and not from zero keeps the origin out of boxes that do not
    // contain it.
    engine::Vector3 min = target.InverseTransformPoint(corners[0]);
    engine::Vector3 max = min;
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const engine::Vector3 p = target.InverseTransformPoint(corners[i]);
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    engine::Bounds bounds;
    bounds.SetMinMax(min, max);
    return bounds;
}

float ScrollUtils::NormalizeScrollDistance(const engine::ScrollRect& scrollRect, Axis axis, float distance) {
    const engine::RectTransform& viewport = ViewportOf(scrollRect);
    const engine::Bounds content = TransformBoundsTo(scrollRect.content.Get(), viewport);
    const engine::Rect view = viewport.rect();
    const float viewSize = axis == Axis::Horizontal ? view.width : view.height;
    // Extents are half sizes. Content of 1000 in a view of 400 can move 600, so a distance of 150
    // becomes 0.25.
    const float scrollable = Along(content.extents * 2.0f, axis) - viewSize;
    // Content that fits does not scroll: no position change rather than a division by zero.
    if (scrollable == 0.0f) {
        return 0.0f;
    }
    return distance / scrollable;
}

void ScrollUtils::ScrollToCeneter(engine::ScrollRect& scrollRect, const engine::RectTransform& target, Axis axis) {
    const engine::RectTransform& viewport = ViewportOf(scrollRect);
    const engine::Bounds box = TransformBoundsTo(&target, viewport);
    const engine::Rect view = viewport.rect();
    // The rectangle's x and y are measured from its pivot, so the centre has to be worked out and
    // need not be zero.
    const engine::Vector3 viewCentre{view.x + view.width * 0.5f, view.y + view.height * 0.5f, 0.0f};
    // A target 150 to the right of the centre gives -150. Subtracting its normalised value raises
    // the position: with 600 of scrollable length, 0.5 becomes 0.75.
    const float distance = Along(viewCentre, axis) - Along(box.center, axis);
    if (axis == Axis::Horizontal) {
        const float current = scrollRect.horizontalNormalizedPosition();
        scrollRect.SetHorizontalNormalizedPosition(
            std::clamp(current - NormalizeScrollDistance(scrollRect, axis, distance), 0.0f, 1.0f));
    } else {
        const float current = scrollRect.verticalNormalizedPosition();
        scrollRect.SetVerticalNormalizedPosition(
            std::clamp(current - NormalizeScrollDistance(scrollRect, axis, distance), 0.0f, 1.0f));
    }
}

engine::Routine ScrollUtils::ScrollToTarget(engine::ScrollRect& scrollRect, float target, float scrollSpeed,
                                            float tolerance) {
    // Held weakly: the view may be destroyed while the routine waits.
    engine::Ref<engine::ScrollRect> view(&scrollRect);
    co_await engine::WaitForNextFrame{};
    if (target < 0.0f) {
        co_return;
    }
    for (;;) {
        engine::ScrollRect* scroll = view.Get();
        if (scroll == nullptr) {
            co_return;
        }
        // A view that scrolls both ways is moved horizontally only.
        const bool horizontal = scroll->horizontal;
        if (!horizontal && !scroll->vertical) {
            co_return;
        }
        const float current =
            horizontal ? scroll->horizontalNormalizedPosition() : scroll->verticalNormalizedPosition();
        float next = target;
        // On arrival the exact target is written, which removes the remaining error. The
        // comparison is strict, so the tolerance must be above zero for the loop to end this way.
        const bool arrived = std::fabs(target - current) < tolerance;
        if (!arrived) {
            float t = std::clamp(engine::Time::deltaTime() * scrollSpeed, 0.0f, 1.0f);
            // Smooths the share of the remaining gap covered this frame: 0.02 s at speed 10 gives
            // 0.2, which becomes 0.04 * 2.6 = 0.104.
            t = t * t * (3.0f - 2.0f * t);
            next = current + (target - current) * t;
        }
        if (horizontal) {
            scroll->SetHorizontalNormalizedPosition(next);
        } else {
            scroll->SetVerticalNormalizedPosition(next);
        }
        if (arrived) {
            co_return;
        }
        co_await engine::WaitForNextFrame{};
    }
}

}  // namespace kiln
