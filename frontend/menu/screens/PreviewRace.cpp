/*
 * Turns the menu's selected track into a race and runs the screens shown before it, both in the
 * menu and in the loaded race scene. The menu form builds a race configuration and posts it in an
 * event; the race-scene form finds the registered race components, resets the race, picks a camera
 * and posts the start event. Both hook the race button only when the transition in completes and
 * unhook it before the transition out. The campaign form also shows at most one first-run overlay
 * per evaluation.
 */
#include "frontend/menu/screens/PreviewRace.h"

#include "core/app/KilnApplication.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "race/RaceComponents.h"
#include "race/cameras/CameraManager.h"
#include "tracks/Track.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/views/UIViewCache.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

namespace {

constexpr std::string_view RaceComponentsKey = "RaceComponents";

// Looks the race up by key in the application's objects. Null means there is no application,
// nothing under the key, or an object of another type, so callers can use the result as the test
// for a loaded race.
RaceComponents* RegisteredRace(const UIViewController& screen) {
    KilnApplication* application = screen.Application();
    if (application == nullptr) return nullptr;
    return dynamic_cast<RaceComponents*>(application->GetObject(std::string(RaceComponentsKey)));
}

}  // namespace

// Each lookup feeds the next: the track names its region, and the region decides both the player's
// car set-up and the class the ghost is drawn from. Nothing is built until both are found.
std::shared_ptr<RaceConfig> BuildPreviewRaceConfig(const MenuScreenServices& services, const std::string& trackId) {
    if (services.Title == nullptr) return nullptr;
    const TitleData::Track* track = services.Title->FindTrack(trackId);
    if (track == nullptr) return nullptr;
    const TitleData::Region* region = services.Title->FindRegion(track->RegionId());
    if (region == nullptr) return nullptr;
    std::shared_ptr<RaceConfig> config =
        RaceConfig::CreateDefaultConfig(trackId, track->SceneName(), services.VehicleSetupForRegion(*region),
                                        track->RaceType(), services.PlayerId, services.DisplayName);
    RaceConfig::GhostConfig ghost;
    if (services.Catalogue != nullptr) {
        if (const ReadOnlyVehicleSetup* setup = services.Catalogue->RandomSetupForClassId(region->VehicleClassId())) {
            // The set-up is copied, so the configuration owns its own and does not point into the
            // catalogue.
            ghost.VehicleSetup = std::make_shared<ReadOnlyVehicleSetup>(*setup);
        }
    }
    // A class without cars still races: the entry then has no car set-up.
    config->Ghosts = std::vector<RaceConfig::GhostConfig>{ghost};
    return config;
}

// ---- RaceOverviewControllerOf ----

template <typename TView>
std::string RaceOverviewControllerOf<TView>::TrackId() const {
    return Services != nullptr && Services->Menu != nullptr ? Services->Menu->SelectionState.SelectedTrack
                                                            : std::string();
}

// Reads the selection afresh on each call, which is why the language and unit handlers can simply
// call it again to refresh the view.
template <typename TView>
void RaceOverviewControllerOf<TView>::SetupOverview() {
    TView* view = this->View();
    if (view == nullptr || Services == nullptr || Services->Title == nullptr || Services->Menu == nullptr) return;
    view->Setup(RaceOverviewData::Setup(*Services->Title, *Services->Menu, TrackId(),
                                        Services->Menu->SelectionState.SelectedRaceType, ShowTrackImage));
}

// ---- PreviewRaceControllerOf ----

template <typename TView>
void PreviewRaceControllerOf<TView>::OnStartRace() {
    if (this->Services == nullptr) return;
    std::shared_ptr<RaceConfig> config = BuildPreviewRaceConfig(*this->Services, this->TrackId());
    if (!config) return;
    // Only the configuration is filled in here; the event's id was set beforehand, by the
    // constructor and then by the first-time hook.
    mLoadRaceEvent.RaceConfig = std::move(config);
    this->PostEvent(mLoadRaceEvent);
}

template <typename TView>
void PreviewRaceControllerOf<TView>::OnBeforeTransitionIn() {
    // The base call fills the view with the overview before the localisation pass runs over it.
    RaceOverviewControllerOf<TView>::OnBeforeTransitionIn();
    LocaliseView(*this, this->Services);
}

template <typename TView>
void PreviewRaceControllerOf<TView>::OnTransitionInComplete() {
    TView* view = this->View();
    if (view != nullptr && view->RaceButton) {
        // Added only now, so a press during the transition in does not start a race. The id is
        // kept for the removal in OnBeforeTransitionOut.
        mRaceButtonListener = view->RaceButton->onClick.AddListener([this] { OnStartRace(); });
    }
}

template <typename TView>
void PreviewRaceControllerOf<TView>::OnBeforeTransitionOut() {
    TView* view = this->View();
    if (view != nullptr && view->RaceButton && mRaceButtonListener != 0) {
        view->RaceButton->onClick.RemoveListener(mRaceButtonListener);
    }
    // Zero stands for no listener. Clearing it even without a view keeps an old id from being
    // removed from a button later.
    mRaceButtonListener = 0;
}

template <typename TView>
void PreviewRaceControllerOf<TView>::OnTransitionOutComplete() {
    // A loaded race replaces the menu scene: every cached view goes, not only
    // those of stale scenes.
    if (RegisteredRace(*this) == nullptr || this->ScreenManager() == nullptr) return;
    UIViewCache* cache = this->ScreenManager()->GetUIViewCache();
    KilnApplication* application = this->Application();
    // The routine is started on the application rather than on this screen's view, which may be
    // among the views it destroys.
    if (cache != nullptr && application != nullptr) application->StartRoutine(cache->DestroyAll(false));
}

// ---- CampaignPreviewRaceController ----

bool CampaignPreviewRaceController::CanTransitionBack() {
    // Going back is refused until both overlays are hidden.
    return OverlayHidden(_ftueLeagueOverlayController.Get()) && OverlayHidden(_ftueChallengesOverlayController.Get());
}

void CampaignPreviewRaceController::OnTransitionInComplete() {
    using Step = PlayerData::Tutorials;
    // The routine is worth starting only while at least one of the two steps is still open. This
    // check also covers the Services pointer that the routine uses without testing.
    if (Services != nullptr && View() != nullptr &&
        (!Services->TutorialComplete(static_cast<std::int32_t>(Step::League_Introduction)) ||
         !Services->TutorialComplete(static_cast<std::int32_t>(Step::Challenges_Unlocked)))) {
        mFirstRun.Start(*View(), DelayedTransitionEvaluation());
    }
    // The base call hooks up the race button, so it must run whether or not the first-run routine
    // started.
    PreviewRaceControllerOf<PreviewRaceView>::OnTransitionInComplete();
}

engine::Routine CampaignPreviewRaceController::DelayedTransitionEvaluation() {
    using Step = PlayerData::Tutorials;
    co_await engine::WaitForNextFrame{};
    while (LostOrTransitioningFocus()) co_await engine::WaitForNextFrame{};
    // Frames have passed since the start, so the screen may already be leaving.
    if (OrphanedOrTransitioningOut()) co_return;
    // The league step comes first; the challenges overlay is considered only once that step is
    // complete, and then only if the named track has an open challenge.
    if (!Services->TutorialComplete(static_cast<std::int32_t>(Step::League_Introduction))) {
        ShowOverlay(*this, _ftueLeagueOverlayController.Get());
    } else if (!Services->TutorialComplete(static_cast<std::int32_t>(Step::Challenges_Unlocked)) &&
               Services->Menu != nullptr && CountOpenChallenges(*Services->Menu, {"usa_easy_02"}).Count > 0) {
        ShowOverlay(*this, _ftueChallengesOverlayController.Get());
    }
}

void CampaignPreviewRaceController::HideOverlays() {
    HideOverlayIfShown(*this, _ftueLeagueOverlayController.Get());
    HideOverlayIfShown(*this, _ftueChallengesOverlayController.Get());
}

void CampaignPreviewRaceController::OnBeforeFocusLost() {
    PreviewRaceControllerOf<PreviewRaceView>::OnBeforeFocusLost();
    HideOverlays();
}

void CampaignPreviewRaceController::OnBeforeTransitionOut() {
    PreviewRaceControllerOf<PreviewRaceView>::OnBeforeTransitionOut();
    // Leaving does not rely on focus having been lost first, so the overlays are hidden on this
    // path too.
    HideOverlays();
}

// ---- PreRaceControllerOf ----

template <typename TView>
void PreRaceControllerOf<TView>::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    RaceOverviewControllerOf<TView>::AddSubControllers(heirarchy);
    mRaceComponents = RegisteredRace(*this);
}

template <typename TView>
void PreRaceControllerOf<TView>::OnBeforeTransitionIn() {
    // OnTransitionOutComplete clears the pointer, so a screen shown again has to look the race up
    // once more.
    if (mRaceComponents == nullptr) mRaceComponents = RegisteredRace(*this);
    if (mRaceComponents != nullptr) {
        mRaceComponents->ResetRace();
        if (CameraManager* cameras = mRaceComponents->CameraManager.Get()) {
            // The cutscene camera is preferred. The track camera is the fallback and is moved to
            // the track's preview node, if there is one.
            if (cameras->HasCamera(CameraManager::Camera::Cutscene)) {
                cameras->SetCamera(CameraManager::Camera::Cutscene, false);
            } else if (cameras->HasCamera(CameraManager::Camera::Track)) {
                cameras->SetCamera(CameraManager::Camera::Track, false);
                Track* track = mRaceComponents->Track();
                engine::Transform* node = track != nullptr ? track->TrackPreviewCamera.Get() : nullptr;
                // Read after SetCamera, so that the position and rotation go to the camera just
                // made active.
                engine::Transform* camera = cameras->ActiveCameraTransform();
                if (node != nullptr && camera != nullptr) {
                    camera->SetPosition(node->position());
                    camera->SetRotation(node->rotation());
                }
            }
        }
    }
    RaceOverviewControllerOf<TView>::OnBeforeTransitionIn();
}

template <typename TView>
void PreRaceControllerOf<TView>::OnTransitionInComplete() {
    TView* view = this->View();
    if (view != nullptr && view->RaceButton) {
        mRaceButtonListener = view->RaceButton->onClick.AddListener([this] { OnRaceButtonPressed(); });
    }
}

template <typename TView>
void PreRaceControllerOf<TView>::OnBeforeTransitionOut() {
    TView* view = this->View();
    if (view != nullptr && view->RaceButton && mRaceButtonListener != 0) {
        view->RaceButton->onClick.RemoveListener(mRaceButtonListener);
    }
    mRaceButtonListener = 0;
}

template <typename TView>
void PreRaceControllerOf<TView>::OnRaceButtonPressed() {
    if (KilnApplication* application = this->Application()) {
        if (auto* sound = application->template GetObject<WwiseSoundManager>()) sound->PlayRaceMusic();
    }
    // Without a configuration the event keeps the race type it already had, and is still posted.
    if (mRaceComponents != nullptr && mRaceComponents->RaceConfig() != nullptr) {
        mStartRaceEvent.RaceType = mRaceComponents->RaceConfig()->RaceType;
    }
    this->PostEvent(mStartRaceEvent);
}

// The template bodies live in this source file and the header declares these instantiations
// extern, so another view type needs its own line in both places.
template class RaceOverviewControllerOf<PreviewRaceView>;
template class PreviewRaceControllerOf<PreviewRaceView>;
template class PreRaceControllerOf<PreviewRaceView>;

}  // namespace kiln
