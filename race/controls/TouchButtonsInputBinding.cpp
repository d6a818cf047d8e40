#include "race/controls/TouchButtonsInputBinding.h"

namespace kiln {

float TouchButtonsInputBinding::Steering() const {
    if (IsPressed(_steerLeftButton)) return -1.0f;
    if (IsPressed(_steerRightButton)) return 1.0f;
    return 0.0f;
}

float TouchButtonsInputBinding::Throttle() const {
    if (_autoAccelerate) return 1.0f;
    return IsPressed(_acceleratorButton) ? 1.0f : 0.0f;
}

float TouchButtonsInputBinding::Brake() const { return IsPressed(_brakeButton) ? 1.0f : 0.0f; }

bool TouchButtonsInputBinding::Restart() const { return IsPressed(_restartButton); }

}  // namespace kiln
