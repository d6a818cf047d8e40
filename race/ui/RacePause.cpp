/*
 * Runs the pause screen: RacePauseView shows the track name, warnings and buttons, while
 * RacePauseController pauses the race, reacts to tier changes and ends the race on quit. Prepare
 * must come first, because Quit and OnDidApplyTier rely on the RaceComponents it finds, and Quit
 * on its tutorial flag. Both mark the session's lap incomplete and save before they finish the
 * race. The view's copy constructor names its members one by one, so a new member must be added
 * there to be copied.
 */
#include "race/ui/RacePause.h"

#include "data/MenuState.h"
#include "data/TitleData.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"

namespace kiln {

// ---- RacePauseView ----

RacePauseView::RacePauseView(const RacePauseView& other)
    : UIAnimatedView(other),
      ResumeButton(other.ResumeButton),
      QuitButton(other.QuitButton),
      _trackNameText(other._trackNameText),
      _qualityWarningPanel(other._qualityWarningPanel),
      _fspWarningPanel(other._fspWarningPanel),
      _fpsIndicator(other._fpsIndicator),
      DefaultButtonState(other.DefaultButtonState),
      LockedButtonState(other.LockedButtonState) {}

void RacePauseView::SetFrameRateWarning(int displayFPS) {
    // Without an indicator the limit is 20. The limit itself counts as too low: 20 shows the
    // panel, 21 hides it.
    const int errorThreshold = _fpsIndicator ? _fpsIndicator->FPSErrorThreshold() : 20;
    if (_fspWarningPanel) _fspWarningPanel->SetActive(errorThreshold >= displayFPS);
    if (_fpsIndicator) _fpsIndicator->SetDisplayFPS(displayFPS);
}

void RacePauseView::SetupRace(const std::string& trackName, int displayFPS, bool isTutorialRaceType) {
    if (_qualityWarningPanel) _qualityWarningPanel->SetActive(false);
    SetFrameRateWarning(displayFPS);
    if (QuitButton) QuitButton->SetActiveState(isTutorialRaceType ? LockedButtonState : DefaultButtonState);
    if (_trackNameText) _trackNameText->SetLocalisedText(trackName);
}

void RacePauseView::SetQualityWarning(bool value, int displayFPS) {
    if (_qualityWarningPanel) _qualityWarningPanel->SetActive(value);
    SetFrameRateWarning(displayFPS);
}

// ---- RacePauseController ----

int RacePauseController::SessionMinimumFPS() const {
    return Menu != nullptr && Menu->ActiveRaceSession ? Menu->ActiveRaceSession->MinimumDisplayedFPS : 0;
}

void RacePauseController::SaveMenu() {
    if (Menu != nullptr) Menu->Serialize();
}

// Still sets the view up when no race, config or title data is found, with an empty track name and
// an unlocked quit button. The flag is cleared first so that an earlier tutorial race does not
// carry over.
void RacePauseController::Prepare(RacePauseView* view) {
    RaceComponents = engine::Object::FindObjectOfType<kiln::RaceComponents>();
    mDesiredTierIndex = CurrentTierIndex;
    std::string trackName;
    mIsTutorialRaceType = false;
    if (RaceComponents) {
        RaceComponents->PauseRace();
        if (const RaceConfig* config = RaceComponents->RaceConfig()) {
            if (Titles != nullptr) {
                if (const TitleData::Track* track = Titles->FindTrack(config->TrackId)) trackName = track->FullName();
            }
            mIsTutorialRaceType = config->RaceType == RaceType::Tutorial;
        }
    }
    if (view != nullptr) view->SetupRace(trackName, SessionMinimumFPS(), mIsTutorialRaceType);
}

void RacePauseController::Attach(RacePauseView* view) {
    if (view == nullptr) return;
    // The listeners capture this, so Detach must run with the same view before the controller goes
    // away. A second Attach without it would overwrite the stored ids, and the first pair could no
    // longer be removed.
    if (view->QuitButton) mQuitListener = view->QuitButton->onClick.AddListener([this] { Quit(); });
    if (view->ResumeButton) mResumeListener = view->ResumeButton->onClick.AddListener([this] { HandleTransitionBack(); });
}

void RacePauseController::Detach(RacePauseView* view) {
    if (view != nullptr && view->QuitButton && mQuitListener >= 0) view->QuitButton->onClick.RemoveListener(mQuitListener);
    if (view != nullptr && view->ResumeButton && mResumeListener >= 0) {
        view->ResumeButton->onClick.RemoveListener(mResumeListener);
    }
    mQuitListener = mResumeListener = -1;
}

// With a current tier of 2, a target of 60 and a session minimum of 18, tier 1 is judged at 60,
// tiers 2 and 3 at 18. The quality warning shows for 1 and 3 and goes away on a return to 2.
void RacePauseController::OnTierChanged(RacePauseView* view, int tierIndex) {
    mDesiredTierIndex = tierIndex;
    // A lower tier is judged against the target rate the player would get.
    const int fps = tierIndex < CurrentTierIndex ? TargetFrameRate : SessionMinimumFPS();
    if (view != nullptr) view->SetQualityWarning(tierIndex != CurrentTierIndex, fps);
}

void RacePauseController::OnDidApplyTier() {
    if (Menu != nullptr && Menu->ActiveRaceSession) Menu->ActiveRaceSession->SetIncompleteLap();
    SaveMenu();
    if (RaceComponents) RaceComponents->FinishRace();
}

void RacePauseController::Quit() {
    // The view puts the button in its locked state for a tutorial race; this check refuses the
    // quit itself.
    if (mIsTutorialRaceType) return;
    if (Menu != nullptr && Menu->ActiveRaceSession) Menu->ActiveRaceSession->SetIncompleteLap();
    const TitleData::Track* track = nullptr;
    if (RaceComponents && Titles != nullptr && RaceComponents->RaceConfig() != nullptr) {
        track = Titles->FindTrack(RaceComponents->RaceConfig()->TrackId);
    }
    // A track found here means that RaceComponents is set too, so it is used below without another
    // check. Progress goes in before SaveMenu so that the save includes it.
    if (track != nullptr && Menu != nullptr) {
        float distance = 0.0f, drift = 0.0f;
        if (Player* player = RaceComponents->LocalPlayer(); player != nullptr && player->Behaviour() != nullptr) {
            // The cast through an integer drops the fraction: 123.9 counts as 123.
            distance = static_cast<float>(static_cast<std::int32_t>(player->Behaviour()->DistanceTravelled));
            drift = static_cast<float>(static_cast<std::int32_t>(player->Behaviour()->DriftDistanceTravelled));
        }
        Menu->UpdateChallengeProgressForLap(distance, drift, -1, &track->MedalTimes());
    }
    SaveMenu();
    if (RaceComponents) RaceComponents->FinishRace();
    // A TakeTransition callback, when set, replaces the controller's own Transition.
    if (TakeTransition) {
        TakeTransition(_postSessionTransition);
    } else {
        Transition(_postSessionTransition);
    }
}

}  // namespace kiln
