/*
 * Box arithmetic on a centre and a half-size, done by going through the min and max corners where
 * that is simpler and converting back in SetMinMax.
 */
#include "engine/math/Bounds.h"

namespace engine {

void Bounds::SetMinMax(Vector3 min, Vector3 max) {
    // The extents come first because the centre is derived from them: min 2 and max 6 give extents
    // 2, then centre 4.
    extents = (max - min) * 0.5f;
    center = min + extents;
}

void Bounds::Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
    // Two opposite corners are enough, since the box is axis-aligned.
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

void Bounds::Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }

bool Bounds::Intersects(const Bounds& other) const {
    const Vector3 aMin = Min();
    const Vector3 aMax = Max();
    const Vector3 bMin = other.Min();
    const Vector3 bMax = other.Max();
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}

bool Bounds::Contains(Vector3 point) const {
    const Vector3 min = Min();
    const Vector3 max = Max();
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y && point.z >= min.z &&
           point.z <= max.z;
}

}  // namespace engine
