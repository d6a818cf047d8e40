/*
 * Checks timer texts and the widgets built on them against a wall clock that the test sets by
 * hand. The fixture makes the clock read its own `now`, while Frame passes engine time; the two
 * are independent, so a test can move the date without a frame or run frames at a fixed date. Make
 * builds a text with plain digits and States supplies the named clips that the widgets choose
 * from. Most widget checks follow Setup directly, since it applies state and fill at once.
 */
#include <gtest/gtest.h>

#include "data/LocalisationData.h"
#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/time/WallClock.h"
#include "tests/support/AllocationCounter.h"
#include "ui/widgets/TimerWidgets.h"

#include <memory>
#include <string>

namespace kiln {
namespace {

using Digit = ArrayTimer::Digit;

class TimeTextTest : public ::testing::Test {
protected:
    TimeTextTest() {
        // The lambda reads `now` at each call, so assigning to `now` moves the clock.
        engine::WallClock::SetSource([this] { return now; });
    }
    // The clock source is global and refers to this fixture, so it has to be removed before the
    // fixture is gone.
    ~TimeTextTest() override { engine::WallClock::ResetSource(); }

    // A text with plain digits (no monospace tags), set up before it is enabled.
    template <typename T = TimeText>
    T* Make(Digit digits, ArrayTimer::SeparatorStyle style = ArrayTimer::SeparatorStyle::Colon) {
        // The text is built on its own and attached last, so its fields are in place before the
        // object takes it over.
        auto text = std::make_unique<T>();
        text->_digits = digits;
        text->_separatorStyle = style;
        for (ArrayTimer::DigitPresentation* p : {&text->_daysPresentation, &text->_hoursPresentation,
                                                 &text->_minutesPresentation, &text->_secondsPresentation,
                                                 &text->_millisPresentation}) {
            p->Prefix.clear();
            p->Postfix.clear();
        }
        engine::GameObject* object = engine::GameObject::Create("Clock");
        // The object now owns the text. The cast is valid because the component was created as a T
        // just above.
        return static_cast<T*>(object->AddComponent(std::move(text)));
    }
    static PlayablesController* States(engine::GameObject* object, std::initializer_list<const char*> names) {
        auto* controller = object->AddComponent<PlayablesController>();
        for (const char* name : names) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(0.1);
            controller->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        // Loaded after the list is complete, so that every named state is in it.
        controller->Load();
        return controller;
    }
    void Frame(float dt = 0.02f) { engine.RunFrame(dt, dt, 0); }

    engine::LogCapture capture;
    engine::Engine engine;
    engine::DateTime now = engine::DateTime(2026, 12, 27, 12, 0, 0, engine::DateTimeKind::Utc);
    LocalisationData localisation;
};

TEST_F(TimeTextTest, RendersOncePerChangeRoundingToTheSmallestShownUnit) {
    TimeText* text = Make(Digit::Minutes | Digit::Seconds);
    // This is one millisecond short of a minute. Cut down to whole seconds it reads 00:59;
    // rounded, it becomes 60 s and carries into the minutes as 01:00.
    text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(59999.0));
    Frame();
    EXPECT_EQ(text->text(), "00:59");
    const int sets = text->setCount();
    Frame();
    EXPECT_EQ(text->setCount(), sets);  // not dirty: not rendered again

    text->_round = true;
    // The same target is set again to have the text rendered with rounding on, since an idle frame
    // leaves it alone.
    text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(59999.0));
    Frame();
    EXPECT_EQ(text->text(), "01:00");

    // Neither an idle frame nor a render allocates.
    std::size_t idle = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 50; ++i) {
            Frame();
        }
        // Read inside the scope and checked only after both loops, so allocations made by the
        // assertions are not counted.
        idle = counter.Count();
    }
    std::size_t rendering = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 50; ++i) {
            // The target differs on each pass, from 0 to 49 s, so each frame has a new string to
            // render.
            text->SetTargetTimeSpan(engine::TimeSpan::FromSeconds(i));
            Frame();
        }
        rendering = counter.Count();
    }
    EXPECT_EQ(idle, 0u);
    EXPECT_EQ(rendering, 0u);
}

TEST_F(TimeTextTest, LocalisedWordsAndSeparators) {
    TimeText* longWords = Make(Digit::Days | Digit::Hours, ArrayTimer::SeparatorStyle::DhmsfLong);
    longWords->Localise(localisation);
    // 26 hours are 1 day and 2 hours, which covers the singular and the plural word in one text.
    // The last unit keeps its trailing space.
    longWords->SetTargetTimeSpan(engine::TimeSpan::FromSeconds(26.0 * 3600.0));
    Frame();
    EXPECT_EQ(longWords->text(), "01 day 02 hours ");
    EXPECT_TRUE(longWords->IsLocalised());

    TimeText* race = Make(Digit::Hours | Digit::Minutes | Digit::Seconds | Digit::Millis);
    race->Localise(localisation);
    // 3,723,450 ms is 1 h, 2 min, 3 s and 450 ms. The fraction is shown with two digits, as 45,
    // and follows a point even in the colon style.
    race->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(3723450.0));
    Frame();
    EXPECT_EQ(race->text(), "01:02:03.45");
}

TEST_F(TimeTextTest, FillTimerStatesFollowTheTimeLeft) {
    CountdownTimerText* countdown = Make<CountdownTimerText>(Digit::Hours | Digit::Minutes | Digit::Seconds);
    engine::GameObject* object = countdown->gameObject();
    PlayablesController* animation = States(object, {"State_Idle", "State_Caution", "State_Alert", "State_Expired"});
    auto* image = object->AddComponent<engine::Image>();
    auto* fill = object->AddComponent<FillTimerWidget>();
    fill->_playablesController = animation;
    fill->_timerText = countdown;
    fill->_proceduralImage = image;

    struct Case {
        double seconds;
        const char* state;
    };
    // The fill is the share of a day still left, so 7200 s gives 7200 / 86400, about 0.083. The
    // state depends on the time left as well, and no frame is needed for either.
    for (const Case& c : {Case{7200.0, "State_Idle"}, Case{2700.0, "State_Caution"}, Case{600.0, "State_Alert"},
                          Case{0.0, "State_Expired"}}) {
        fill->Setup(now + engine::TimeSpan::FromSeconds(c.seconds));
        EXPECT_EQ(animation->ActiveClipName(), c.state) << c.seconds;
        EXPECT_FLOAT_EQ(image->fillAmount(), static_cast<float>(c.seconds / 86400.0)) << c.seconds;
    }

    fill->Setup(now + engine::TimeSpan::FromSeconds(1900.0));
    EXPECT_EQ(animation->ActiveClipName(), "State_Caution");
    // The target stays where it was, so 1900 s becomes 1700 s, or 28 min 20 s. The change from
    // caution to alert lies between these two values.
    now = now + engine::TimeSpan::FromSeconds(200.0);  // the countdown moves on by itself
    // Neither frame is a full second long; together they make 1.2 s, which is enough for the
    // widget to be told the new time.
    Frame(0.6f);
    Frame(0.6f);  // a second of real time: the text is pushed again
    EXPECT_EQ(animation->ActiveClipName(), "State_Alert");
    EXPECT_EQ(countdown->text(), "00:28:20");
}

TEST_F(TimeTextTest, EventTimerChoosesItsStateOnceAndAnUnsetSliderIsIdle) {
    CountdownTimerText* countdown = Make<CountdownTimerText>(Digit::Minutes | Digit::Seconds);
    engine::GameObject* object = countdown->gameObject();
    PlayablesController* animation = States(object, {"State_Idle", "State_Alert", "State_Ended"});
    auto* event = object->AddComponent<EventTimerWidget>();
    event->_playablesController = animation;
    event->_eventTimerText = countdown;
    // Exactly 20 minutes still counts as alert, and one second more is idle, so the limit itself
    // belongs to the alert state.
    event->Setup(engine::TimeSpan::FromSeconds(1200.0));
    EXPECT_EQ(animation->ActiveClipName(), "State_Alert");
    // Setup takes a length of time and turns it into a fixed end point, counted from the current
    // wall clock.
    EXPECT_EQ(countdown->TargetDateTimeUTC(), now + engine::TimeSpan::FromSeconds(1200.0));
    event->Setup(engine::TimeSpan::FromSeconds(1201.0));
    EXPECT_EQ(animation->ActiveClipName(), "State_Idle");
    // An empty time span means that the event is over.
    event->Setup(engine::TimeSpan());
    EXPECT_EQ(animation->ActiveClipName(), "State_Ended");

    auto* slider = object->AddComponent<engine::Slider>();
    auto* sliderTimer = object->AddComponent<SliderFillTimerWidget>();
    sliderTimer->_slider = slider;
    sliderTimer->_timerText = countdown;
    const float before = slider->normalizedValue();
    Frame();
    EXPECT_EQ(slider->normalizedValue(), before);  // never set up: nothing
    // The slider shows the part that has passed: 250 of 1000 s are left, so it stands at 1 - 0.25
    // = 0.75. The fill widget above shows the part that is left instead.
    sliderTimer->Setup(now + engine::TimeSpan::FromSeconds(250.0), 1000);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.75f);
}

}  // namespace
}  // namespace kiln
