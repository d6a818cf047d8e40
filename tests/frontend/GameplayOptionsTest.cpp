/*
 * Tests the gameplay options panel and the option picker it uses for performance tiers. The panel
 * tests build view and controller in code over fixture-owned settings, open and close the panel,
 * and compare settings, sound and save count before and after. Volumes take effect while the panel
 * is open, whereas a tier choice and the new units wait until it closes. The picker tests drive
 * the widget directly and record the indices it raises.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/assets/DataAsset.h"
#include "engine/audio/SoundEngine.h"
#include "engine/device/Device.h"
#include "engine/rendering/QualitySettings.h"
#include "engine/ui/Graphic.h"
#include "frontend/options/GameplayOptions.h"
#include "tests/frontend/OptionsTestSupport.h"
#include "vehicles/PerformanceSettings.h"

namespace kiln::test {
namespace {

// Tiers named T0, T1, ... that need the given graphics tiers (the device has 2).
void MakeTiers(PerformanceSettings& settings, const std::vector<int>& graphicsTiers) {
    // The test cases refill the same settings object, so the tiers of the case before have to go
    // first.
    settings._performanceTierObjects.clear();
    for (std::size_t i = 0; i < graphicsTiers.size(); ++i) {
        PerformanceTierObject entry;
        // The name carries the index, which lets a test tell from a copied tier which entry it
        // came from.
        entry.Tier.DisplayName = "T" + std::to_string(i);
        entry.Tier.AutoDetectGraphicsTier = graphicsTiers[i];
        entry.Tier.RequiredSystemMemorySize = 1024;
        settings._performanceTierObjects.push_back(entry);
    }
}

class GameplayOptionsTest : public OptionsTest {
protected:
    GameplayOptionsTest() {
        // Device and quality settings are static, so they are reset before and after each test to
        // keep one test's tier from leaking into another.
        engine::Device::Reset();
        engine::QualitySettings::Reset();
        engine::QualitySettings::SetNames({"VeryLow", "Low", "Medium", "High", "VeryHigh"});
        localisation.AddLocalisationStrings({{"QUALITY_LEVEL_SETTING_0", "Low"},
                                             {"QUALITY_LEVEL_SETTING_1", "Medium"},
                                             {"QUALITY_LEVEL_SETTING_2", "High"}});
        // A plain screen that serves as the target of the panel's controls button.
        designer._viewObject = MakeView<UIView>("Screens/Designer");
        designer._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(designer);
    }
    ~GameplayOptionsTest() override {
        engine::Device::Reset();
        engine::QualitySettings::Reset();
    }

    // The panel's view; the ghost-options button only when asked.
    GameplayOptionsView* MakePanelView(bool withGhostOptions) {
        // The counter gives each view its own id, "Options/Gameplay1", "Options/Gameplay2" and so
        // on, since one test may make several panels.
        auto* view = MakeView<GameplayOptionsView>("Options/Gameplay" + std::to_string(++mViews));
        engine::Transform* parent = view->transform();
        auto slider = [&](const std::string& objectName, float y) {
            auto* result = Rect(objectName, parent, {600.0f, 40.0f}, {0.0f, y})->AddComponent<engine::Slider>();
            // The volume tests use values such as 30 and 80, which need this range rather than one
            // from 0 to 1.
            result->SetRange(0.0f, 100.0f);
            return result;
        };
        view->SFXVolumeSlider = slider("SFX", 600.0f);
        view->MusicVolumeSlider = slider("Music", 500.0f);
        view->_sfxVolumeValueText = Rect("SFXValue", parent, {100.0f, 40.0f}, {400.0f, 600.0f})->AddComponent<LocalisedText>();
        view->ControlsButton = AddButton("Controls", parent, {200.0f, 80.0f}, {-300.0f, -600.0f});
        view->LanguageButton = AddButton("Language", parent, {200.0f, 80.0f}, {0.0f, -600.0f});
        // Otherwise the reference stays null, which the panel has to cope with when it opens and
        // closes.
        if (withGhostOptions) view->GhostOptionsButton = AddButton("Ghosts", parent, {200.0f, 80.0f}, {300.0f, -600.0f});
        engine::Button* units = AddButton("Units", parent, {200.0f, 80.0f}, {0.0f, 300.0f});
        // The toggle sits on the button's own object and is given that button as its source of
        // clicks.
        view->UnitSystemToggle = units->gameObject()->AddComponent<AnimatedToggle>();
        view->UnitSystemToggle->_button = units;

        engine::GameObject* tiers = Rect("Tiers", parent, {600.0f, 100.0f}, {0.0f, 0.0f});
        view->TiersWidget = tiers->AddComponent<OptionsWidget>();
        view->TiersWidget->_label = Rect("Label", tiers->transform(), {300.0f, 80.0f})->AddComponent<LocalisedText>();
        // The arrows are 80 wide and centred at -250 and 250, so they span -290 to -210 and 210 to
        // 290. The label spans -150 to 150, so the three don't overlap and a click meets only one
        // of them.
        auto arrow = [&](const std::string& objectName, float x) {
            engine::GameObject* object = Rect(objectName, tiers->transform(), {80.0f, 80.0f}, {x, 0.0f});
            object->AddComponent<engine::Image>();
            return object->AddComponent<PlayablesButton>();
        };
        view->TiersWidget->_previousButton = arrow("Previous", -250.0f);
        view->TiersWidget->_nextButton = arrow("Next", 250.0f);
        return view;
    }

    // Kept by the fixture, as the screen manager holds it until the test ends.
    GameplayOptionsController* MakePanel(bool withGhostOptions = true) {
        // The vector holds pointers, so the returned address stays valid when a later panel makes
        // the vector grow.
        GameplayOptionsController* panel = panels.emplace_back(std::make_unique<GameplayOptionsController>()).get();
        panel->_viewObject = MakePanelView(withGhostOptions);
        panel->_loadOption = UIViewCache::UIViewLoadOption::Global;
        // The panel works on the fixture's own objects, which is how the tests can see its changes
        // from outside.
        panel->Services = {&deviceSettings, &localisation, &tiers};
        panel->_controlSchemeDesignerTransition.TransitionType = UITransitionType::Push;
        // The qualified name selects the member declared in UITransitionProperties, even if the
        // transition's own type declares another of that name.
        panel->_controlSchemeDesignerTransition.UITransitionProperties::ToController = &designer;
        engine::detail::EnableDataAsset(*panel);
        return panel;
    }

    // A running total for deviceSettings. Tests that loop over cases compare it with a count taken
    // earlier.
    int Saves() const { return serializer->Saves(deviceSettings); }

    PerformanceSettings tiers;
    HostScreen designer;
    std::vector<std::unique_ptr<GameplayOptionsController>> panels;

private:
    int mViews = 0;
};

// In the first case three of five tiers fit the device, so three labels are offered. The current
// tier 4 lies above them and shows as index 2; next can't go further, so nothing is applied and
// tier 4 stays. In the second case two tiers fit, next goes from 0 to 1, and closing applies index
// 1 with one save.
TEST_F(GameplayOptionsTest, ThePanelOffersOneLabelPerAvailableTierAndAppliesOnlyAChoice) {
    struct Case {
        const char* label;
        std::vector<int> graphicsTiers;
        int current;
        std::vector<std::string> ids;
        int shown;
        int chosen;  // after pressing next once
    };
    const std::vector<Case> cases = {
        {"tiers 0-2 of five, tier 4 set elsewhere", {0, 1, 2, 3, 3}, 4,
         {"QUALITY_LEVEL_SETTING_0", "QUALITY_LEVEL_SETTING_1", "QUALITY_LEVEL_SETTING_2"}, 2, 2},
        {"tiers 0 and 2: the first two are offered", {0, 3, 1}, 0,
         {"QUALITY_LEVEL_SETTING_0", "QUALITY_LEVEL_SETTING_1"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeTiers(tiers, c.graphicsTiers);
        // The tier is set before the panel opens, because the panel reads its starting index from
        // it.
        tiers.ApplyTier(c.current);
        GameplayOptionsController* panel = MakePanel();
        const int savesBefore = Saves();

        // Opening and leaving changes nothing, even when the tier lies above the offered ones.
        Open(*panel);
        EXPECT_EQ(panel->TierStringIds(), c.ids);
        EXPECT_EQ(panel->View()->TiersWidget->Index(), c.shown);
        Close(*panel);
        EXPECT_EQ(tiers.CurrentTierIndex(), c.current);
        EXPECT_EQ(Saves(), savesBefore);

        Open(*panel);
        Click(*panel->View()->TiersWidget->_nextButton);
        // The press changes only the wish held by the panel; the settings follow when it closes.
        EXPECT_EQ(panel->DesiredTierIndex(), c.chosen);
        EXPECT_EQ(tiers.CurrentTierIndex(), c.current);  // nothing applied yet
        Close(*panel);
        // A choice counts only if it differs from the index shown at opening, not from the tier in
        // force. With tier 4 in force and index 2 shown and chosen, the two differ but nothing is
        // applied.
        const bool applied = c.chosen != c.shown;
        EXPECT_EQ(tiers.CurrentTierIndex(), applied ? c.chosen : c.current);
        EXPECT_EQ(Saves(), savesBefore + (applied ? 1 : 0));
        if (applied) {
            // Applying stores both the index and a copy of the tier, yet leaves the custom flag
            // off, because the tier was picked from the offered ones.
            EXPECT_FALSE(deviceSettings.HasCustomTier);
            EXPECT_EQ(deviceSettings.DefaultPerformanceTierIndex, c.chosen);
            ASSERT_TRUE(deviceSettings.CustomPerformanceTier.has_value());
            EXPECT_EQ(deviceSettings.CustomPerformanceTier->DisplayName, "T" + std::to_string(c.chosen));
        }
    }
}

TEST_F(GameplayOptionsTest, VolumesApplyAtOnceAndAnyChangeSavesOnExit) {
    MakeTiers(tiers, {0, 1});
    tiers.ApplyTier(0);
    deviceSettings.SFXVolume = 80.0f;
    GameplayOptionsController* panel = MakePanel();
    Open(*panel);
    // Taken while the panel is open, because the slider is moved once more after closing, when the
    // panel may no longer give out a view.
    engine::Slider* sfx = panel->View()->SFXVolumeSlider.Get();
    EXPECT_EQ(sfx->value(), 80.0f);

    sfx->SetValue(30.0f);
    EXPECT_EQ(engine::SoundEngine::GetRTPCValue("SFXVolume"), 30.0f);
    EXPECT_EQ(deviceSettings.SFXVolume, 30.0f);
    sfx->SetValue(80.0f);  // and back
    Close(*panel);
    // The volume ends at 80, where it began, and is saved all the same: moving the slider marks a
    // change, and the values aren't compared on exit.
    EXPECT_EQ(Saves(), 1);

    // Detached once it has left: a change now reaches neither the sound nor the settings.
    sfx->SetValue(10.0f);
    EXPECT_EQ(deviceSettings.SFXVolume, 80.0f);
    Open(*panel);
    Close(*panel);
    // Opening fills the slider from the settings, and that must not count as a change, so the
    // total stays at one.
    EXPECT_EQ(Saves(), 1);
}

TEST_F(GameplayOptionsTest, TheUnitToggleSetsImperialAndRelocalisesOnExit) {
    MakeTiers(tiers, {0});
    tiers.ApplyTier(0);
    // The placeholder is replaced by the unit's name, which makes the text show directly which
    // units the localisation is using.
    localisation.AddLocalisationStrings({{"SPEED", "{kmh_mih}"}});
    auto* speed = Rect("Speed", nullptr, {100.0f, 40.0f})->AddComponent<LocalisedText>();
    speed->SetStringId("SPEED");
    speed->_rules = LocalisedText::LocalisationRules::Speed;
    // The text hangs under the view root and not in the panel, so its change shows that closing
    // relocalises the whole tree.
    speed->gameObject()->transform()->SetParent(viewRoot->transform(), false);
    GameplayOptionsController* panel = MakePanel();
    Open(*panel);
    localisation.LocaliseTransformHeirarchy(*viewRoot->transform(), true);
    EXPECT_EQ(speed->text(), "km/h");

    panel->View()->UnitSystemToggle->Toggle();
    // The settings take the new unit at once, while the localisation keeps the old one until the
    // panel closes.
    EXPECT_EQ(deviceSettings.Units, UnitSystem::Imperial);
    EXPECT_TRUE(deviceSettings.HasSetPreferredUnits);
    EXPECT_EQ(speed->text(), "km/h");  // applied only on exit
    Close(*panel);
    EXPECT_EQ(localisation.Units(), UnitSystem::Imperial);
    EXPECT_EQ(speed->text(), "mph");
    EXPECT_EQ(Saves(), 1);
}

TEST_F(GameplayOptionsTest, ButtonsOpenTheirExitsAndAMissingButtonIsSkipped) {
    MakeTiers(tiers, {0});
    tiers.ApplyTier(0);
    GameplayOptionsController* panel = MakePanel(false);
    // Several rounds, so that connecting and disconnecting with a null ghost button is tried
    // repeatedly and not only on a fresh view.
    for (int round = 0; round < 3; ++round) {
        Open(*panel);
        Close(*panel);
    }
    EXPECT_EQ(panel->View(), nullptr);
    Open(*panel);
    // The handler is in place while the panel is open, so the missing button didn't stop the setup
    // of the other controls.
    ASSERT_NE(panel->View()->TiersWidget->OnOptionChanged, nullptr);
    Click(*panel->View()->ControlsButton);
    // The exit is a push: the designer takes the focus while the panel loses it.
    EXPECT_TRUE(designer.HasFocus());
    EXPECT_TRUE(panel->LostFocus());
}

// ---- The option picker ----

class OptionsWidgetTest : public OptionsTest {
protected:
    OptionsWidgetTest() {
        object = Rect("Picker", nullptr, {600.0f, 100.0f});
        object->transform()->SetParent(viewRoot->transform(), false);
        widget = object->AddComponent<OptionsWidget>();
        widget->_label = Rect("Label", object->transform(), {300.0f, 80.0f})->AddComponent<LocalisedText>();
        widget->_previousButton = Rect("Previous", object->transform(), {80.0f, 80.0f})->AddComponent<PlayablesButton>();
        widget->_nextButton = Rect("Next", object->transform(), {80.0f, 80.0f})->AddComponent<PlayablesButton>();
        // Keeps every raised index in order, repeats included, so the tests can see steps that
        // reported without moving.
        widget->OnOptionChanged = [this](int index) { raised.push_back(index); };
        localisation.AddLocalisationStrings({{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}});
        // Listening starts when it is enabled, with its references set.
        object->SetActive(false);
        object->SetActive(true);
    }
    std::string Label() const { return widget->_label->text(); }

    engine::GameObject* object = nullptr;
    OptionsWidget* widget = nullptr;
    std::vector<int> raised;
};

TEST_F(OptionsWidgetTest, WithoutWrapAroundTheEndsHoldAndStillReport) {
    // Setup chooses the starting index without raising an event; the list checked below begins
    // with the first step.
    widget->Setup({"A", "B", "C"}, 0);
    localisation.LocaliseTransformHeirarchy(*object->transform(), false);
    EXPECT_EQ(Label(), "Alpha");
    // Still false after a pass, in keeping with the last lines of this test, where a second pass
    // fetches the text again.
    EXPECT_FALSE(widget->IsLocalised());
    EXPECT_FALSE(widget->_previousButton->interactable());
    EXPECT_TRUE(widget->_nextButton->interactable());

    widget->CycleBackward();
    EXPECT_EQ(widget->Index(), 0);
    widget->CycleForward();
    widget->CycleForward();
    widget->CycleForward();
    EXPECT_EQ(widget->Index(), 2);
    EXPECT_EQ(Label(), "Gamma");
    // The step back at index 0 reports 0 again, two steps forward report 1 and 2, and the third is
    // held at the end and reports 2 once more.
    EXPECT_EQ(raised, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_FALSE(widget->_nextButton->interactable());

    widget->CycleToIndex(1);  // no event
    EXPECT_EQ(Label(), "Beta");
    EXPECT_EQ(raised.size(), 4u);

    // Each pass localises it again, in the new language's texts.
    localisation.AddLocalisationStrings({{"B", "Bravo"}});
    localisation.LocaliseTransformHeirarchy(*object->transform(), false);
    EXPECT_EQ(Label(), "Bravo");
}

TEST_F(OptionsWidgetTest, WithWrapAroundTheEndsMeetAndButtonsStep) {
    // With wrapping on, a step forward from 2 leads to 0 and a step back from 0 leads to 2, for
    // the three options used here.
    widget->_allowWrapAround = true;
    widget->Setup({"A", "B", "C"}, 2);
    widget->Localise(localisation);
    widget->CycleForward();
    EXPECT_EQ(widget->Index(), 0);
    EXPECT_EQ(Label(), "Alpha");
    widget->CycleBackward();
    EXPECT_EQ(widget->Index(), 2);
    widget->_previousButton->onClick.Invoke();
    EXPECT_EQ(widget->Index(), 1);
    // Invoking the click event directly bypasses any check of the button, so the unchanged index
    // shows that the widget itself has dropped its listener.
    object->SetActive(false);  // a disabled widget stops listening
    widget->_previousButton->onClick.Invoke();
    EXPECT_EQ(widget->Index(), 1);
}

TEST_F(OptionsWidgetTest, TheLabelSwapsAtTheUpdateEventOfTheStep) {
    auto steps = std::make_shared<engine::SequenceAsset>();
    steps->SetDuration(1.0);
    steps->CreateMarkerTrack();
    // Each segment swaps the label halfway: its "Update" event comes 0.25 after the start and its
    // stop 0.5 after it. Forward takes 0 to 0.5 and back takes 0.5 to 1.0, which together fill the
    // duration of 1.0.
    auto segment = [&](const std::string& name, double start) {
        steps->markerTrack()->AddMarker<TimelineSegmentMarker>(start).Name = name;
        steps->markerTrack()->AddMarker<TimelineEventMarker>(start + 0.25).Name = "Update";
        steps->markerTrack()->AddMarker<StopCommandMarker>(start + 0.5);
    };
    segment("Transition_Forward", 0.0);
    segment("Transition_Back", 0.5);
    widget->_playablesController = object->AddComponent<PlayablesController>();
    widget->_playablesController->_playables.push_back({"Steps", engine::DirectorWrapMode::Hold, steps});
    // The constructor enabled the widget before it had a controller, and listening starts on
    // enabling, so it has to be switched off and on again.
    object->SetActive(false);  // listen to the new controller
    object->SetActive(true);

    widget->Setup({"A", "B", "C"}, 0);
    widget->Localise(localisation);
    widget->CycleForward();
    EXPECT_EQ(Label(), "Alpha");  // the old text while it slides out
    // Ten frames of 0.05 make half a second, enough to pass the "Update" event at 0.25, where
    // "Beta" replaces "Alpha".
    for (int i = 0; i < 10; ++i) engine.RunFrame(0.05f, 0.05, 0);
    EXPECT_EQ(Label(), "Beta");
}

}  // namespace
}  // namespace kiln::test
