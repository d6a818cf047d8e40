/*
 * Checks the text and colour of a frame rate label by running single engine frames and reading its
 * text components back. In each frame the label turns the rate, the time scale and, if asked for,
 * the captured frame timings into text. The switch for the timings and the captured values are
 * static and outlive a test, so the fixture resets them when it is destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/loop/Engine.h"
#include "engine/loop/FrameTimingManager.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "race/ui/FPSLabel.h"

namespace kiln {
namespace {

class FPSLabelTest : public ::testing::Test {
protected:
    FPSLabelTest() {
        engine::GameObject* object = engine::GameObject::Create("FPS");
        fpsText = object->AddComponent<engine::Text>();
        timingText = engine::GameObject::Create("Timing")->AddComponent<engine::Text>();
        label = object->AddComponent<FPSLabel>();
        label->_fpsText = fpsText;
        label->_timingText = timingText;
    }
    ~FPSLabelTest() override {
        FPSLabel::ShowFrameTimings = false;
        engine::FrameTimingManager::Reset();
    }

    void Frame(float dt) { engine.RunFrame(dt, dt, 0); }

    engine::Engine engine;
    engine::Text* fpsText = nullptr;
    engine::Text* timingText = nullptr;
    FPSLabel* label = nullptr;
};

TEST_F(FPSLabelTest, RateIsRoundedHalvesToEvenAndColouredByTheThresholds) {
    const struct {
        float dt;
        std::string text;
        engine::Color colour;
    } cases[] = {
        {1.0f / 60.0f, "60fps", engine::Color::White()},
        {1.0f / 26.0f, "26fps", engine::Color::White()},
        {1.0f / 25.0f, "25fps", engine::Color::Yellow()},
        {1.0f / 21.0f, "21fps", engine::Color::Yellow()},
        {1.0f / 20.0f, "20fps", engine::Color::Red()},
        {1.0f / 24.5f, "24fps", engine::Color::Yellow()},  // 24.5 rounds to even
        {1.0f / 25.5f, "26fps", engine::Color::White()},   // 25.5 too
    };
    for (const auto& c : cases) {
        Frame(c.dt);
        EXPECT_EQ(fpsText->text(), c.text) << c.dt;
        // Green tells red from the other two colours and blue tells white from yellow, so these
        // two channels are enough.
        EXPECT_EQ(fpsText->color().g, c.colour.g) << c.text;
        EXPECT_EQ(fpsText->color().b, c.colour.b) << c.text;
    }
}

TEST_F(FPSLabelTest, ATimeScaleIsShownWithOneDecimalAndAStopIsRed) {
    engine::Time::SetTimeScale(0.25f);
    Frame(1.0f / 60.0f);
    // The second frame makes sure that the new scale has reached the label before the text is
    // read.
    Frame(1.0f / 60.0f);
    // The scale of 0.25 shows as 0.3, so here a half is rounded up, unlike the rate, where 24.5
    // shows as 24.
    EXPECT_EQ(fpsText->text(), "60fps (x0.3)");
    EXPECT_EQ(fpsText->color().g, engine::Color::White().g);

    engine::Time::SetTimeScale(0.0f);
    Frame(1.0f / 60.0f);
    Frame(1.0f / 60.0f);
    EXPECT_EQ(fpsText->text(), "60fps (x0.0)");
    // The rate still reads 60fps at a scale of 0, so the red comes from the stop and not from the
    // rate.
    EXPECT_EQ(fpsText->color().g, engine::Color::Red().g);
}

TEST_F(FPSLabelTest, TimingsShowOnlyWhenAskedForAndCaptured) {
    // Leftover text has to be cleared by the first frame, even though timings were never switched
    // on.
    timingText->SetText("old");
    Frame(1.0f / 30.0f);
    EXPECT_EQ(timingText->text(), "");

    FPSLabel::ShowFrameTimings = true;
    Frame(1.0f / 30.0f);
    EXPECT_EQ(timingText->text(), "");  // nothing captured on this machine

    // The two numbers fill the c and g places in this order, each with one decimal, so 12.34 reads
    // 12.3.
    engine::FrameTimingManager::ReportFrameTiming({12.34, 5.0});
    Frame(1.0f / 30.0f);
    EXPECT_EQ(timingText->text(), "c: 12.3ms, g: 5.0ms");

    FPSLabel::ShowFrameTimings = false;
    Frame(1.0f / 30.0f);
    EXPECT_EQ(timingText->text(), "");
    const int sets = timingText->setCount();
    Frame(1.0f / 30.0f);
    EXPECT_EQ(timingText->setCount(), sets);  // an empty text is not set again
}

TEST_F(FPSLabelTest, FormatsGetFixedDecimalsOnlyInsidePlaceholders) {
    EXPECT_EQ(FPSLabel::WithFixedDecimals(FPSLabel::FPSTimeScaleString), "{0}fps (x{1:F1})");
    EXPECT_EQ(FPSLabel::WithFixedDecimals(FPSLabel::TimingString), "c: {0:F1}ms, g: {1:F1}ms");
    // The doubled braces are literal text and stay as they are, N2 already names a format, and the
    // bare 2 in the last placeholder becomes F2 while its width of 4 is kept.
    EXPECT_EQ(FPSLabel::WithFixedDecimals("{{a:1}} {0:N2} {1,4:2}"), "{{a:1}} {0:N2} {1,4:F2}");
}

}  // namespace
}  // namespace kiln
