/*
 * Switches on the car controller's two debug views in turn, gravity line and telemetry overlay,
 * and reads what they draw from a recording line sink and the immediate GUI's element list.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/debug/Debug.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/Screen.h"
#include "tests/vehicles/CarFixture.h"

namespace kiln {
namespace {

class DriverDebugViewsTest : public test::CarFixture {
protected:
    DriverDebugViewsTest() { engine::Debug::SetLineSink(&lines); }
    ~DriverDebugViewsTest() override {
        // The sink is a global pointer to this fixture's member, so it is cleared before that
        // member is destroyed.
        engine::Debug::SetLineSink(nullptr);
        engine::ImmediateGui::Reset();
    }
    engine::RecordingDebugLineSink lines;
};

TEST_F(DriverDebugViewsTest, SwitchesDrawGravityAndTheOverlay) {
    controller->PreTransformUpdateFixedUpdate();
    EXPECT_TRUE(lines.Lines.empty());  // off by default
    controller->DrawGravity = true;
    controller->PreTransformUpdateFixedUpdate();
    ASSERT_EQ(lines.Lines.size(), 1u);
    EXPECT_EQ(lines.Lines[0].LineColor, engine::Color::Blue());
    test::ExpectNear(lines.Lines[0].End - lines.Lines[0].Start, controller->Gravity() * 0.1f);

    engine::Screen::SetResolution(800, 600);
    engine::ImmediateGui::Draw();
    EXPECT_TRUE(engine::ImmediateGui::Elements().empty());
    controller->ShowTelemetry = true;
    // 36 km/h is 10 m/s; Move also refreshes the controller's cached state, which the next draw
    // can then show.
    Move(36.0f);
    engine::ImmediateGui::Draw();
    const auto& drawn = engine::ImmediateGui::Elements();
    ASSERT_GT(drawn.size(), 8u);
    EXPECT_EQ(drawn[0].text, "Speed: 36.00 kp/h");
    EXPECT_EQ(drawn[0].rect.x, 20.0f);
    EXPECT_EQ(drawn[0].rect.width, 600.0f);
    // rfind from position 0 tests the prefix only, leaving the wheel's figures free.
    EXPECT_EQ(drawn[7].text.rfind("0L   : ", 0), 0u) << drawn[7].text;
    engine::Screen::Reset();
}

}  // namespace
}  // namespace kiln
