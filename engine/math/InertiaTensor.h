#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

// I^-1 * vector for a diagonal inertia tensor whose axes are rotated by
// rotation: into the tensor's frame, divide per axis, back to world. The
// rigid-body integrator and the game's instant velocity changes both call this
// one function so the two paths agree bit for bit.
inline Vector3 MultiplyByInverseInertiaTensor(Quaternion rotation, Vector3 inertiaTensor, Vector3 vector) {
    const Vector3 local = Quaternion::Inverse(rotation) * vector;
    const Vector3 quotient(local.x / inertiaTensor.x, local.y / inertiaTensor.y, local.z / inertiaTensor.z);
    return rotation * quotient;
}

}  // namespace engine
