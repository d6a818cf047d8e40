// The event widgets behind the menu landing's seams, on the landing view the
// menu builds.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/scene/GameObject.h"
#include "engine/ui/Slider.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "screens/events/Challenges.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/events/DailyRaceScreens.h"
#include "screens/events/EventsMenuScreens.h"
#include "screens/events/EventsRegistration.h"
#include "screens/events/Leaderboard.h"
#include "screens/events/MenuAdapters.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

// Checks that the event widgets take their place in the landing view and show the figures the menu
// hands over. The fixture builds the view under an inactive root; the button tests then call
// AdoptEventModeButtons, drive the view through its own setup calls and read the outcome from the
// widgets' fields. The provider test reaches the same state through MakeEventsMenuScreens.
// Adoption has to come before the casts to the adapter types, since the adapters are what it puts
// into the view.
class EventsMenuAdaptersTest : public AssetTest {
protected:
    // The types are registered before the view is built, and the root is switched off first so
    // that the view is created under an inactive parent.
    EventsMenuAdaptersTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
        RegisterUIViewComponents();
        RegisterWidgetTypes();
        RegisterPlayablesComponents();
        RegisterEventsTypes();
        templates = engine::GameObject::Create("Templates");
        templates->SetActive(false);
        view = BuildGameModeSelectView(*templates->transform(), "Menu/GameModeSelect");
    }
    // The view hangs under this root and goes with it, so the raw view pointer needs no release of
    // its own.
    ~EventsMenuAdaptersTest() override { engine::Object::DestroyImmediate(templates); }

    // A missing text, a text without parameters and an index past the end all give -1. An absent
    // figure then fails its comparison instead of crashing the test, as the expected figures are
    // positive.
    static float Parameter(const engine::Ref<LocalisedText>& text, std::size_t index) {
        return text && text->Parameters() && text->Parameters()->size() > index ? (*text->Parameters())[index] : -1.0f;
    }

    engine::GameObject* templates = nullptr;
    GameModeSelectView* view = nullptr;
};

TEST_F(EventsMenuAdaptersTest, TheLeagueButtonShowsTheMedalBarsAndKeepsTheMenusButton) {
    // Taken before adoption, so that the later comparison can show the very same button object is
    // still in use.
    engine::Button* campaign = view->CampaignButton();
    ASSERT_TRUE(AdoptEventModeButtons(*view, EventScreenSources()));
    ASSERT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    auto* adapter = dynamic_cast<MenuLeagueModeButton*>(view->CampaignWidget());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(view->CampaignButton(), campaign);

    // The medals {3, 2, 1} run bronze, silver, gold, so the bars should read 3 + 2 + 1 = 6, 2 + 1
    // = 3 and 1 against a maximum of 12. The 2 and the 30 come back as challenge count and
    // currency value.
    view->SetupCampaignButton(2, 30, {3, 2, 1}, 12);
    const LeagueModeButtonWidget& widget = *adapter->_widget;
    // Cumulative: bronze counts every medal, silver silver and gold.
    EXPECT_EQ(widget._bronzeMedalSlider->value(), 6.0f);
    EXPECT_EQ(widget._silverMedalSider->value(), 3.0f);
    EXPECT_EQ(widget._goldMedalSider->value(), 1.0f);
    EXPECT_EQ(widget._goldMedalSider->maxValue(), 12.0f);
    EXPECT_EQ(Parameter(widget._bronzeMedalCountText, 0), 6.0f);
    EXPECT_EQ(Parameter(widget._bronzeMedalCountText, 1), 12.0f);
    EXPECT_EQ(Parameter(widget._challengeCountText, 0), 2.0f);
    EXPECT_EQ(Parameter(widget._challengeCurrencyValueText, 0), 30.0f);
}

TEST_F(EventsMenuAdaptersTest, TheDailyButtonsShowTheEventAndTheirStatesWhileTheMenusButtonsStay) {
    engine::Button* daily = view->DailyRaceButton();
    ASSERT_TRUE(AdoptEventModeButtons(*view, EventScreenSources()));
    auto* dailyAdapter = dynamic_cast<MenuDailyRaceModeButton*>(view->DailyRaceWidget());
    auto* proCupAdapter = dynamic_cast<MenuDailyRaceModeButton*>(view->ProCupWidget());
    ASSERT_TRUE(dailyAdapter != nullptr && proCupAdapter != nullptr);
    EXPECT_EQ(view->DailyRaceButton(), daily);
    EXPECT_EQ(dailyAdapter->ObjectName(), "DailyRaceButton");

    DailyEventButtonSetup setup;
    setup.ChallengeReward = 25;
    setup.SkillRating = 42;
    setup.TrackName = "Harbour Loop";
    view->SetupDailyRaceButton(setup);
    const DailyRaceModeButtonWidget& widget = *dailyAdapter->_widget;
    EXPECT_FALSE(proCupAdapter->ActiveInHierarchy() && proCupAdapter->gameObject()->activeSelf());
    // The object's own flag is read because the inactive root keeps it from being active in the
    // hierarchy whatever that flag says.
    EXPECT_TRUE(dailyAdapter->gameObject()->activeSelf());
    EXPECT_EQ(widget.ButtonState(), "Challenge");
    EXPECT_EQ(Parameter(widget._challengeCurrencyValueText, 0), 25.0f);
    EXPECT_EQ(widget._trackNameText->LocalisedString(), "Harbour Loop");

    // Locking follows a full setup, so it has to replace the Challenge state already showing on
    // the same widget.
    view->LockDailyRaceButton();
    EXPECT_EQ(widget.ButtonState(), "Locked");
}

TEST_F(EventsMenuAdaptersTest, TheProviderAnswersTheEventExitsWithTheRealScreens) {
    MenuScreenContext context;
    context.Templates = templates->transform();
    // This test never calls AdoptEventModeButtons: the provider reaches the landing view through
    // context.Templates and swaps the buttons itself, which the last two checks confirm.
    const std::unique_ptr<IMenuScreens> screens = MakeEventsMenuScreens(context);
    ASSERT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    EXPECT_NE(dynamic_cast<ChallengesController*>(screens->Screen("Challenges")), nullptr);
    EXPECT_NE(dynamic_cast<DailyRaceLandingController*>(screens->Screen("DailyRace")), nullptr);
    EXPECT_NE(dynamic_cast<DailyRacePreviewRaceController*>(screens->Screen("DailyRacePreviewRace")), nullptr);
    EXPECT_NE(dynamic_cast<LeaderboardController*>(screens->Screen("Leaderboard")), nullptr);
    // A name the provider has no screen for gives null.
    EXPECT_EQ(screens->Screen("Store"), nullptr);
    // The landing view under the same templates now shows the event widgets.
    EXPECT_NE(dynamic_cast<MenuLeagueModeButton*>(view->CampaignWidget()), nullptr);
    EXPECT_NE(dynamic_cast<MenuDailyRaceModeButton*>(view->ProCupWidget()), nullptr);
}

TEST_F(EventsMenuAdaptersTest, TheCalloutPointsAtTheControlItIsGiven) {
    MenuCalloutOverlayController callout;
    ICalloutTarget& target = callout;
    target.SetControlId("DailyRaceButton");
    EXPECT_EQ(callout.ControlId, "DailyRaceButton");
}

}  // namespace
}  // namespace kiln::test
