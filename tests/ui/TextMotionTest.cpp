/*
 * Runs two text widgets with fixed frame times and checks where they put their text: a marquee
 * that scrolls a label with a clone behind it, and an overflow widget that slides to the end of
 * the text and fades back to the start. At font size 20 a character is 10 units wide, so the
 * string length decides whether the text fits its 200 units. Widgets are set up on inactive
 * objects and start when these are activated.
 */
#include <gtest/gtest.h>

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/widgets/TextMotion.h"

#include <memory>
#include <string>

namespace kiln {
namespace {

class TextMotionTest : public ::testing::Test {
protected:
    static engine::GameObject* Element(engine::GameObject* parent, const char* name, engine::Vector2 size) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        if (parent != nullptr) {
            // A null parent leaves the element at the top of the scene.
            object->transform()->SetParent(parent->transform(), false);
        }
        static_cast<engine::RectTransform*>(object->transform())->SetSizeDelta(size);
        return object;
    }
    void Frame(float dt = 0.1f) { engine.RunFrame(dt, dt, 0); }

    // Declared before the engine, so it is built first and destroyed last and is there for
    // whatever the engine logs in between.
    engine::LogCapture capture;
    engine::Engine engine;
};

TEST_F(TextMotionTest, MarqueeScrollsOnlyWhenTheTextOverflowsAndItsCloneFollows) {
    engine::GameObject* box = Element(nullptr, "Box", {200.0f, 40.0f});
    box->SetActive(false);  // set up before it wakes
    engine::GameObject* label = Element(box, "Label", {200.0f, 40.0f});
    auto* text = label->AddComponent<engine::Text>();
    text->SetFontSize(20.0f);  // 10 units a character
    text->SetText("short");
    auto* marquee = box->AddComponent<TextMarquee>();
    marquee->_text = text;
    box->SetActive(true);
    // Activating the box is enough to make the clone; no frame has run yet.
    ASSERT_NE(marquee->TextClone(), nullptr);

    Frame();
    EXPECT_FLOAT_EQ(label->transform()->localPosition().x, 0.0f);  // 50 wide in 200: still

    text->SetText(std::string(30, 'x'));  // 300 wide
    Frame();
    EXPECT_EQ(marquee->TextClone()->text(), text->text());
    // Two frames have passed since the text changed, but only one of them moves the label: 50 a
    // second for 0.1 s is 5 units.
    Frame();
    EXPECT_FLOAT_EQ(label->transform()->localPosition().x, -5.0f);  // 50 a second
    // The clone trails by the text width of 300 and a gap of 20, which puts it at 315.
    EXPECT_FLOAT_EQ(marquee->TextClone()->transform()->localPosition().x, -5.0f + 300.0f + 20.0f);
}

TEST_F(TextMotionTest, MarqueeWithoutAChildTextReportsIt) {
    engine::GameObject* box = Element(nullptr, "Lonely", {200.0f, 40.0f});
    // The box is already active, so the missing text is reported while the component is being
    // added, without a frame.
    box->AddComponent<TextMarquee>();
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "TextMarquee: no text component found; \nat /Lonely."));
}

TEST_F(TextMotionTest, OverflowHoldsSlidesHoldsAndFades) {
    engine::GameObject* label = Element(nullptr, "Title", {200.0f, 40.0f});
    label->SetActive(false);
    auto* text = label->AddComponent<engine::Text>();
    text->SetFontSize(20.0f);
    text->SetText(std::string(25, 'x'));  // 250 wide: 50 too long
    auto* overflow = label->AddComponent<TextOverflow>();
    label->SetActive(true);
    auto* rect = static_cast<engine::RectTransform*>(label->transform());

    using State = TextOverflow::OverflowState;
    // Frames of 0.1 s until the state is reached (at most 100).
    auto until = [&](State state) {
        // Counting starts from wherever the previous call stopped, so the calls below depend on
        // their order. The result is 0 if the state already holds and 100 if it is never reached.
        int frames = 0;
        while (overflow->State() != state && frames < 100) {
            Frame();
            ++frames;
        }
        return frames;
    };
    EXPECT_EQ(until(State::LeftAligned), 1);
    EXPECT_NEAR(until(State::Resizing), 20, 1);  // holds the start 2 s
    EXPECT_NEAR(until(State::RightAligned), 12, 1);  // 50 units at 50 a second, then the fit is seen
    EXPECT_GT(rect->sizeDelta().x, 250.0f);
    EXPECT_NEAR(until(State::FadeOut), 20, 1);  // holds the end 2 s
    EXPECT_NEAR(until(State::FadeIn), 5, 1);    // half the fade
    EXPECT_NEAR(text->alpha(), 0.0f, 1e-5f);
    // The width jumps back while the text is fully transparent, so the jump cannot be seen.
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, 200.0f);  // back to its first size
    EXPECT_NEAR(until(State::LeftAligned), 5, 1);
    EXPECT_NEAR(text->alpha(), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace kiln
