#pragma once

#include "engine/assets/DataAsset.h"

namespace kiln {

// Race tuning shared by every car's race rules.
class RaceBehaviourSettings : public engine::DataAsset {
    KILN_REFLECT(RaceBehaviourSettings)

public:
    RaceBehaviourSettings() = default;

    float BoostBaseVelocityChangeKPH = 20.0f;
    float BoostBaseLengthSeconds = 1.0f;
    float BoostLowVelocityChangeKPH = 100.0f;
    float BoostLowLengthSeconds = 1.0f;
    float BoostMedVelocityChangeKPH = 150.0f;
    float BoostMedLengthSeconds = 1.0f;
    float BoostHighVelocityChangeKPH = 250.0f;
    float BoostHighLengthSeconds = 1.0f;
    // Leaving the track sideways or dropping below it is not off track (the
    // reset volume still is).
    bool AllowedOffTrack = true;
};

}  // namespace kiln
