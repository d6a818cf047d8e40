/*
 * Turns a frame rate into a hidden, warning or error icon and keeps the lowest rate shown. The
 * tracker supplies that rate itself: Update adds frame times to a window, and once the window
 * outlasts its duration the average goes to SetDisplayFPS and a new window starts.
 */
#include "race/ui/FPSIndicator.h"

#include <limits>

#include "engine/loop/Application.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"

namespace kiln {

void FPSIndicator::OnEnable() {
    // A target of -1 stands for the platform's default rate; starting the
    // lowest rate from it would report a frame rate that never happened.
    const int target = engine::Application::targetFrameRate();
    // The largest int lets the first displayed rate become the minimum, whatever it is.
    mMinimumDisplayedFPS = target > 0 ? target : std::numeric_limits<int>::max();
    _fpsImage.Visible = false;
}

void FPSIndicator::SetDisplayFPS(int fps) {
    mMinimumDisplayedFPS = engine::Mathf::Min(fps, mMinimumDisplayedFPS);
    // With the defaults of 25 and 20, a rate of 26 hides the icon, 25 warns and 20 shows the
    // error.
    if (fps > _fpsWarn) {
        SetDisplayState(DisplayState::None);
    } else if (fps > _fpsError) {
        SetDisplayState(DisplayState::Warn);
    } else {
        SetDisplayState(DisplayState::Error);
    }
}

void FPSIndicator::SetDisplayState(DisplayState state) {
    switch (state) {
        case DisplayState::None:
            _fpsImage.Visible = false;
            break;
        case DisplayState::Warn:
            _fpsImage.Visible = true;
            _fpsImage.Colour = _fpsWarnColour;
            break;
        case DisplayState::Error:
            _fpsImage.Visible = true;
            _fpsImage.Colour = _fpsErrorColour;
            break;
    }
}

void FPSTrackerIndicator::OnEnable() {
    mTracker.Reset();
    FPSIndicator::OnEnable();
}

void FPSTrackerIndicator::Update() {
    // Unscaled time keeps slow motion out of the measurement. With the default cap, a half-second
    // stall is recorded as about 0.067 s.
    mTracker.Record(engine::Mathf::Min(engine::Time::unscaledDeltaTime(), _maximumDeltaTime));
    if (mTracker.TotalTime > _fpsTrackDurationSeconds) {
        SetDisplayFPS(mTracker.AverageFPS());
        mTracker.Reset();
    }
}

void FPSTrackerIndicator::OnApplicationPause(bool) { mTracker.Reset(); }

void FPSTrackerIndicator::OnApplicationFocus(bool) { mTracker.Reset(); }

}  // namespace kiln
