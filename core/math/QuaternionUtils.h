#pragma once

#include "engine/math/Quaternion.h"

namespace kiln {

// Component-wise quaternion arithmetic for integrating orientations; neither
// normalises (the transform does when the sum is written to it).
struct QuaternionUtils {
    static engine::Quaternion Add(engine::Quaternion a, engine::Quaternion b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    static engine::Quaternion Scale(float s, engine::Quaternion q) { return {s * q.x, s * q.y, s * q.z, s * q.w}; }
};

}  // namespace kiln
