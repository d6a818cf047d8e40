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

inline bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace engine
