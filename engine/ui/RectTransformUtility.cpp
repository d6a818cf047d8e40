/*
 * Maps screen points into a rectangle's plane by casting a ray, and builds the hit test on that
 * mapping, so a rotated or tilted rectangle is tested in its own local space.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

namespace engine {

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              Vector2& local) {
    const Vector3 normal = rect.forward();
    const Vector3 origin(screenPoint.x, screenPoint.y, 0.0f);
    const Vector3 direction = Vector3::Forward();
    const float facing = Vector3::Dot(normal, direction);
    if (std::fabs(facing) < 1e-6f) {
        return false;
    }
    // Solves dot(normal, origin + t * direction - position) = 0 for t: a plane at z = 5 facing +z
    // gives 5 / 1 = 5. A negative t is accepted, so rectangles at z below 0 are hit too.
    const float distance = Vector3::Dot(normal, rect.position() - origin) / facing;
    const Vector3 hit = rect.InverseTransformPoint(origin + direction * distance);
    local = Vector2(hit.x, hit.y);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint) {
    Vector2 local;
    return ScreenPointToLocalPointInRectangle(rect, screenPoint, local) && rect.rect().Contains(local);
}

}  // namespace engine
