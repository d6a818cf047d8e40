#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/loop/FrameTimingManager.h"
#include "engine/text/CultureInfo.h"

namespace kiln {

// The race's frame-rate and GPU-time histograms: seconds spent per bucket
// over every lap since the race was loaded.
class RaceTimings {
public:
    float ElapsedTime = 0.0f;
    std::vector<float> FPSBuckets;
    std::vector<float> GPUTimingBuckets;
    std::int32_t TargetFPS = 30;
    std::int32_t MinimumFPS = 24;
    std::int32_t GPUTimingTarget = 33;
    std::int32_t GPUTimingBucketWidth = 2;
    std::int32_t GPUTimingBucketSteps = 5;

    void Reset();
    // Once per running frame with the unscaled frame time.
    void Step(float deltaTime);
    // "Elapsed: 1.23", then "FPS(...)" and "GPU(...)" lines, numbers with two
    // decimals and the culture's group separators.
    std::string ToString(const engine::CultureInfo& culture = engine::CultureInfo::InvariantCulture()) const;

private:
    std::array<engine::FrameTiming, 1> mFrameTimings{};
};

}  // namespace kiln
