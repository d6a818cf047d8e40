/*
 * Looks up the speed loss for a drift angle by evaluating the curves of the two neighbouring
 * angles at the same speed and blending the results; outside the authored range the nearest end
 * curve is used alone.
 */
#include "vehicles/DriftAngleSpeedLossCurve.h"

#include "engine/math/Mathf.h"

namespace kiln {

using engine::Mathf;

float DriftAngleSpeedLossCurve::CalculateSpeedLoss(float driftAngle, float normalizedSpeed) const {
    if (!IsValid()) {
        return 0.0f;
    }
    // Left and right drifts lose the same speed.
    const float angle = Mathf::Abs(driftAngle);
    const int count = static_cast<int>(_SpeedLossCurves.size());
    // The highest-index entry at or below the angle.
    int found = -1;
    for (int i = count - 1; i >= 0; --i) {
        if (_SpeedLossCurves[i].DriftAngle <= angle) {
            found = i;
            break;
        }
    }
    // At or past the last angle there is no next entry to blend with.
    if (found == count - 1) {
        return _SpeedLossCurves[found].SpeedToSpeedLossLookup.Evaluate(normalizedSpeed);
    }
    if (found < 0) {
        return _SpeedLossCurves.front().SpeedToSpeedLossLookup.Evaluate(normalizedSpeed);
    }
    // With entries at 0, 30 and 60 degrees, an angle of 45 finds the entry at 30 and blends
    // halfway to the one at 60.
    const SpeedLossCurve& low = _SpeedLossCurves[found];
    const SpeedLossCurve& high = _SpeedLossCurves[found + 1];
    // The next entry lies above the angle, so the span is positive.
    return Mathf::Lerp(low.SpeedToSpeedLossLookup.Evaluate(normalizedSpeed),
                       high.SpeedToSpeedLossLookup.Evaluate(normalizedSpeed),
                       (angle - low.DriftAngle) / (high.DriftAngle - low.DriftAngle));
}

}  // namespace kiln
