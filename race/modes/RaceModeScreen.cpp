/*
 * Connects one race mode's rules to the UI framework's screen hooks. The first showing with a view
 * and a MakeMode wraps the screen's transitions and callbacks as exits, builds the mode over them
 * and keeps it for later showings. After that the hooks mostly forward to the mode, which asks for
 * other screens through those exits. Around the forwarding, the screen pauses automated syncs
 * while it is shown and holds the HUD's pause subscription from the end of the transition in until
 * it leaves.
 */
#include "race/modes/RaceModeScreen.h"

#include "core/app/KilnApplication.h"
#include "engine/fields/FieldTable.h"
#include "engine/loop/Time.h"

namespace kiln {

// The view and the exits its file may set; the mode is set in code by whoever opens it.
KILN_FIELD_TABLE(RaceModeScreen, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_pauseTransition), KILN_FIELD(_raceResultsTransition),
                 KILN_FIELD(_dialogueTransition), KILN_FIELD(_controlsTransition),
                 KILN_FIELD(_powerslideIntroTransition), KILN_FIELD(_powerslideTransition),
                 KILN_FIELD(_endRaceTransition))

RaceModeScreen::RaceModeScreen() { _backHandler = BackHandlerType::Code; }

// The pause callback captures this screen, so it must not stay subscribed on a view that outlives
// it.
RaceModeScreen::~RaceModeScreen() { Unsubscribe(); }

// The factory receives its own copy of the services, so pointing Screens at this screen's adapter
// leaves the caller's set unchanged.
RaceModeScreen::ModeFactory RaceModeScreen::Campaign() {
    return [](RaceModeServices services, ITutorialRaceScreens& screens) -> std::unique_ptr<RaceControllerBase> {
        services.Screens = &screens;
        return std::make_unique<CampaignRaceController>(std::move(services));
    };
}

RaceModeScreen::ModeFactory RaceModeScreen::Daily() {
    return [](RaceModeServices services, ITutorialRaceScreens& screens) -> std::unique_ptr<RaceControllerBase> {
        services.Screens = &screens;
        return std::make_unique<DailyRaceRaceController>(std::move(services));
    };
}

// The settings are captured by reference and read only when the factory runs. The screens go in as
// a separate constructor argument here, not through the services.
RaceModeScreen::ModeFactory RaceModeScreen::Tutorial(const FTUERaceSettings& settings) {
    return [&settings](RaceModeServices services, ITutorialRaceScreens& screens) -> std::unique_ptr<RaceControllerBase> {
        return std::make_unique<FTUERaceController>(std::move(services), screens, settings);
    };
}

// Works on a copy, so the tag never sticks to the screen's own transition settings.
void RaceModeScreen::TransitionWithTag(const UITransitionProperties& properties, std::string_view focusTag) {
    UITransitionProperties request = properties;
    request.FocusTag = std::string(focusTag);
    Transition(request);
}

void RaceModeScreen::OnBeforeTransitionIn() {
    RaceView* view = View();
    if (!mMode && view != nullptr && MakeMode) {
        RaceViewModeScreens::Exits exits;
        exits.OpenPause = [this] { Transition(_pauseTransition); };
        exits.OpenRaceResults = [this] { Transition(_raceResultsTransition); };
        exits.OpenDialogue = [this](const std::string& header, const std::vector<std::string>& ids) {
            if (SetDialogueTexts) SetDialogueTexts(header, ids);
            TransitionWithTag(_dialogueTransition, FTUERaceController::DialogueFocusTag);
        };
        exits.OpenControls = [this](bool showTutorial) {
            if (SetControlsTutorial) SetControlsTutorial(showTutorial);
            TransitionWithTag(_controlsTransition, FTUERaceController::ControlsFocusTag);
        };
        exits.OpenPowerslideIntro = [this] {
            TransitionWithTag(_powerslideIntroTransition, FTUERaceController::PowerslideIntroFocusTag);
        };
        exits.OpenPowerslide = [this] {
            TransitionWithTag(_powerslideTransition, FTUERaceController::PowerslideFocusTag);
        };
        exits.OpenEndRace = [this] { Transition(_endRaceTransition); };
        // The callback is looked up at each call, so one set after the mode was built still takes
        // effect, and an unset one is skipped.
        exits.ShowHintOverlay = [this](bool show) {
            if (ShowRestartHint) ShowRestartHint(show);
        };
        exits.ShowOverlay = [this](TutorialOverlay overlay, bool show) {
            if (ShowTutorialOverlay) ShowTutorialOverlay(overlay, show);
        };
        // The mode is handed a reference to this adapter. mScreens is declared before mMode, so on
        // destruction the mode goes first and never sees a dead adapter.
        mScreens = std::make_unique<RaceViewModeScreens>(*view, std::move(exits));
        RaceModeServices services = Services;
        // Touch buttons already supplied in Services win over the view's own.
        if (services.TouchButtons == nullptr && BindTouchButtons) services.TouchButtons = view->TouchButtonsInput.Get();
        mMode = MakeMode(std::move(services), *mScreens);
    }
    // No background sync may stall a lap.
    if (KilnApplication* application = Application()) application->PauseAutomatedSyncs = true;
    // Comes last so that a mode built just above also gets this hook on its first showing.
    if (mMode) mMode->OnBeforeTransitionIn();
}

void RaceModeScreen::OnTransitionInComplete() {
    // Drops any earlier subscription first; otherwise its token would be overwritten below and it
    // could no longer be removed.
    Unsubscribe();
    if (RaceView* view = View()) {
        mSubscribedView = view;
        // The HUD's pause button and the application losing focus.
        mPauseToken = view->OnPause.Subscribe([this] {
            // Pause events are ignored while another screen holds the focus. Otherwise they take
            // the same route as the back key.
            if (HasOrGainingFocus()) TransitionBack();
        });
    }
    if (mMode) mMode->OnTransitionInComplete();
}

// The mode decides whether the pause screen opens; its answer is not needed here. Without a mode
// the back key does nothing.
void RaceModeScreen::HandleTransitionBack() {
    if (mMode) mMode->HandleTransitionBack();
}

void RaceModeScreen::OnUpdate() {
    if (mMode) mMode->OnUpdate(engine::Time::deltaTime());
}

void RaceModeScreen::OnFocusRegained(const std::string& focusTag) {
    if (mMode) mMode->OnFocusRegained(focusTag);
}

// Undoes the set-up of both transition-in hooks, and does so before the mode's own exit hook runs.
void RaceModeScreen::OnBeforeTransitionOut() {
    Unsubscribe();
    if (KilnApplication* application = Application()) application->PauseAutomatedSyncs = false;
    if (mMode) mMode->OnBeforeTransitionOut();
}

// Clearing the reference makes a repeated call harmless, which matters because showing, leaving
// and destruction all come through here.
void RaceModeScreen::Unsubscribe() {
    if (RaceView* view = mSubscribedView.Get()) view->OnPause.Unsubscribe(mPauseToken);
    mSubscribedView = nullptr;
}

}  // namespace kiln
