#pragma once

#include "engine/math/Vector3.h"

namespace engine {

// An axis-aligned box by centre and half-size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // size is the full edge lengths.
    constexpr Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    Vector3 Size() const { return extents * 2.0f; }
    void SetSize(Vector3 size) { extents = size * 0.5f; }
    void SetMinMax(Vector3 min, Vector3 max);

    // Grows to hold the point or the box.
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    // Grows every edge length by amount.
    void Expand(float amount);

    // Boxes that only touch count as intersecting.
    bool Intersects(const Bounds& other) const;
    // Points on the faces are inside.
    bool Contains(Vector3 point) const;
};

// Inline: the hierarchy walks call these for every node they meet.
inline void Bounds::SetMinMax(Vector3 min, Vector3 max) {
    extents = (max - min) * 0.5f;
    center = min + extents;
}

inline void Bounds::Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point)); }

inline void Bounds::Encapsulate(const Bounds& other) {
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

inline void Bounds::Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }

inline bool Bounds::Intersects(const Bounds& other) const {
    const Vector3 aMin = Min();
    const Vector3 aMax = Max();
    const Vector3 bMin = other.Min();
    const Vector3 bMax = other.Max();
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}

inline bool Bounds::Contains(Vector3 point) const {
    const Vector3 min = Min();
    const Vector3 max = Max();
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y && point.z >= min.z &&
           point.z <= max.z;
}

inline bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace engine
