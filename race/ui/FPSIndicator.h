#pragma once

#include <memory>

#include "engine/math/Color.h"
#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "race/ui/AverageTracker.h"

namespace kiln {

// An icon that turns to a warning or error colour when a frame rate falls to
// the warning or error threshold, and remembers the lowest rate it was shown.
class FPSIndicator : public engine::Component, public engine::Reflected {
    KILN_REFLECT(FPSIndicator)

public:
    enum class DisplayState { None = 0, Warn = 1, Error = 2 };

    // What the icon shows. The canvas draws it; until the canvas has an image
    // widget the indicator keeps the icon's state here.
    struct Image {
        bool Visible = false;
        engine::Color Colour = engine::Color::White();
    };

    int _fpsWarn = 25;
    int _fpsError = 20;
    Image _fpsImage;
    engine::Color _fpsWarnColour{1.0f, 0.92f, 0.016f, 1.0f};
    engine::Color _fpsErrorColour = engine::Color::Red();

    int FPSWarningThreshold() const { return _fpsWarn; }
    int FPSErrorThreshold() const { return _fpsError; }
    int MinimumDisplayedFPS() const { return mMinimumDisplayedFPS; }
    void SetMinimumDisplayedFPS(int fps) { mMinimumDisplayedFPS = fps; }

    // Keeps the lowest rate shown; above the warning threshold the icon is
    // hidden, above the error threshold it warns, else it shows the error.
    void SetDisplayFPS(int fps);
    void SetDisplayState(DisplayState state);

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FPSIndicator>(*this); }

protected:
    // Starts the lowest rate from the application's target frame rate and
    // hides the icon.
    void OnEnable() override;

private:
    int mMinimumDisplayedFPS = 0;
};

// The race HUD's indicator: measures the frame rate itself over windows of
// _fpsTrackDurationSeconds, counting no frame longer than _maximumDeltaTime.
class FPSTrackerIndicator : public FPSIndicator {
    KILN_REFLECT(FPSTrackerIndicator)

public:
    float _fpsTrackDurationSeconds = 3.0f;
    float _maximumDeltaTime = 1.0f / 15.0f;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<FPSTrackerIndicator>(*this);
    }

protected:
    void OnEnable() override;
    void Update() override;
    // A pause or a focus change restarts the window.
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    AverageFPSTracker mTracker;
};

}  // namespace kiln
