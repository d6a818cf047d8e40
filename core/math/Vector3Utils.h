#pragma once

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace kiln {

struct Vector3Utils {
    static engine::Vector3 GetX0Z(engine::Vector3 v) { return {v.x, 0.0f, v.z}; }
    // (pitch, yaw) in degrees; (0, 0) for vectors no longer than 0.001 (and NaN).
    static engine::Vector2 ToPitchYaw(engine::Vector3 v);
    // Forward rotated by the Euler angles (p.x, p.y, 0); the inverse of ToPitchYaw up to length.
    static engine::Vector3 FromPitchYaw(engine::Vector2 p);
    static bool AreParallel(engine::Vector3 a, engine::Vector3 b, float threshold) {
        const float d = engine::Vector3::Dot(a, b);
        return d > threshold || d < -threshold;
    }
    // The dot product, snapped to 0 below threshold in magnitude.
    static float ThresholdDot(engine::Vector3 a, engine::Vector3 b, float threshold) {
        const float d = engine::Vector3::Dot(a, b);
        return engine::Mathf::Abs(d) < threshold ? 0.0f : d;
    }
    static engine::Vector3 Divide(engine::Vector3 v, engine::Vector3 w) { return {v.x / w.x, v.y / w.y, v.z / w.z}; }
};

}  // namespace kiln
