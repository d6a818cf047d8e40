/*
 * Runs timed boosts in fixed slots, where a timer above zero marks a slot as taken.
 */
#include "vehicles/BoostTracker.h"

#include "core/math/SpeedUnit.h"

namespace kiln {

void BoostTracker::Entry::Start(float velocityChange, float length) {
    if (velocityChange > 0.0f && length > 0.0f) {
        // 36 km/h over 2 s is 10 m/s over 2 s, so 5 m/s^2.
        AccelerationMPS = SpeedUnit::KPHtoMPS(velocityChange) / length;
        Timer = length;
    } else {
        AccelerationMPS = 0.0f;
        Timer = 0.0f;
    }
}

void BoostTracker::Entry::Update(float timeStep) {
    if (Active()) {
        // The acceleration stays in the slot after the timer runs out, so readers have to check
        // Active().
        Timer -= timeStep;
        if (Timer <= 0.0f) {
            Timer = 0.0f;
        }
    } else if (Timer < 0.0f) {
        Timer = 0.0f;
    }
}

bool BoostTracker::TryStartBoost(float velocityChange, float length) {
    for (Entry& entry : Boosts) {
        if (!entry.Active()) {
            entry.Start(velocityChange, length);
            return true;
        }
    }
    return false;
}

void BoostTracker::Reset() {
    for (Entry& entry : Boosts) {
        entry.AccelerationMPS = 0.0f;
        entry.Timer = 0.0f;
    }
}

}  // namespace kiln
