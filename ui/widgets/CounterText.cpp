/*
 * Moves a displayed number from a start to a target over time and hands the rounded result to a
 * localised text. Starting a count stores both ends and the duration and clears the elapsed time;
 * the per-frame update then interpolates until the time runs out and snaps to the target. That
 * snap also makes the target the next start.
 */
#include "ui/widgets/CounterText.h"

#include <algorithm>
#include <cmath>

#include "engine/loop/Time.h"

namespace kiln {

float CounterText::Round(float value) const {
    // Decimal rounding of the value to _decimals places, halves to even.
    const int decimals = std::clamp(_decimals, 0, 15);
    // With one decimal, 0.25 scales to 2.5, rounds to 2 and comes back as 0.2.
    const double scale = std::pow(10.0, decimals);
    return static_cast<float>(std::nearbyint(static_cast<double>(value) * scale) / scale);
}

void CounterText::SetValue(float value) { mValue = Round(value); }

void CounterText::Write() {
    if (LocalisedText* text = _text.Get(); text != nullptr) {
        text->SetParameter(mValue, _parameterIndex);
    }
}

// Start and target become equal, so a count still running holds this value.
void CounterText::SnapTo(float targetValue) {
    const float rounded = Round(targetValue);
    mTargetValue = rounded;
    mInitialValue = rounded;
    mValue = rounded;
    Write();
}

void CounterText::SnapToTarget() {
    mInitialValue = mTargetValue;
    SetValue(mTargetValue);
    Write();
}

void CounterText::CountTo(float targetValue) { CountToFrom(targetValue, mInitialValue, _defaultDuration); }

void CounterText::CountTo(float targetValue, float duration) { CountToFrom(targetValue, mInitialValue, duration); }

void CounterText::CountToFrom(float targetValue, float initialValue) {
    CountToFrom(targetValue, initialValue, _defaultDuration);
}

void CounterText::CountToFrom(float targetValue, float initialValue, float duration) {
    mTargetValue = targetValue;
    mInitialValue = initialValue;
    mCurrentTime = 0.0f;
    mDuration = duration;
    SetValue(initialValue);
    Write();
}

void CounterText::Update() {
    if (mCurrentTime >= mDuration) {
        return;
    }
    mCurrentTime += engine::Time::deltaTime();
    if (mDuration > mCurrentTime) {
        const float t = std::clamp(mCurrentTime / mDuration, 0.0f, 1.0f);
        // A quarter of the way from 10 to 20 gives 12.5, kept as 12 with no decimals.
        SetValue(mInitialValue + (mTargetValue - mInitialValue) * t);
        Write();
    } else {
        SnapToTarget();
    }
}

}  // namespace kiln
