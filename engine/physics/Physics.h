#pragma once

#include "engine/math/Vector3.h"

namespace engine {

class Rigidbody;

// The rigid-body world: a global gravity and the one call that advances every
// body. Bodies join when enabled on an active object and leave when disabled
// or destroyed; Simulate visits them in the order they joined.
class Physics {
public:
    // Default (0, -9.81, 0); only bodies with useGravity take it.
    static Vector3 gravity();
    static void SetGravity(Vector3 gravity);

    // Advances every non-kinematic body by dt seconds (normally
    // Time::fixedDeltaTime()) and clears every body's queued forces.
    // Throws std::invalid_argument for a negative or non-finite dt.
    static void Simulate(float dt);

    static int bodyCount();

private:
    friend class Rigidbody;
    static void Add(Rigidbody* body);
    static void Remove(Rigidbody* body);
};

}  // namespace engine
