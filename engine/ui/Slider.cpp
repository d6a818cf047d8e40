/*
 * Keeps a value within a range and reports its changes. Changes of value, range and whole-number
 * mode all end in Set, so clamping, rounding and notification happen in one place.
 */
#include "engine/ui/Slider.h"

#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace engine {

void Slider::SetRange(float minValue, float maxValue) {
    // Negated so that a NaN bound, which makes the comparison false, is rejected too.
    if (!(minValue <= maxValue)) {
        throw std::invalid_argument("Slider: the minimum must not exceed the maximum");
    }
    mMinValue = minValue;
    mMaxValue = maxValue;
    Set(mValue, true);
}

void Slider::SetWholeNumbers(bool whole) {
    mWholeNumbers = whole;
    Set(mValue, true);
}

void Slider::Set(float value, bool notify) {
    if (std::isnan(value)) {
        throw std::invalid_argument("Slider: the value is NaN");
    }
    float clamped = Mathf::Clamp(value, mMinValue, mMaxValue);
    if (mWholeNumbers) {
        clamped = Mathf::RoundToEven(clamped);
    }
    // Compares the clamped value: at 1 in a 0..1 range, setting 5 changes nothing and raises no
    // event.
    if (clamped == mValue) {
        return;
    }
    mValue = clamped;
    if (notify) {
        onValueChanged.Invoke(mValue);
    }
}

float Slider::normalizedValue() const {
    if (mMinValue == mMaxValue) {
        return 0.0f;
    }
    return Mathf::InverseLerp(mMinValue, mMaxValue, mValue);
}

void Slider::SetNormalizedValue(float value) { SetValue(Mathf::Lerp(mMinValue, mMaxValue, value)); }

}  // namespace engine
