// The race views as authored under content/UI/Race: each template makes its
// view with every part wired; the overview's set-up fills its texts,
// pictures, highlights and challenge, and the HUD's buttons drive.

#include <gtest/gtest.h>

#include "data/Challenge.h"
#include "engine/assets/AssetSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/RaceModeScreen.h"
#include "race/ui/RaceHudTemplate.h"
#include "race/ui/RaceView.h"
#include "race/modes/RaceOverview.h"
#include "race/ui/RaceHudRegistration.h"
#include "race/ui/RaceOverviewView.h"
#include "screens/events/EventsRegistration.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

// Records the difficulty it is given and offers two fixed colours. Red and blue differ so that
// swapped highlights would be noticed, and Difficulty starts at -1 so that a missing Setup call
// would be too.
struct StubDifficulty : engine::Component, IRaceOverviewDifficultyWidget {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<StubDifficulty>(*this); }
    void Setup(std::int32_t difficulty) override { Difficulty = difficulty; }
    engine::Color PrimaryColor() override { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    engine::Color SecondaryColor() override { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    std::int32_t Difficulty = -1;
};

// Records what the overview passes to its challenge widget. Each flag starts at the opposite of
// what the test expects, Icon at true and the other two at false, so the checks fail if Setup is
// never called.
struct StubChallenge : engine::Component, IRaceOverviewChallengeWidget {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<StubChallenge>(*this); }
    void Setup(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon, bool convertMi,
               bool useShortDescription) override {
        // Keeps the address and not a copy, which lets the test check that the very same challenge
        // arrived. The challenge must outlive any use of Shown.
        Shown = &challenge;
        Icon = icon != nullptr;
        ConvertMi = convertMi;
        Short = useShortDescription;
    }
    const Challenge* Shown = nullptr;
    bool Icon = true, ConvertMi = false, Short = false;
};

// Sample data for a track with no challenge set; tests change single fields on their own copy. The
// two image paths are also the names expected on the loaded sprites.
RaceOverviewData Overview() {
    RaceOverviewData data;
    data.Found = true;
    data.TrackName = "Canyon Run";
    data.RegionNameStringId = "REGION_USA";
    data.TrackImagePath = "Images/Tracks/usa_easy_01";
    data.RegionIconImagePath = "Images/Regions/usa";
    data.TierDifficulty = 2;
    return data;
}

class RaceViewsContentTest : public AssetTest {
protected:
    // The component types have to be registered before a test loads content that uses them, so
    // this is done once here for each test's fixture.
    RaceViewsContentTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterWidgetTypes();
        RegisterEventsTypes();  // the difficulty badge and the challenge widget
        RegisterRaceHudComponents();
        RegisterRaceModeTypes();
    }

    // Loads and instantiates a template, blocking until the request is done. A failure is recorded
    // with the address and null is returned, because gtest's fatal assertions cannot be used in a
    // function that returns a value. Callers must therefore check the result before using it.
    engine::GameObject* Instantiate(const std::string& address) {
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address);
        handle.WaitForCompletion();
        EXPECT_NE(handle.Result(), nullptr) << address;
        return handle.Result();
    }
};

TEST_F(RaceViewsContentTest, TheTimeTrialScreenLoadsItsAuthoredHudAndTheHudsButtonsDrive) {
    auto screen = assetSystem->LoadAssetAsync<RaceModeScreen>("UI/Race/TimeTrialRace");
    ASSERT_NE(screen.WaitForCompletion(), nullptr);
    ASSERT_NE(screen.Result()->_viewObject.Get(), nullptr);
    // The view's unique id is the same as the address it is loaded from, which is how this test
    // instantiates it below.
    EXPECT_EQ(screen.Result()->_viewObject->UniqueId(), "UI/Race/RaceView");

    engine::Input::Reset();
    engine::Screen::SetResolution(1280, 720);
    // Touches are sent through the input module on this canvas, so the HUD has to be placed under
    // it before its buttons can be hit. The fixed resolution keeps the button positions the same
    // on every run.
    engine::GameObject* canvas = engine::GameObject::Create<engine::RectTransform>("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    auto* input = canvas->AddComponent<engine::InputModule>();
    engine::GameObject* hud = Instantiate("UI/Race/RaceView");
    ASSERT_NE(hud, nullptr);
    hud->transform()->SetParent(canvas->transform(), false);
    auto* view = hud->GetComponent<RaceView>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->_hudElements.Get(), nullptr);
    const RaceHUDElements& elements = *view->_hudElements;
    // The parts have different types, so each is cast to engine::Object to fit in one list. The
    // check inside the loop is not fatal, so one run reports every missing part.
    for (const engine::Object* part :
         {static_cast<const engine::Object*>(elements.PauseButton.Get()), static_cast<const engine::Object*>(elements.SpeedText.Get()),
          static_cast<const engine::Object*>(elements.TargetPanel.Get()), static_cast<const engine::Object*>(elements.GhostMarker.Get()),
          static_cast<const engine::Object*>(elements.GhostStatusWidget.Get()),
          static_cast<const engine::Object*>(elements.OffTrackWidget.Get()),
          static_cast<const engine::Object*>(elements.CheckpointWidget.Get()),
          static_cast<const engine::Object*>(elements.MedalTargetTime.Get()),
          static_cast<const engine::Object*>(elements.CurrentTime.Get()), static_cast<const engine::Object*>(elements.TargetWidget.Get()),
          static_cast<const engine::Object*>(elements.FPSIndicator.Get()), static_cast<const engine::Object*>(elements.RestartIcon.Get()),
          static_cast<const engine::Object*>(elements.FinishIcon.Get())}) {
        EXPECT_NE(part, nullptr);
    }
    ASSERT_NE(view->TouchButtonsInput.Get(), nullptr);
    TouchButtonsInputBinding& buttons = *view->TouchButtonsInput;
    // These checks are fatal, unlike those for the HUD parts, because the touches below
    // dereference the buttons.
    for (const engine::Ref<TouchButton>* button : {&buttons._steerLeftButton, &buttons._steerRightButton, &buttons._brakeButton,
                                                   &buttons._acceleratorButton, &buttons._restartButton}) {
        ASSERT_NE(button->Get(), nullptr);
        ASSERT_NE((*button)->_touchArea.Get(), nullptr);
    }
    EXPECT_NE(buttons._steerLeftButtonContainer.Get(), nullptr);
    EXPECT_NE(buttons._acceleratorButtonContainer.Get(), nullptr);

    // Neither disable flag is set, so the buttons can respond to the touches that follow.
    buttons.SetDisabled(false, false);
    // The first argument identifies the finger. Fingers 0 and 1 are held down together, so
    // steering and braking must work at the same time, while the untouched restart button stays
    // off. Full left is -1.
    ASSERT_TRUE(input->TouchDown(0, RaceHud::CentreOf(*buttons._steerLeftButton)));
    ASSERT_TRUE(input->TouchDown(1, RaceHud::CentreOf(*buttons._brakeButton)));
    Frame();
    EXPECT_EQ(buttons.Steering(), -1.0f);
    EXPECT_EQ(buttons.Brake(), 1.0f);
    EXPECT_FALSE(buttons.Restart());
    // Each finger is lifted with the id it went down with. Steering has to return to 0 after the
    // next frame, while finger 2 now holds restart.
    input->TouchUp(0, RaceHud::CentreOf(*buttons._steerLeftButton));
    input->TouchUp(1, RaceHud::CentreOf(*buttons._brakeButton));
    ASSERT_TRUE(input->TouchDown(2, RaceHud::CentreOf(*buttons._restartButton)));
    Frame();
    EXPECT_EQ(buttons.Steering(), 0.0f);
    EXPECT_TRUE(buttons.Restart());
    engine::Input::Reset();
}

TEST_F(RaceViewsContentTest, TheAuthoredViewHasEveryPartAndShowsTheTrack) {
    engine::GameObject* object = Instantiate("UI/Race/RaceOverviewView");
    ASSERT_NE(object, nullptr);
    auto* view = object->GetComponent<RaceOverviewView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->UniqueId(), "UI/Race/RaceOverviewView");
    // Every part is looked at even if an earlier one is missing, so a badly wired template shows
    // all its gaps at once.
    for (const engine::Object* part :
         {static_cast<const engine::Object*>(view->_trackName.Get()), static_cast<const engine::Object*>(view->_regionNameText.Get()),
          static_cast<const engine::Object*>(view->_trackImage.Get()), static_cast<const engine::Object*>(view->_regionIcon.Get()),
          static_cast<const engine::Object*>(view->_mainHighlight.Get()),
          static_cast<const engine::Object*>(view->_secondaryHighlight.Get()),
          static_cast<const engine::Object*>(view->_difficultyTier.Get()),
          static_cast<const engine::Object*>(view->_challengeRewardWidget.Get())}) {
        EXPECT_NE(part, nullptr);
    }

    view->Setup(Overview(), false);
    EXPECT_EQ(view->_trackName->text(), "Canyon Run");
    // The region is checked by its string id and not by the displayed text, so the result does not
    // depend on the language.
    EXPECT_EQ(view->_regionNameText->StringId(), "REGION_USA");
    ASSERT_NE(view->_trackImage->sprite(), nullptr);
    EXPECT_EQ(view->_trackImage->sprite()->name, "Images/Tracks/usa_easy_01");
    EXPECT_EQ(view->_regionIcon->sprite()->name, "Images/Regions/usa");
    // No challenge for the track: its widget is hidden.
    EXPECT_FALSE(view->_challengeRewardWidget->gameObject()->activeSelf());

    // Without the track image (an empty path) the picture is cleared.
    RaceOverviewData noImage = Overview();
    // The same view is set up a second time, so the picture from the first set-up is still there
    // and has to be removed, not merely left unset.
    noImage.TrackImagePath.clear();
    view->Setup(noImage, false);
    EXPECT_EQ(view->_trackImage->sprite(), nullptr);
}

// The view is put together by hand with stub widgets, so the values passed on can be read back.
// Its texts, track image and region icon are left unset, which means Setup also has to cope with
// parts that are not there.
TEST_F(RaceViewsContentTest, TheHighlightsTakeTheBadgesColoursAndAChallengeIsShownShort) {
    engine::GameObject* root = engine::GameObject::Create("Overview");
    auto* view = root->AddComponent<RaceOverviewView>();
    auto* difficulty = engine::GameObject::Create("Difficulty")->AddComponent<StubDifficulty>();
    auto* challengeWidget = engine::GameObject::Create("Challenge")->AddComponent<StubChallenge>();
    view->_difficultyTier = difficulty;
    view->_challengeRewardWidget = challengeWidget;
    view->_mainHighlight = engine::GameObject::Create("Main")->AddComponent<engine::Image>();
    view->_secondaryHighlight = engine::GameObject::Create("Secondary")->AddComponent<engine::Image>();

    RaceOverviewData data = Overview();
    // The data holds only a pointer to this challenge, so it has to stay alive for as long as the
    // view and the stub may use it.
    Challenge challenge(Challenge::ChallengeState{});
    data.ShownChallenge = &challenge;
    view->Setup(data, true);
    EXPECT_EQ(difficulty->Difficulty, 2);
    // The highlights take their colours from the difficulty widget: its primary colour goes to the
    // main one and its secondary colour to the other.
    EXPECT_EQ(view->_mainHighlight->color(), difficulty->PrimaryColor());
    EXPECT_EQ(view->_secondaryHighlight->color(), difficulty->SecondaryColor());
    EXPECT_TRUE(challengeWidget->gameObject()->activeSelf());
    EXPECT_EQ(challengeWidget->Shown, &challenge);
    // The stub's Icon started as true, so false shows that Setup was called with a null sprite.
    EXPECT_FALSE(challengeWidget->Icon);
    EXPECT_TRUE(challengeWidget->ConvertMi);
    EXPECT_TRUE(challengeWidget->Short);

    // A set-up for a track without a challenge hides the widget again.
    data.ShownChallenge = nullptr;
    // The widget is still active from the set-up before, so this covers the change from shown to
    // hidden on a view that is used again.
    view->Setup(data, true);
    EXPECT_FALSE(challengeWidget->gameObject()->activeSelf());
}

}  // namespace
}  // namespace kiln::test
