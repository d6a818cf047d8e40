/*
 * Keeps the simulated screen in one shared state that the getters read and the setters overwrite.
 * SetResolution replaces the safe area, so a custom one has to be set after it.
 */
#include "engine/ui/Screen.h"

#include <stdexcept>

namespace engine {

namespace {

struct ScreenState {
    int width = 1080;
    int height = 1920;
    Rect safeArea{0.0f, 0.0f, 1080.0f, 1920.0f};
    ScreenOrientation orientation = ScreenOrientation::Portrait;
};

// Built on first use, so it is ready even for a call made while other globals are still being
// initialised.
ScreenState& State() {
    static ScreenState state;
    return state;
}

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
Rect Screen::safeArea() { return State().safeArea; }
ScreenOrientation Screen::orientation() { return State().orientation; }

void Screen::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("Screen: the resolution must be positive");
    }
    // Nothing is written before the check, so a throw keeps the old values. Orientation is not
    // derived from the size: 1920 x 1080 still reads Portrait until SetOrientation changes it.
    State().width = width;
    State().height = height;
    State().safeArea = Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

void Screen::SetSafeArea(Rect area) { State().safeArea = area; }

void Screen::SetOrientation(ScreenOrientation orientation) {
    if (orientation != ScreenOrientation::AutoRotation) {
        State().orientation = orientation;
    }
}

void Screen::Reset() { State() = ScreenState{}; }

}  // namespace engine
