/*
 * Checks how the daily race button, the league button and a league ranking row turn the values
 * passed to Setup into button states, animation clips, slider values and texts. Each test builds
 * its widget by hand from bare game objects, wiring the fields before the first Setup call. The
 * same widget is then set up again with other values, so the expectations also show that a later
 * call replaces what an earlier one left.
 */
#include <gtest/gtest.h>

#include "engine/ui/Slider.h"
#include "screens/events/ModeButtonWidgets.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class ModeButtonWidgetsTest : public EventsWidgetTest {};

TEST_F(ModeButtonWidgetsTest, DailyButtonStates) {
    engine::GameObject* object = engine::GameObject::Create("DailyRaceButton");
    auto* widget = object->AddComponent<DailyRaceModeButtonWidget>();
    widget->_playablesController = Player(object, {"State_TimeSet", "State_NoTime"});
    auto* button = object->AddComponent<PlayablesButton>();
    for (const char* name : {"Default", "Prize", "Challenge", "PrizeChallenge", "Locked", "LockedPrize"}) {
        // The six names registered here are the ones the expectations below look for: four for an
        // open button and two for a locked one.
        button->_buttonStates.push_back({name, "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
    }
    widget->Button = button;
    engine::GameObject* value = engine::GameObject::Create("Value");
    widget->_challengeCurrencyValueText = value->AddComponent<LocalisedText>();

    struct Case {
        int challengeReward, rating;
        bool prize;
        const char* button;
        const char* animation;
    };
    // A reward above zero brings in Challenge and the flag brings in Prize, so 40 with true gives
    // PrizeChallenge. A rating of -1 means no time, while 0 already counts as a time set, as the
    // third row shows.
    const Case cases[] = {
        {0, -1, false, "Default", "State_NoTime"},      {40, 55, false, "Challenge", "State_TimeSet"},
        {0, 0, true, "Prize", "State_TimeSet"},         {40, -1, true, "PrizeChallenge", "State_NoTime"},
    };
    const engine::DateTime end = engine::DateTime(2026, 12, 28, 12, 0, 0);
    for (const Case& c : cases) {
        widget->Setup(end, c.challengeReward, c.rating, -1, nullptr, nullptr, "Track", 1, c.prize);
        EXPECT_EQ(button->ActiveState(), c.button);
        EXPECT_EQ(widget->_playablesController->ActiveClipName(), c.animation);
    }
    // The last case passed a reward of 40, which reaches the text as its first parameter, a float.
    EXPECT_EQ((*widget->_challengeCurrencyValueText->Parameters())[0], 40.0f);
    // Locking replaces the PrizeChallenge state left by the last case; its argument alone decides
    // between the two locked states.
    widget->SetupLocked(true);
    EXPECT_EQ(button->ActiveState(), "LockedPrize");
    widget->SetupLocked(false);
    EXPECT_EQ(button->ActiveState(), "Locked");
}

TEST_F(ModeButtonWidgetsTest, LeagueBarsAreCumulative) {
    engine::GameObject* object = engine::GameObject::Create("LeagueButton");
    auto* widget = object->AddComponent<LeagueModeButtonWidget>();
    // The slider and text are taken by reference so that the helper fills the widget's own fields.
    // Both components sit on the one bar object.
    auto makeBar = [&](const char* name, engine::Ref<engine::Slider>& slider, engine::Ref<LocalisedText>& text) {
        engine::GameObject* bar = engine::GameObject::Create(name);
        slider = bar->AddComponent<engine::Slider>();
        text = bar->AddComponent<LocalisedText>();
    };
    makeBar("Bronze", widget->_bronzeMedalSlider, widget->_bronzeMedalCountText);
    makeBar("Silver", widget->_silverMedalSider, widget->_silverMedalCountText);
    makeBar("Gold", widget->_goldMedalSider, widget->_goldMedalCountText);
    auto* button = object->AddComponent<PlayablesButton>();
    button->_buttonStates.push_back({"Challenge", "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
    widget->Button = button;

    // Each bar counts its own medals plus those of the better kinds: bronze 3 + 2 + 1 = 6, silver
    // 2 + 1 = 3, gold 1. The 12 becomes the bronze slider's maximum and the second parameter of
    // its text.
    widget->Setup({3, 2, 1}, 12, 2, 0);
    EXPECT_EQ(button->ActiveState(), "Default");
    EXPECT_EQ(widget->_bronzeMedalSlider->value(), 6.0f);
    EXPECT_EQ(widget->_bronzeMedalSlider->maxValue(), 12.0f);
    EXPECT_EQ(widget->_silverMedalSider->value(), 3.0f);
    EXPECT_EQ(widget->_goldMedalSider->value(), 1.0f);
    EXPECT_EQ((*widget->_bronzeMedalCountText->Parameters())[0], 6.0f);
    EXPECT_EQ((*widget->_bronzeMedalCountText->Parameters())[1], 12.0f);
    // Only the last argument differs from the call above, so it alone moves the button from
    // Default to Challenge.
    widget->Setup({3, 2, 1}, 12, 2, 1);
    EXPECT_EQ(button->ActiveState(), "Challenge");
}

TEST_F(ModeButtonWidgetsTest, LeagueRowWithoutNameOrTime) {
    engine::GameObject* object = engine::GameObject::Create("Row");
    auto* row = object->AddComponent<LeagueRankStackerPanel>();
    engine::GameObject* name = engine::GameObject::Create("Name");
    row->_nameText = name->AddComponent<LocalisedText>();
    engine::GameObject* time = engine::GameObject::Create("Time");
    row->_timeText = time->AddComponent<TimeText>();
    // An empty name is shown as two dashes and a negative time switches the time text off. The
    // final true marks the row as the player's own.
    row->Setup(3, -5, "CURRENCY_EC", 20, "", true);
    EXPECT_EQ(row->_nameText->LocalisedString(), "--");
    EXPECT_FALSE(row->_timeText->enabled());
    EXPECT_TRUE(row->IsPlayer());
    // Reusing the row shows that a valid time switches the text back on after the earlier call
    // disabled it.
    row->Setup(3, 61230, "CURRENCY_EC", 20, "Ada", false);
    EXPECT_EQ(row->_nameText->LocalisedString(), "Ada");
    EXPECT_TRUE(row->_timeText->enabled());
}

}  // namespace
}  // namespace kiln::test
