#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>
#include <vector>

#include "data/LocalisationData.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"
#include "engine/ui/Text.h"
#include "ui/ArrayTimer.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// A time span shown through the digit timer, rendered at most once a frame
// and only after a change, into buffers made when the text is enabled.
class TimeText : public engine::Text, public IUIViewComponent, public ILocalisationComponent, public engine::Reflected {
    KILN_REFLECT(TimeText)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TimeText>(*this); }

    int _maximumlength = 256;
    ArrayTimer::SeparatorStyle _separatorStyle = ArrayTimer::SeparatorStyle::Colon;
    ArrayTimer::Sign _sign = ArrayTimer::Sign::None;
    ArrayTimer::Digit _digits = ArrayTimer::Digit::All;
    ArrayTimer::DigitPresentation _daysPresentation;
    ArrayTimer::DigitPresentation _hoursPresentation;
    ArrayTimer::DigitPresentation _minutesPresentation;
    ArrayTimer::DigitPresentation _secondsPresentation;
    ArrayTimer::DigitPresentation _millisPresentation;
    bool _round = false;

    engine::TimeSpan TargetTimeSpan() const { return mTargetTimeSpan; }
    void SetTargetTimeSpan(engine::TimeSpan span);
    bool IsDirty() const { return mIsDirty; }
    void SetIsDirty(bool dirty) { mIsDirty = dirty; }
    int MaximumLength() const { return _maximumlength; }
    bool HasFlag(ArrayTimer::Digit flag) const;

    bool ComponentEnabled() const override { return enabled(); }
    void EnableComponent() override { SetEnabled(true); }
    void DisableComponent() override { SetEnabled(false); }
    bool IsLocalised() const override { return mIsLocalised; }
    void Localise(LocalisationData& localisationData) override;

protected:
    void OnEnable() override;
    // Renders when dirty; the countdown text runs its own step first.
    void Update() override;

private:
    void CopySettings();

    bool mIsDirty = false;
    engine::TimeSpan mTargetTimeSpan = engine::TimeSpan::MinValue;
    bool mIsLocalised = false;
    std::shared_ptr<ArrayTimer> mTimer;
    std::vector<char> mUtf8;  // the timer's text as UTF-8 for the label
};

// A time text counting down to a UTC moment.
class CountdownTimerText : public TimeText {
    KILN_REFLECT(CountdownTimerText)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CountdownTimerText>(*this); }

    bool _useServerTime = false;
    bool _wrapAround = false;

    engine::DateTime TargetDateTimeUTC() const { return mTargetDateTime; }
    void SetTargetDateTimeUTC(engine::DateTime moment);
    // The moment becomes now plus the span.
    void SetTargetTimeSpan(engine::TimeSpan span);
    // Target minus now; not below zero unless wrapping around.
    engine::TimeSpan TimeReminaing() const;

protected:
    void Update() override;

private:
    engine::DateTime Now() const;
    void Push();

    engine::DateTime mTargetDateTime;
    double mLastPushRealTime = -1.0;
};

}  // namespace kiln
