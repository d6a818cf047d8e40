/*
 * Converts between directions and pitch and yaw in degrees. Pitch is negated, so looking straight
 * up, (0, 1, 0), gives (-90, 0).
 */
#include "core/math/Vector3Utils.h"

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace kiln {

using engine::Mathf;

engine::Vector2 Vector3Utils::ToPitchYaw(engine::Vector3 v) {
    const float m = v.Magnitude();
    // Also keeps the divisions below away from zero.
    if (!(m > 0.001f)) {
        return {0.0f, 0.0f};
    }
    return {-Mathf::Asin(v.y / m) * Mathf::Rad2Deg, Mathf::Atan2(v.x, v.z) * Mathf::Rad2Deg};
}

engine::Vector3 Vector3Utils::FromPitchYaw(engine::Vector2 p) {
    return engine::Quaternion::Euler(p.x, p.y, 0.0f) * engine::Vector3::Forward();
}

}  // namespace kiln
