#pragma once

#include "engine/math/Vector3.h"

namespace kiln {

// One point where the car touches an obstacle.
struct Contact {
    engine::Vector3 Point;   // world space
    engine::Vector3 Normal;  // unit, from the obstacle toward the car
    float Depth = 0.0f;      // signed separation along Normal; negative while penetrating
};

}  // namespace kiln
