#pragma once

#include "engine/math/Rect.h"

namespace engine {

enum class ScreenOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    // A setting that asks the device to follow its sensor; never reported
    // as the current orientation.
    AutoRotation = 5,
};

// The device screen in pixels. Headless runs have no display, so the runner
// and tests set every value.
class Screen {
public:
    static int width();
    static int height();
    // The part of the screen not covered by notches and rounded corners.
    static Rect safeArea();
    static ScreenOrientation orientation();

    // Also resets the safe area to the whole screen.
    static void SetResolution(int width, int height);
    static void SetSafeArea(Rect area);
    // AutoRotation is a request, not an orientation: it leaves the current
    // one as it is.
    static void SetOrientation(ScreenOrientation orientation);
    // Back to 1080 x 1920 portrait with a full safe area.
    static void Reset();
};

}  // namespace engine
