#pragma once

#include "engine/assets/DataAsset.h"
#include "engine/curves/AnimationCurve.h"

namespace kiln {

// The steering tuning every car's control scheme shares.
class ControlSchemeCommonSettings : public engine::DataAsset {
    KILN_REFLECT(ControlSchemeCommonSettings)

public:
    ControlSchemeCommonSettings() = default;

    // Steering position 0..1 to the angle given to the driving model; shapes
    // the drift steering angle too.
    engine::AnimationCurve SteeringTimeToAngleLookup;
    float TimeToFullLock = 2.0f;
    float TimeToRelease = 1.0f;
    float DriftTimeToFullLock = 1.0f;
    float DriftTimeToRelease = 0.0f;
    float BrakeCancelsAutoAccelerateThreshold = 1.0f;
    // |steering input| 0..1 to the target steering position.
    engine::AnimationCurve SteeringInputToAngleLookup;
};

}  // namespace kiln
