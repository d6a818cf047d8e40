/*
 * Drives an image, a slider and animation states from the time left. The two fill widgets hand the
 * expiry to a countdown text, draw at once, and then read the remaining time back from that text
 * in Update, redrawing when it has moved by more than a second. mLastUpdateSecondsRemaining links
 * the two paths, as each draw records the value it used. The event widget has no update step and
 * keeps the state picked in Setup.
 */
#include "ui/widgets/TimerWidgets.h"

#include <algorithm>
#include <cmath>

namespace kiln {

// ---- FillTimerWidget ----

void FillTimerWidget::Setup(engine::DateTime expireDateTime) {
    CountdownTimerText* text = _timerText.Get();
    if (text == nullptr) {
        return;
    }
    text->SetTargetDateTimeUTC(expireDateTime);
    UpdateAnimation(static_cast<float>(text->TimeReminaing().TotalSeconds()));
}

void FillTimerWidget::UpdateAnimation(float secondsRemaining) {
    if (engine::Image* image = _proceduralImage.Get(); image != nullptr) {
        // With the default maximum of 86400 s, 43200 s left fills half; a maximum of zero or less
        // gives an empty image instead of a division by zero.
        const double fill = _maximumDurationSeconds > 0.0 ? secondsRemaining / _maximumDurationSeconds : 0.0;
        image->SetFillAmount(static_cast<float>(std::clamp(fill, 0.0, 1.0)));
    }
    mLastUpdateSecondsRemaining = secondsRemaining;
    const char* state = IdleAnimationState;
    if (secondsRemaining <= 0.0f) {
        state = ExpiredAnimationState;
    } else if (secondsRemaining < _alertRemainingSeconds) {
        state = AlertAnimationState;
    } else if (secondsRemaining < _warningRemainingSeconds) {
        state = WarningAnimationState;
    }
    if (PlayablesController* controller = _playablesController.Get();
        controller != nullptr && controller->ActiveClipName() != state) {
        controller->Play(state);
    }
}

void FillTimerWidget::Update() {
    CountdownTimerText* text = _timerText.Get();
    if (_maximumDurationSeconds <= 0.0 || text == nullptr) {
        return;
    }
    const double remaining = text->TimeReminaing().TotalSeconds();
    // The absolute difference also catches a target moved to a later time.
    if (std::fabs(remaining - mLastUpdateSecondsRemaining) > UpdateSecondsInterval) {
        UpdateAnimation(static_cast<float>(remaining));
    }
}

// ---- SliderFillTimerWidget ----

void SliderFillTimerWidget::Setup(engine::DateTime expireDateTime, int maximumDurationSeconds) {
    CountdownTimerText* text = _timerText.Get();
    if (text == nullptr) {
        return;
    }
    text->SetTargetDateTimeUTC(expireDateTime);
    // Stored before the first draw, which divides by it.
    mMaximumDurationSeconds = maximumDurationSeconds;
    UpdateFill(static_cast<float>(text->TimeReminaing().TotalSeconds()));
}

void SliderFillTimerWidget::UpdateFill(float secondsRemaining) {
    if (engine::Slider* slider = _slider.Get(); slider != nullptr && mMaximumDurationSeconds > 0.0) {
        // The slider shows time passed, so 30 s left of 120 gives 0.75.
        slider->SetNormalizedValue(
            static_cast<float>(1.0 - std::clamp(secondsRemaining / mMaximumDurationSeconds, 0.0, 1.0)));
    }
    mLastUpdateSecondsRemaining = secondsRemaining;
}

void SliderFillTimerWidget::Update() {
    CountdownTimerText* text = _timerText.Get();
    if (mMaximumDurationSeconds <= 0.0 || text == nullptr) {
        return;
    }
    const double remaining = text->TimeReminaing().TotalSeconds();
    if (std::fabs(remaining - mLastUpdateSecondsRemaining) > UpdateSecondsInterval) {
        UpdateFill(static_cast<float>(remaining));
    }
}

// ---- EventTimerWidget ----

void EventTimerWidget::Setup(engine::TimeSpan dailyRaceDurationRemaining) {
    if (CountdownTimerText* text = _eventTimerText.Get(); text != nullptr) {
        text->SetTargetTimeSpan(dailyRaceDurationRemaining);
    }
    const double seconds = dailyRaceDurationRemaining.TotalSeconds();
    // The test is strict, so at the default limit exactly 1200 s left already picks the alert
    // state.
    const char* state = seconds > _warningTimePeriodSeconds ? IdleAnimationState
                        : seconds > 0.0                     ? AlertAnimationState
                                                            : EndedAnimationState;
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
        controller->Play(state);
    }
}

}  // namespace kiln
