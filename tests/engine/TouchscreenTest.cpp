/*
 * Drives fingers through static Touchscreen calls and checks what each frame then publishes.
 * Press, Move, Release and Cancel only take effect for readers once RunFrame has run, so every
 * group of calls is followed by a frame before the touches are read.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/loop/Engine.h"
#include "engine/ui/Input.h"
#include "engine/ui/Touchscreen.h"

namespace engine {
namespace {

// Input and touch state is reached through static calls and would leak between tests, hence a
// reset at both ends. Declared before the Engine, it is destroyed after it.
struct Scope {
    Scope() { Input::Reset(); }
    ~Scope() { Input::Reset(); }
};

TEST(Touchscreen, FingersGoThroughTheirPhasesFrameByFrameInTheOrderTheyWentDown) {
    Scope scope;
    Engine engine;
    ASSERT_TRUE(Touchscreen::Press(7, {10.0f, 20.0f}));
    EXPECT_FALSE(Touchscreen::Press(7, {0.0f, 0.0f}));  // already down
    EXPECT_EQ(Touchscreen::touchCount(), 0);            // between frames: the next frame's
    engine.RunFrame(1.0f / 30.0f);
    ASSERT_EQ(Touchscreen::touchCount(), 1);
    EXPECT_EQ(Touchscreen::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::anyKeyDown());

    // Finger 3 has the lower id but went down later, so it must come second.
    Touchscreen::Press(3, {100.0f, 100.0f});
    Touchscreen::Move(7, {15.0f, 20.0f});
    Touchscreen::Move(7, {18.0f, 24.0f});
    engine.RunFrame(1.0f / 30.0f);
    ASSERT_EQ(Touchscreen::touchCount(), 2);
    const Touch first = Touchscreen::GetTouch(0);
    EXPECT_EQ(first.fingerId, 7);
    EXPECT_EQ(first.phase, TouchPhase::Moved);
    // From (10, 20) to (18, 24) gives (8, 4); the last move alone would give (3, 4).
    EXPECT_EQ(first.deltaPosition, Vector2(8.0f, 4.0f));  // summed over the frame
    EXPECT_EQ(Touchscreen::GetTouch(1).phase, TouchPhase::Began);

    Touchscreen::Release(7);
    Touchscreen::Cancel(3);
    engine.RunFrame(1.0f / 30.0f);
    EXPECT_EQ(Touchscreen::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Touchscreen::GetTouch(0).deltaPosition, Vector2());
    EXPECT_EQ(Touchscreen::GetTouch(1).phase, TouchPhase::Canceled);
    engine.RunFrame(1.0f / 30.0f);
    EXPECT_EQ(Touchscreen::touchCount(), 0);
    EXPECT_THROW(Touchscreen::GetTouch(0), std::out_of_range);
    EXPECT_FALSE(Touchscreen::Release(7));
}

TEST(Touchscreen, ATapWithinOneFrameStillShowsDownForThatFrameAndSlotsAreBounded) {
    Scope scope;
    Engine engine;
    Touchscreen::Press(1, {5.0f, 5.0f});
    Touchscreen::Release(1);
    engine.RunFrame(1.0f / 30.0f);
    ASSERT_EQ(Touchscreen::touchCount(), 1);
    EXPECT_EQ(Touchscreen::GetTouch(0).phase, TouchPhase::Began);
    engine.RunFrame(1.0f / 30.0f);
    EXPECT_EQ(Touchscreen::GetTouch(0).phase, TouchPhase::Ended);

    for (int finger = 10; finger < 10 + Touchscreen::kMaxTouches; ++finger) {
        EXPECT_TRUE(Touchscreen::Press(finger, {0.0f, 0.0f}));
    }
    // All slots are taken. Finger 99 tests this only while kMaxTouches is at most 89; beyond that
    // the loop would already have pressed it.
    EXPECT_FALSE(Touchscreen::Press(99, {0.0f, 0.0f}));
}

}  // namespace
}  // namespace engine
