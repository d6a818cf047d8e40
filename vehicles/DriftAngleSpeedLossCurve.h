#pragma once

#include <vector>

#include "engine/curves/AnimationCurve.h"

namespace kiln {

// Speed-loss curves keyed by drift angle, blended between neighbouring angles.
class DriftAngleSpeedLossCurve {
public:
    struct SpeedLossCurve {
        float DriftAngle = 0.0f;  // degrees
        // Speed-loss factor over normalised speed 0..1.
        engine::AnimationCurve SpeedToSpeedLossLookup;
    };

    // At least two entries.
    bool IsValid() const { return _SpeedLossCurves.size() >= 2; }
    float CalculateSpeedLoss(float driftAngle, float normalizedSpeed) const;

    // Authored in ascending DriftAngle order.
    std::vector<SpeedLossCurve> _SpeedLossCurves;
};

}  // namespace kiln
