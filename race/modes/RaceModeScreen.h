#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "race/modes/FTUERaceController.h"
#include "race/modes/RaceModeControllers.h"
#include "race/modes/RaceViewModeScreens.h"
#include "race/ui/RaceView.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"

namespace kiln {

// A race-mode screen of the UI framework over the race HUD: it runs one
// race mode's rules (campaign, daily or tutorial, made by MakeMode when the
// screen first comes in) through its own hooks, turns the back key and the
// HUD's pause into the pause screen and leaves through its editor-set exits.
// The tutorial's dialogue and lesson exits return with the mode's focus tags.
class RaceModeScreen : public UIViewControllerOf<RaceView> {
    KILN_REFLECT(RaceModeScreen)

public:
    using ModeFactory = std::function<std::unique_ptr<RaceControllerBase>(RaceModeServices, ITutorialRaceScreens&)>;

    UITransitionProperties _pauseTransition;
    UITransitionProperties _raceResultsTransition;
    UITransitionProperties _dialogueTransition;
    UITransitionProperties _controlsTransition;
    UITransitionProperties _powerslideIntroTransition;
    UITransitionProperties _powerslideTransition;
    UITransitionProperties _endRaceTransition;

    // Set by whoever opens the screen (the load-race screen).
    RaceModeServices Services;
    ModeFactory MakeMode;
    // False when another input drives the car (a scripted driver): the HUD's
    // buttons, which accelerate on their own, are then not bound to it.
    bool BindTouchButtons = true;
    // The subtitles dialogue takes its texts before it opens; the control
    // scheme designer whether to show its tutorial; the hint overlays show or hide.
    std::function<void(const std::string&, const std::vector<std::string>&)> SetDialogueTexts;
    std::function<void(bool)> SetControlsTutorial;
    std::function<void(bool)> ShowRestartHint;
    std::function<void(TutorialOverlay, bool)> ShowTutorialOverlay;

    RaceModeScreen();
    ~RaceModeScreen() override;

    RaceControllerBase* Mode() const { return mMode.get(); }

    static ModeFactory Campaign();
    static ModeFactory Daily();
    // The settings must outlive the screen.
    static ModeFactory Tutorial(const FTUERaceSettings& settings);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void HandleTransitionBack() override;
    void OnUpdate() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;

private:
    void TransitionWithTag(const UITransitionProperties& properties, std::string_view focusTag);
    void Unsubscribe();

    std::unique_ptr<RaceViewModeScreens> mScreens;
    std::unique_ptr<RaceControllerBase> mMode;
    engine::Ref<RaceView> mSubscribedView;
    std::uint64_t mPauseToken = 0;
};

}  // namespace kiln
