#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "race/RaceComponents.h"
#include "race/ui/FPSIndicator.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class MenuState;
class TitleData;

// The race's additions to the gameplay options view: the track name, the
// quality-change and low frame rate warnings, resume and quit.
class RacePauseView : public UIAnimatedView {
public:
    RacePauseView() = default;
    RacePauseView(const RacePauseView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RacePauseView>(*this); }

    engine::Ref<engine::Button> ResumeButton;
    engine::Ref<PlayablesButton> QuitButton;
    engine::Ref<LocalisedText> _trackNameText;
    engine::Ref<engine::GameObject> _qualityWarningPanel;
    engine::Ref<engine::GameObject> _fspWarningPanel;
    engine::Ref<FPSIndicator> _fpsIndicator;
    std::string DefaultButtonState = "Default";
    std::string LockedButtonState = "Locked";

    void SetupRace(const std::string& trackName, int displayFPS, bool isTutorialRaceType);
    void SetQualityWarning(bool value, int displayFPS);

private:
    void SetFrameRateWarning(int displayFPS);
};

// The pause screen over a running race: it pauses the race, names the track,
// warns about a low frame rate or a changed quality tier, resumes or quits
// the session. A tier applied on leaving ends the current lap.
class RacePauseController : public UIViewControllerOf<RacePauseView> {
public:
    UITransitionProperties _postSessionTransition;
    engine::Ref<kiln::RaceComponents> RaceComponents;
    // What the screen reads and saves: the player's menu state and the title
    // data (track names and medal times), set by the front end.
    MenuState* Menu = nullptr;
    const TitleData* Titles = nullptr;
    // The tier in force and the application's frame-rate target.
    int CurrentTierIndex = 0;
    int TargetFrameRate = 30;

    bool IsTutorialRaceType() const { return mIsTutorialRaceType; }
    int DesiredTierIndex() const { return mDesiredTierIndex; }

    // The controller's steps on the view shown; the hooks call them.
    void Prepare(RacePauseView* view);
    void Attach(RacePauseView* view);
    void Detach(RacePauseView* view);
    void OnTierChanged(RacePauseView* view, int tierIndex);
    void OnDidApplyTier();
    void Quit();
    // Where Quit's transition goes; by default the controller's own Transition.
    std::function<void(const UITransitionProperties&)> TakeTransition;

    RacePauseController() { SetBackHandler(BackHandlerType::Code); }

protected:
    // Resume and the back key: the back transition, so the race screen comes in again and resumes.
    void HandleTransitionBack() override { Transition(BackTransition()); }
    void OnBeforeTransitionIn() override { Prepare(View()); }
    void OnTransitionInComplete() override { Attach(View()); }
    void OnBeforeTransitionOut() override { Detach(View()); }
    void OnTransitionOutComplete() override { RaceComponents = nullptr; }

private:
    int SessionMinimumFPS() const;
    void SaveMenu();

    bool mIsTutorialRaceType = false;
    int mDesiredTierIndex = -1;
    int mQuitListener = -1;
    int mResumeListener = -1;
};

}  // namespace kiln
