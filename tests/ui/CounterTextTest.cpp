/*
 * Checks a label that counts from one number to another over time. The counter works out a value
 * each frame, rounds it to its decimals and passes it to a localised text, whose format string
 * produces what is shown. A count begins from a stored start, not from the number on screen, and
 * the snap calls skip the animation.
 */
#include <gtest/gtest.h>

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "ui/widgets/CounterText.h"

#include <set>
#include <string>

namespace kiln {
namespace {

class CounterTextTest : public ::testing::Test {
protected:
    CounterTextTest() {
        engine::GameObject* object = engine::GameObject::Create("Score");
        auto label = std::make_unique<LocalisedText>();
        // Marks the label as driven by code; its format is then set directly.
        label->ScriptedText = true;
        text = static_cast<LocalisedText*>(object->AddComponent(std::move(label)));
        text->SetLocalisedText("{0}");
        counter = object->AddComponent<CounterText>();
        counter->_text = text;
    }
    void Frame(float dt = 0.1f) { engine.RunFrame(dt, dt, 0); }

    engine::LogCapture capture;
    engine::Engine engine;
    LocalisedText* text = nullptr;
    CounterText* counter = nullptr;
};

TEST_F(CounterTextTest, RollsUpInWholeNumbersAndLandsOnTheTarget) {
    counter->CountTo(10.0f);  // from 0 over the default 2 s
    EXPECT_EQ(text->text(), "0");
    std::set<std::string> shown;
    const int before = text->setCount();
    // 2.5 s, so the 2 s count has ended and its last value has been shown.
    for (int i = 0; i < 25; ++i) {
        Frame();
        shown.insert(text->text());
    }
    EXPECT_EQ(text->text(), "10");
    EXPECT_FALSE(counter->Counting());
    for (const std::string& s : shown) {
        EXPECT_EQ(s.find('.'), std::string::npos) << s;
    }
    // Whole numbers from 0 to 10 allow 11 different texts, far fewer than the 25 frames.
    EXPECT_LE(text->setCount() - before, 11);  // a render only when the rounded value changes
}

TEST_F(CounterTextTest, ASecondCountStartsAgainFromTheStoredStart) {
    counter->CountToFrom(100.0f, 50.0f, 1.0f);
    Frame(0.5f);
    // Half of 1 s, so halfway from 50 to 100.
    EXPECT_EQ(text->text(), "75");
    counter->CountTo(200.0f, 1.0f);  // from 50, not from the 75 shown
    EXPECT_EQ(text->text(), "50");
    Frame(0.5f);
    // Halfway from 50 to 200 is 125; starting from the 75 shown would have given 137.5.
    EXPECT_EQ(text->text(), "125");
}

TEST_F(CounterTextTest, DecimalsAndSnaps) {
    counter->_decimals = 1;
    text->SetLocalisedText("{0:0.0}");
    // 2.25 is exact in binary, so this is a true tie between 2.2 and 2.3.
    counter->SnapTo(2.25f);  // ties to even
    EXPECT_FLOAT_EQ(counter->Value(), 2.2f);
    EXPECT_EQ(text->text(), "2.2");
    counter->CountTo(3.0f, 1.0f);
    // Ends the count without a frame being run.
    counter->SnapToTarget();
    EXPECT_EQ(text->text(), "3.0");
}

}  // namespace
}  // namespace kiln
