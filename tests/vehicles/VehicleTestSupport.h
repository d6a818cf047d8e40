#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "physics/RaycastResult.h"
#include "vehicles/WheelController.h"

namespace kiln::test {

// A shape that only carries a surface.
struct FakeSurface : ICollisionShape {
    explicit FakeSurface(SurfaceTypes surface) : Surface(surface) {}
    SurfaceTypes SurfaceType() const override { return Surface; }
    engine::Bounds CalculateWorldBounds() const override { return {}; }
    SurfaceTypes Surface;
};

// Ground for the wheel probes: every ray hits at a set distance (or, with
// PlaneY, the horizontal plane at that height) with a set normal, or misses
// when the hit lies beyond the ray. Records the last ray.
struct FakeGround {
    float Distance = 0.55f;
    std::optional<float> PlaneY;
    engine::Vector3 Normal = engine::Vector3::Up();
    ICollisionShape* Shape = nullptr;
    // Optional per-ray choices, by the ray's origin.
    std::function<ICollisionShape*(engine::Vector3)> ShapeAt;
    std::function<bool(engine::Vector3)> MissAt;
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
            if (MissAt && MissAt(origin)) return false;
            float distance = Distance;
            if (PlaneY) {
                if (!(direction.y < 0.0f)) return false;
                distance = (origin.y - *PlaneY) / -direction.y;
            }
            if (distance < 0.0f || distance > length) return false;
            hit = RaycastResult(ShapeAt ? ShapeAt(origin) : Shape, origin + direction * distance, distance, Normal);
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
