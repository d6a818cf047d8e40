#pragma once

#include <memory>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Slider : public Selectable {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Slider>(*this); }

    float minValue() const { return mMinValue; }
    float maxValue() const { return mMaxValue; }
    // Throws std::invalid_argument unless min <= max; the value is re-clamped.
    void SetRange(float minValue, float maxValue);
    bool wholeNumbers() const { return mWholeNumbers; }
    void SetWholeNumbers(bool whole);

    float value() const { return mValue; }
    // Clamped into the range (and rounded, halves to even, for whole numbers);
    // onValueChanged runs when the stored value changes.
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }

    // 0..1 across the range; 0 when the range is empty.
    float normalizedValue() const;
    void SetNormalizedValue(float value);

    UIEvent<float> onValueChanged;

private:
    void Set(float value, bool notify);

    float mMinValue = 0.0f;
    float mMaxValue = 1.0f;
    bool mWholeNumbers = false;
    float mValue = 0.0f;
};

}  // namespace engine
