#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/TitleData.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetReference.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"
#include "frontend/RaceEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

class GhostFileService;
class IUIScreenManager;
class KilnApplication;
class PlayerData;
class RaceConfig;
class RaceLoader;
class ThumbnailRenderer;
class UIViewCache;
class VehicleLoader;
class WwiseSoundManager;

// The steps every load-race screen takes, whichever screen framework shows
// it: an optional light transition scene (then the view cache cleared), the
// car thumbnails and unreferenced assets unloaded, the in-game sound bank,
// the race loader, the race root registered under "RaceComponents", the
// race screens preloaded, then a short wait for ghost downloads still
// running.
class RaceLoadSequence {
public:
    static constexpr std::string_view RaceComponentsKey = "RaceComponents";

    struct Host {
        KilnApplication* Application = nullptr;
        // Where the load's routines run; none: the application, which
        // outlives the view-cache clears (they destroy the views in use too).
        engine::Ref<engine::Component> RoutineHost;
        WwiseSoundManager* Sound = nullptr;
        VehicleLoader* Vehicles = nullptr;
        // None: no view cache to clear or to point at the race scene.
        UIViewCache* ViewCache = nullptr;
        IUIScreenManager* Screens = nullptr;
        // None: no thumbnails to unload.
        ThumbnailRenderer* Thumbnails = nullptr;
        // The scene loaded first, replacing the menu's (an invalid key: none).
        engine::AssetReference TransitionScene;
        bool ClearViewCacheOnTransition = true;
        std::vector<engine::Ref<UIViewController>> PreloadControllers;
        bool ClearViewCacheOnExit = true;
        // The screen's own test of whether the wait is over.
        std::function<bool()> Finalised;
    };

    RaceLoadSequence() = default;
    ~RaceLoadSequence();
    RaceLoadSequence(const RaceLoadSequence&) = delete;
    RaceLoadSequence& operator=(const RaceLoadSequence&) = delete;

    float GhostDownloadTimeoutSeconds = 2.0f;
    std::shared_ptr<const kiln::RaceConfig> RaceConfig;

    // The screen comes in: nothing registered, nothing waited for.
    void Reset();
    // Starts the load on the host's application.
    void Start(Host host);
    // Each frame; true once, in the frame after the wait ended.
    bool Update();

    // Adds a download to wait for; call the returned completion once, whatever the outcome.
    std::function<void(bool success)> RegisterGhostDownload();
    // Adds the frame time; true when no download runs or the wait has run out.
    bool DefaultFinalised();
    bool IsFinalised() const { return mFinalised; }
    float GhostDownloadTimeout() const { return mGhostDownloadTimeout; }
    std::int32_t ActiveGhostDownloads() const { return *mActiveGhostDownloads; }
    const std::string& LoadError() const { return mLoadError; }
    void SetLoadError(std::string error) { mLoadError = std::move(error); }

private:
    engine::Routine BeginLoad();
    engine::Routine Finalise();
    void BeginLoadRace();

    Host mHost;
    RaceLoader* mRaceLoader = nullptr;
    bool mFinalising = false;
    bool mFinalised = false;
    float mGhostDownloadTimeout = 0.0f;
    std::shared_ptr<std::int32_t> mActiveGhostDownloads = std::make_shared<std::int32_t>(0);
    std::string mLoadError;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// The ghost a campaign or daily race fetches to race against: walking the
// track's rating ghosts from the last to the first, the first verified
// rating ghost rated above the player that is not the player's own and not
// loaded yet; null for none.
const TitleData::GhostMetadata* ChooseRatingGhost(const std::vector<std::unique_ptr<TitleData::GhostMetadata>>& ghosts,
                                                  std::int32_t playerSkillRating,
                                                  const std::string& playerId,
                                                  const std::function<bool(std::int32_t hashKey)>& isLoaded);

// Fetches the ghosts a campaign or daily race on trackId will want: the
// track's shipped ghosts, the player's own best (the local file, else the
// verified one from the ghost service) and one rating ghost chosen by
// ChooseRatingGhost. registerDownload gives one completion per download
// started, to be called once whatever the outcome. player and title may be
// none (offline: the shipped ghosts only).
void FetchRaceGhosts(GhostFileService& ghosts, const PlayerData* player, const TitleData* title,
                     const std::string& trackId, const std::string& playerId,
                     const std::function<std::function<void(bool success)>()>& registerDownload);

// The menu's load-race screen for campaign and daily races: it also
// fetches the ghosts the race will want, then leaves by its back exit.
class LoadCampaignRaceController : public UIViewControllerOf<UIAnimatedView>, public ILoadRaceScreen {
    KILN_REFLECT(LoadCampaignRaceController)

public:
    LoadCampaignRaceController();
    ~LoadCampaignRaceController() override;

    engine::AssetReference _transitionScene;
    std::vector<engine::Ref<UIViewController>> _preloadControllers;
    bool _clearViewCacheOnTransition = true;
    bool _clearViewCacheOnExit = true;
    float _ghostDownloadTimeoutSeconds = 2.0f;
    engine::Ref<UIViewController> _campaignLoadingViewController;

    // Set by whoever places the screen.
    PlayerData* Player = nullptr;
    TitleData* Title = nullptr;
    GhostFileService* GhostService = nullptr;
    WwiseSoundManager* Sound = nullptr;
    VehicleLoader* Vehicles = nullptr;
    // None: the application's.
    ThumbnailRenderer* Thumbnails = nullptr;
    // Where the load runs its routines; none: the application.
    engine::Ref<engine::Component> RoutineHost;
    std::string PlayerId;

    void SetRaceConfig(std::shared_ptr<kiln::RaceConfig> raceConfig) override;
    RaceLoadSequence& Sequence() { return mSequence; }
    // The track's icon, loaded while the race loads.
    const engine::AssetHandle<>& TrackIconHandle() const { return mTrackIconHandleRef; }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    void OnUpdate() override;
    virtual void OnComplete() { Transition(_backTransition); }

private:
    void FetchGhosts();
    void SetSortOrder(int order);

    RaceLoadSequence mSequence;
    engine::AssetHandle<> mTrackIconHandleRef;
};

}  // namespace kiln
