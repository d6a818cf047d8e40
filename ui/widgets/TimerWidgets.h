/*
 * Widgets that show how much time is left. The fill and slider widgets read it back from a
 * CountdownTimerText, which holds the target moment, so digits and picture follow one source;
 * without that text their Setup and Update do nothing. The event widget passes its span to such a
 * text but picks its state from the span itself, and changes it only when Setup is called again.
 * Empty image, slider and controller references are skipped.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>

#include "engine/scene/Object.h"
#include "engine/time/DateTime.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIViewComponent.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// A fill image and four states from the time left before a UTC moment.
class FillTimerWidget : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(FillTimerWidget)

public:
    // These strings are compared with the controller's active clip name and passed to Play, so
    // they have to match its clips; note that the warning clip is called Caution.
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* WarningAnimationState = "State_Caution";
    static constexpr const char* AlertAnimationState = "State_Alert";
    static constexpr const char* ExpiredAnimationState = "State_Expired";
    static constexpr double UpdateSecondsInterval = 1.0;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FillTimerWidget>(*this); }

    double _maximumDurationSeconds = 86400.0;
    double _warningRemainingSeconds = 3600.0;
    // Keep this below the warning limit: the alert test comes first, so an equal or larger value
    // would leave no room for the warning state.
    double _alertRemainingSeconds = 1800.0;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<CountdownTimerText> _timerText;
    engine::Ref<engine::Image> _proceduralImage;

    void Setup(engine::DateTime expireDateTime);
    void UpdateAnimation(float secondsRemaining);

protected:
    void Update() override;

private:
    // Starts at zero, so given a text and a positive maximum, the first Update redraws if more
    // than a second remains, even without Setup.
    double mLastUpdateSecondsRemaining = 0.0;
};

// A slider that fills as the time before a UTC moment passes.
class SliderFillTimerWidget : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(SliderFillTimerWidget)

public:
    static constexpr double UpdateSecondsInterval = 1.0;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SliderFillTimerWidget>(*this);
    }

    engine::Ref<engine::Slider> _slider;
    engine::Ref<CountdownTimerText> _timerText;

    void Setup(engine::DateTime expireDateTime, int maximumDurationSeconds);
    void UpdateFill(float secondsRemaining);

protected:
    void Update() override;

private:
    double mLastUpdateSecondsRemaining = 0.0;
    // Zero until Setup, and Update does nothing while it is zero.
    double mMaximumDurationSeconds = 0.0;
};

// Three states of a daily race's time left, chosen once at set-up.
class EventTimerWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(EventTimerWidget)

public:
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* AlertAnimationState = "State_Alert";
    static constexpr const char* EndedAnimationState = "State_Ended";

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<EventTimerWidget>(*this); }

    float _warningTimePeriodSeconds = 1200.0f;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<CountdownTimerText> _eventTimerText;

    void Setup(engine::TimeSpan dailyRaceDurationRemaining);
};

}  // namespace kiln
