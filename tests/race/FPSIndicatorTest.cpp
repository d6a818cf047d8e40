/*
 * Tests a low frame rate icon in two forms: an indicator that is handed rates directly, and a
 * tracker that measures them over windows of engine frames. The starting minimum and the
 * thresholds come from the engine's target rate, so a test that wants a certain target sets it
 * before adding the component. The minimum then only falls until the component is enabled again.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "race/ui/FPSIndicator.h"

namespace kiln {
namespace {

using State = FPSIndicator::DisplayState;

class FPSIndicatorTest : public ::testing::Test {
protected:
    // No fixed steps: only the per-frame work matters here.
    void Frames(int count, float dt) {
        for (int i = 0; i < count; ++i) engine.RunFrame(dt, dt, 0);
    }

    engine::Engine engine;
};

TEST_F(FPSIndicatorTest, ThresholdsPickTheIconAndTheLowestRateIsKept) {
    engine.SetTargetFrameRate(30);
    FPSIndicator* indicator = engine::GameObject::Create("Pause")->AddComponent<FPSIndicator>();
    EXPECT_EQ(indicator->MinimumDisplayedFPS(), 30);
    EXPECT_EQ(indicator->FPSWarningThreshold(), 25);
    EXPECT_EQ(indicator->FPSErrorThreshold(), 20);
    const struct {
        int Fps;
        bool Visible;
        engine::Color Colour;
        int Minimum;
    } cases[] = {
        {26, false, {}, 26},
        {25, true, indicator->_fpsWarnColour, 25},
        {21, true, indicator->_fpsWarnColour, 21},
        {20, true, indicator->_fpsErrorColour, 20},
        {29, false, {}, 20},
    };
    // The rows run in order because the minimum carries over: the last one, 29, hides the icon but
    // leaves the minimum at 20. Both thresholds are inclusive, so 25 already warns and 20 is
    // already an error.
    for (const auto& c : cases) {
        indicator->SetDisplayFPS(c.Fps);
        EXPECT_EQ(indicator->_fpsImage.Visible, c.Visible) << c.Fps;
        if (c.Visible) {
            EXPECT_EQ(indicator->_fpsImage.Colour.r, c.Colour.r) << c.Fps;
            EXPECT_EQ(indicator->_fpsImage.Colour.g, c.Colour.g) << c.Fps;
        }
        EXPECT_EQ(indicator->MinimumDisplayedFPS(), c.Minimum) << c.Fps;
    }
    // Enabling again starts over.
    indicator->SetEnabled(false);
    indicator->SetEnabled(true);
    EXPECT_EQ(indicator->MinimumDisplayedFPS(), 30);
    EXPECT_FALSE(indicator->_fpsImage.Visible);
}

// A target of -1 gives no rate to start from, so the minimum begins at the largest int, above the
// thresholds, and cannot be taken for a low rate.
TEST_F(FPSIndicatorTest, ThePlatformDefaultTargetReportsNoLowRate) {
    FPSIndicator* indicator = engine::GameObject::Create("Pause")->AddComponent<FPSIndicator>();
    EXPECT_EQ(engine.targetFrameRate(), -1);
    EXPECT_EQ(indicator->MinimumDisplayedFPS(), std::numeric_limits<int>::max());
    EXPECT_LT(indicator->FPSErrorThreshold(), indicator->MinimumDisplayedFPS());
}

TEST_F(FPSIndicatorTest, TrackerShowsEachThreeSecondWindowAndCapsLongFrames) {
    engine.SetTargetFrameRate(60);
    FPSTrackerIndicator* hud = engine::GameObject::Create("HUD")->AddComponent<FPSTrackerIndicator>();
    // A window of 3 s is 180 frames at this rate; the five extra frames make sure that it has
    // closed.
    Frames(185, 1.0f / 60.0f);  // one window at 60
    EXPECT_EQ(hud->MinimumDisplayedFPS(), 60);
    EXPECT_FALSE(hud->_fpsImage.Visible);

    // Half-second frames count as 1/15 s: seven of them close no window.
    Frames(7, 0.5f);
    EXPECT_EQ(hud->MinimumDisplayedFPS(), 60);
    // Together with the seven frames before, this is 50 frames of 1/15 s, about 3.3 s, enough to
    // close a window.
    Frames(43, 0.5f);
    EXPECT_LE(hud->MinimumDisplayedFPS(), 15);
    EXPECT_GE(hud->MinimumDisplayedFPS(), 14);
    EXPECT_TRUE(hud->_fpsImage.Visible);
    EXPECT_EQ(hud->_fpsImage.Colour.g, hud->_fpsErrorColour.g);
}

TEST_F(FPSIndicatorTest, PauseAndFocusRestartTheWindow) {
    engine.SetTargetFrameRate(60);
    FPSTrackerIndicator* hud = engine::GameObject::Create("HUD")->AddComponent<FPSTrackerIndicator>();
    Frames(58, 0.05f);  // 2.9 s at 20 fps
    engine.SendApplicationPause(true);
    engine.SendApplicationPause(false);
    // Another 2.9 s at 20 fps. Had the time before the pause still counted, a window would have
    // closed here and pulled the minimum down to about 20.
    Frames(58, 0.05f);
    EXPECT_EQ(hud->MinimumDisplayedFPS(), 60);
    engine.SendApplicationFocus(false);
    // The loss of focus starts from zero again too, so it takes a full 62 frames, 3.1 s, to close
    // a window at 20 fps.
    Frames(62, 0.05f);
    EXPECT_LE(hud->MinimumDisplayedFPS(), 20);
}

}  // namespace
}  // namespace kiln
