/*
 * Turns the race controller's screen requests into calls on the race view, its HUD elements and
 * touch buttons, or into the exit callbacks handed over by the host. The view and HUD are looked
 * up afresh for each request, and a request whose view, element or callback is absent does nothing
 * there. The hint and overlay flags live here: showing sets them, and hiding reaches the host only
 * if they were set.
 */
#include "race/modes/RaceViewModeScreens.h"

#include "engine/time/TimeSpan.h"
#include "race/controls/TouchButtonsInputBinding.h"
#include "race/ui/GhostStatusWidget.h"
#include "race/ui/RaceView.h"

namespace kiln {

namespace {

void SetTime(RaceView* view, std::int32_t milliseconds) {
    RaceHUDElements* hud = view != nullptr ? view->_hudElements.Get() : nullptr;
    if (hud != nullptr && hud->MedalTargetTime) {
        hud->MedalTargetTime->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(static_cast<double>(milliseconds)));
    }
}

}  // namespace

void RaceViewModeScreens::SetupRaceView(CameraManager* cameras, RaceManager* raceManager,
                                        std::int32_t replayTargetCount, bool convertToMi, bool allowRestart) {
    if (RaceView* view = View()) view->Setup(cameras, raceManager, replayTargetCount, convertToMi, allowRestart);
}

void RaceViewModeScreens::ShowRaceView(bool doCountdown) {
    if (RaceView* view = View()) view->Show(doCountdown);
}

// Only the time reaches the HUD; the display's kind, medal, rating and rank are dropped.
void RaceViewModeScreens::ShowTarget(const CampaignRaceTarget::Display& display) { SetTime(View(), display.Time); }

void RaceViewModeScreens::ShowTargetPanel(bool visible) {
    RaceView* view = View();
    RaceHUDElements* hud = view != nullptr ? view->_hudElements.Get() : nullptr;
    if (hud != nullptr && hud->TargetPanel) hud->TargetPanel->SetActive(visible);
}

void RaceViewModeScreens::ShowReplayTarget(const ReplayTargetInfo& target) {
    RaceView* view = View();
    if (view == nullptr) return;
    // Marker 0 may be set up only if the view has at least one replay target. A target that is not
    // shown still passes its name and time, but with a null car.
    if (view->ReplayTargetInfoCount() > 0) {
        view->SetupGhostMarker(0, target.Shown ? target.GhostCar : nullptr, target.Name,
                               static_cast<std::int32_t>(target.Medal), target.Time, target.SkillRating, target.Rank,
                               target.ShowNamePlates, target.WorldRecord);
    }
    RaceHUDElements* hud = view->_hudElements.Get();
    GhostStatusWidget* status =
        hud != nullptr && hud->GhostStatusWidget ? hud->GhostStatusWidget->GetComponent<GhostStatusWidget>() : nullptr;
    // A disabled target stops here, after its marker was updated. A non-null status also proves
    // that hud is non-null, which the next line depends on.
    if (status == nullptr || target.Disabled) return;
    hud->GhostStatusWidget->SetActive(true);
    // Without a shown ghost the widget gets an empty name and -1 for both rating and rank.
    if (!target.Shown) {
        status->SetupPersonalBestGhost("", -1, -1, target.IsPersonalBestFallback);
    } else if (target.IsPersonalBest) {
        status->SetupPersonalBestGhost(target.Name, target.SkillRating, target.Rank, target.IsPersonalBestFallback);
    } else {
        status->SetupTrackGhost(target.Name, target.Medal, target.SkillRating, target.Rank, target.WorldRecord);
    }
}

std::optional<std::int32_t> RaceViewModeScreens::MinimumDisplayedFPS() const {
    RaceView* view = View();
    RaceHUDElements* hud = view != nullptr ? view->_hudElements.Get() : nullptr;
    // An empty result means there is no indicator to read, which a caller can tell apart from a
    // measured 0.
    if (hud == nullptr || !hud->FPSIndicator) return std::nullopt;
    return hud->FPSIndicator->MinimumDisplayedFPS();
}

void RaceViewModeScreens::ShowHintOverlay() {
    // The flag is set even without a callback, so HintOverlayShown reports the request. Repeated
    // shows all reach the host; only hides are filtered.
    mHintShown = true;
    if (mExits.ShowHintOverlay) mExits.ShowHintOverlay(true);
}

void RaceViewModeScreens::HideHintOverlay() {
    if (!mHintShown) return;
    mHintShown = false;
    if (mExits.ShowHintOverlay) mExits.ShowHintOverlay(false);
}

void RaceViewModeScreens::SetRestartAttention(bool on) {
    RaceView* view = View();
    TouchButtonsInputBinding* buttons = view != nullptr ? view->TouchButtonsInput.Get() : nullptr;
    if (buttons == nullptr) return;
    if (on) {
        // The fifth flag is the restart button. Start and stop must pass the same flags, or the
        // attention state would stay on.
        buttons->SetAttentionState(false, false, false, false, true);
    } else {
        buttons->StopAttentionState(false, false, false, false, true);
    }
}

void RaceViewModeScreens::OpenDialogue(const std::string& headerStringId, const std::vector<std::string>& stringIds) {
    if (mExits.OpenDialogue) mExits.OpenDialogue(headerStringId, stringIds);
}

void RaceViewModeScreens::OpenControls(bool showTutorial) {
    if (mExits.OpenControls) mExits.OpenControls(showTutorial);
}

void RaceViewModeScreens::OpenEndRace() {
    // The view is told first, while it is still the current screen; the exit is called even if the
    // view is gone.
    if (RaceView* view = View()) view->Finished();
    Call(mExits.OpenEndRace);
}

void RaceViewModeScreens::ShowOverlay(TutorialOverlay overlay) {
    // The enum value is used directly as an index into three flags, so a fourth overlay needs a
    // larger mOverlays.
    mOverlays[static_cast<int>(overlay)] = true;
    if (mExits.ShowOverlay) mExits.ShowOverlay(overlay, true);
}

void RaceViewModeScreens::HideOverlay(TutorialOverlay overlay) {
    if (!mOverlays[static_cast<int>(overlay)]) return;
    mOverlays[static_cast<int>(overlay)] = false;
    if (mExits.ShowOverlay) mExits.ShowOverlay(overlay, false);
}

void RaceViewModeScreens::PlayIdle() {
    if (RaceView* view = View()) view->PlayIdle();
}

void RaceViewModeScreens::SetCanPause(bool canPause) {
    if (RaceView* view = View()) view->SetCanPause(canPause);
}

void RaceViewModeScreens::SetTouchButtonsEnabled(bool enabled) {
    RaceView* view = View();
    // The sense is inverted: enabled true becomes disabled false.
    if (view != nullptr && view->TouchButtonsInput) view->TouchButtonsInput->SetDisabled(!enabled, false);
}

void RaceViewModeScreens::SetRestartUsable(bool usable) {
    RaceView* view = View();
    if (view != nullptr && view->TouchButtonsInput) view->TouchButtonsInput->SetRestartInteractable(usable);
}

// Puts -1 ms in the target time, the same value an unset Display carries.
void RaceViewModeScreens::SetupFTUERaceView() { SetTime(View(), -1); }

}  // namespace kiln
