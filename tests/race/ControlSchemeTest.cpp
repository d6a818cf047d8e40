/*
 * Checks how steering, throttle, brake and restart input becomes the state of a car's control
 * scheme. UpdateInputs polls the bindings and sets the targets, and PreTransformUpdateFixedUpdate
 * then moves the steering towards them in fixed steps, so the steering tests make both calls in
 * that order. The scheme is fed by two scripted bindings; a last test checks the binding for
 * on-screen touch buttons by itself.
 */
#include <gtest/gtest.h>

#include "core/log/Logger.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/TouchButtonsInputBinding.h"

namespace kiln {
namespace {

// About 1/120 s, so 120 steps make one second; the step counts below rest on that.
constexpr float kStep = 0.008333333f;

// Returns whatever the test has put in its fields. A value of zero counts as no input and lets the
// other binding through.
struct FakeBinding : IInputBinding {
    bool Auto = false;
    float S = 0.0f, T = 0.0f, B = 0.0f;
    bool R = false;
    bool AutoAccelerate() const override { return Auto; }
    float Steering() const override { return S; }
    float Throttle() const override { return T; }
    float Brake() const override { return B; }
    bool Restart() const override { return R; }
};

// A straight line from 0 to 1 with slope 1, so a lookup returns its input and steering time and
// angle can be compared directly.
engine::AnimationCurve Linear() {
    return engine::AnimationCurve({engine::Keyframe(0.0f, 0.0f, 1.0f, 1.0f), engine::Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
}

class ControlSchemeTest : public ::testing::Test {
protected:
    ControlSchemeTest() {
        settings = std::make_unique<ControlSchemeCommonSettings>();
        settings->SteeringTimeToAngleLookup = Linear();
        settings->SteeringInputToAngleLookup = Linear();
        scheme = engine::GameObject::Create("Car")->AddComponent<ControlScheme>();
        scheme->Settings = settings.get();
        // The order of these two calls decides the outcome: second is bound later, so its non-zero
        // values override those of first.
        scheme->AddInputBinding(&first);
        scheme->AddInputBinding(&second);
    }

    engine::Engine engine;
    std::unique_ptr<ControlSchemeCommonSettings> settings;
    ControlScheme* scheme = nullptr;
    FakeBinding first, second;
};

// Throttle is 0.5 from first and 1.0 from second, so it ends at 1.0, while second's steering of 0
// does not wipe out the -1 of first.
TEST_F(ControlSchemeTest, TheLastBindingWithAValueWinsAndRestartFromAny) {
    first.S = -1.0f;
    first.T = 0.5f;
    first.R = true;
    second.T = 1.0f;
    scheme->UpdateInputs(0.033f);
    EXPECT_EQ(scheme->TargetSteeringAngle, -1.0f);
    EXPECT_EQ(scheme->Throttle, 1.0f);
    EXPECT_EQ(scheme->Brake, 0.0f);
    EXPECT_TRUE(scheme->Restart);
}

TEST_F(ControlSchemeTest, HoldingTheBrakeOneSecondCancelsAutoAccelerateUntilReleased) {
    first.Auto = true;
    first.T = 1.0f;
    first.B = 1.0f;
    // 0.25 s frames: after four frames the brake has been held for 1 s; the
    // frame after that no longer takes the automatic throttle.
    for (int frame = 0; frame < 4; ++frame) {
        scheme->UpdateInputs(0.25f);
        EXPECT_EQ(scheme->Throttle, 1.0f) << frame;
    }
    scheme->UpdateInputs(0.25f);
    EXPECT_EQ(scheme->Throttle, 0.0f);
    first.B = 0.0f;
    scheme->UpdateInputs(0.25f);  // releasing resets the count at once
    first.B = 1.0f;
    // The held time starts from zero again after the release, so this press does not yet cancel
    // the automatic throttle.
    scheme->UpdateInputs(0.25f);
    EXPECT_EQ(scheme->Throttle, 1.0f);
}

TEST_F(ControlSchemeTest, SteeringPassesZeroAtTheReleaseRateThenBuildsAtTheFullLockRate) {
    first.S = -1.0f;
    // A delta of 0 is enough to take over the new target; the fixed steps that follow do the
    // movement.
    scheme->UpdateInputs(0.0f);
    // 300 steps are 2.5 s, more than the 2 s that full lock takes from the centre, so the value
    // has come to rest at exactly -1.
    for (int i = 0; i < 300; ++i) scheme->PreTransformUpdateFixedUpdate(kStep);
    EXPECT_EQ(scheme->SteeringTime(), -1.0f);
    first.S = 1.0f;
    scheme->UpdateInputs(0.0f);
    // Reversing: 1 s per unit (TimeToRelease) until it crosses zero.
    int steps = 0;
    while (scheme->SteeringTime() < 0.0f) {
        scheme->PreTransformUpdateFixedUpdate(kStep);
        ++steps;
    }
    // One unit at 1 s per unit is 120 steps; the one step of slack covers rounding in the
    // accumulated floats.
    EXPECT_NEAR(steps, 120, 1);
    // Then 2 s per unit (TimeToFullLock).
    const float start = scheme->SteeringTime();
    for (int i = 0; i < 60; ++i) scheme->PreTransformUpdateFixedUpdate(kStep);
    // 60 steps are 0.5 s, which at 2 s per unit gives 0.25.
    EXPECT_NEAR(scheme->SteeringTime() - start, 0.25f, 1e-4f);
    EXPECT_NEAR(scheme->SteeringAngle, scheme->SteeringTime(), 1e-5f);
}

TEST_F(ControlSchemeTest, DriftSteeringDropsToZeroInTheStepTheTargetDoes) {
    first.S = 0.5f;
    scheme->UpdateInputs(0.0f);
    for (int i = 0; i < 240; ++i) scheme->PreTransformUpdateFixedUpdate(kStep);
    EXPECT_EQ(scheme->DriftSteeringTime(), 0.5f);
    first.S = 0.0f;
    scheme->UpdateInputs(0.0f);
    scheme->PreTransformUpdateFixedUpdate(kStep);
    EXPECT_EQ(scheme->DriftSteeringTime(), 0.0f);
    // Normal steering loses only about 0.008 in this step (1/120 s at 1 s per unit), so it stands
    // near 0.492 while the drift value is already at zero.
    EXPECT_GT(scheme->SteeringTime(), 0.49f);
}

TEST_F(ControlSchemeTest, ASecondAddOfOneBindingWarnsAndKeepsOneEntry) {
    engine::LogCapture capture;
    // The fixture has bound first already, so this is the duplicate. The existing entry has to go
    // on working, which the throttle of 1.0 at the end shows.
    scheme->AddInputBinding(&first);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].Message.find("Control Scheme already bound Input Binding of type FakeBinding"),
              std::string::npos);
    first.T = 1.0f;
    second.T = 0.0f;
    scheme->UpdateInputs(0.0f);
    EXPECT_EQ(scheme->Throttle, 1.0f);
}

// Left is preferred when both steering buttons are held. Automatic acceleration is on until the
// test switches it off, so the throttle is 1.0 with no button pressed; after that it follows the
// accelerator button. Brake and throttle do not exclude each other.
TEST(TouchButtonsInputBinding, LeftWinsAndAutoAccelerateGivesFullThrottle) {
    engine::Engine engine;
    engine::GameObject* hud = engine::GameObject::Create("HUD");
    auto* binding = hud->AddComponent<TouchButtonsInputBinding>();
    auto* left = hud->AddComponent<TouchButton>();
    auto* right = hud->AddComponent<TouchButton>();
    auto* brake = hud->AddComponent<TouchButton>();
    auto* accelerator = hud->AddComponent<TouchButton>();
    binding->_steerLeftButton = left;
    binding->_steerRightButton = right;
    binding->_brakeButton = brake;
    binding->_acceleratorButton = accelerator;
    left->Pressed = right->Pressed = true;
    EXPECT_EQ(binding->Steering(), -1.0f);
    left->Pressed = false;
    EXPECT_EQ(binding->Steering(), 1.0f);
    EXPECT_EQ(binding->Throttle(), 1.0f);
    binding->_autoAccelerate = false;
    EXPECT_EQ(binding->Throttle(), 0.0f);
    accelerator->Pressed = true;
    brake->Pressed = true;
    EXPECT_EQ(binding->Throttle(), 1.0f);
    EXPECT_EQ(binding->Brake(), 1.0f);
    EXPECT_FALSE(binding->Restart());
}

}  // namespace
}  // namespace kiln
