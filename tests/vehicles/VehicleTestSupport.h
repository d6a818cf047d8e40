#pragma once

#include <gtest/gtest.h>

#include "engine/math/Vector3.h"
#include "physics/RaycastResult.h"
#include "vehicles/WheelController.h"

namespace kiln::test {

// Ground for the wheel probes: every ray hits at a set distance with a set
// normal, or misses when the distance lies beyond the ray. Records the last ray.
struct FakeGround {
    float Distance = 0.55f;
    engine::Vector3 Normal = engine::Vector3::Up();
    ICollisionShape* Shape = nullptr;
    engine::Vector3 LastOrigin;
    engine::Vector3 LastDirection;
    float LastLength = 0.0f;
    int Calls = 0;

    WheelController::PerformRaycastCallback Callback() {
        return [this](engine::Vector3 origin, engine::Vector3 direction, float length, RaycastResult& hit) {
            ++Calls;
            LastOrigin = origin;
            LastDirection = direction;
            LastLength = length;
            if (Distance < 0.0f || Distance > length) return false;
            hit = RaycastResult(Shape, origin + direction * Distance, Distance, Normal);
            return true;
        };
    }
};

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace kiln::test
