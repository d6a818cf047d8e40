#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>

#include "engine/scene/Object.h"
#include "ui/views/UIViewComponent.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// Counts one numeric parameter of a localised text from a start value to a
// target over a duration; the text re-renders only when the rounded value
// changes.
class CounterText : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(CounterText)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CounterText>(*this); }

    engine::Ref<LocalisedText> _text;
    int _parameterIndex = 0;
    float _defaultDuration = 2.0f;
    int _decimals = 0;

    LocalisedText* TargetText() const { return _text.Get(); }
    float Value() const { return mValue; }
    // Rounded to _decimals decimals, ties to even.
    void SetValue(float value);

    void SnapTo(float targetValue);
    void SnapToTarget();
    // From the stored start value (that of the previous count, not the value
    // shown now), over the default duration unless one is given.
    void CountTo(float targetValue);
    void CountTo(float targetValue, float duration);
    void CountToFrom(float targetValue, float initialValue);
    void CountToFrom(float targetValue, float initialValue, float duration);

    bool Counting() const { return mCurrentTime < mDuration; }

protected:
    void Update() override;

private:
    float Round(float value) const;
    void Write();

    float mCurrentTime = 0.0f;
    float mDuration = 1.0f;
    float mTargetValue = 0.0f;
    float mInitialValue = 0.0f;
    float mValue = 0.0f;
};

}  // namespace kiln
