/*
 * Takes the game from the menu into a race and picks the ghosts to race against. RaceLoadSequence
 * does the loading: Start runs a coroutine that clears out the menu and creates the race loader,
 * and Update, called every frame, watches that loader and starts Finalise when it is done.
 * Finalise preloads screens, drops the loader and waits for the ghost downloads, after which
 * Update returns true once. LoadCampaignRaceController is the screen around it, calling Reset,
 * FetchGhosts and Start in that order as it comes in. Errors are kept in mLoadError and logged,
 * and the sequence then does not complete.
 */
#include "frontend/LoadRace.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/resources/ResourceManager.h"
#include "data/Globals.h"
#include "data/PlayerData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/SceneLoading.h"
#include "engine/rendering/Texture2D.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "race/RaceComponents.h"
#include "race/RaceConfig.h"
#include "race/RaceLoader.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/views/UIViewCache.h"
#include "vehicles/ThumbnailRenderer.h"

namespace kiln {

// ---- the shared steps ----

RaceLoadSequence::~RaceLoadSequence() {
    *mAlive = false;
    // The loader's object belongs to the sequence until Finalise destroys it, so a sequence that
    // ends earlier has to remove it here.
    if (mRaceLoader != nullptr) engine::Object::Destroy(mRaceLoader->gameObject());
}

// Clears what the last load left behind, but not RaceConfig, which may already be set for the next
// one. It has to run before downloads are registered, because it puts their count back to zero.
void RaceLoadSequence::Reset() {
    mFinalising = false;
    mFinalised = false;
    mGhostDownloadTimeout = 0.0f;
    *mActiveGhostDownloads = 0;
    mLoadError.clear();
}

void RaceLoadSequence::Start(Host host) {
    mHost = std::move(host);
    if (mHost.Application == nullptr) {
        mLoadError = "no application to load the race on";
        Logger::LogError(mLoadError);
        return;
    }
    // The coroutines need a component to run on; without one from the caller they run on the
    // application.
    if (!mHost.RoutineHost) mHost.RoutineHost = engine::Ref<engine::Component>(mHost.Application);
    mHost.RoutineHost->StartRoutine(BeginLoad());
}

// The sequence can be destroyed while this coroutine is suspended. The weak pointer lives in the
// coroutine's own frame, so it can be tested after each wait before any member is touched; a new
// co_await here needs the same test.
engine::Routine RaceLoadSequence::BeginLoad() {
    const std::weak_ptr<bool> alive = mAlive;
    // A light scene in between, so the menu's scene is gone before the track's comes.
    if (mHost.TransitionScene.RuntimeKeyIsValid() && engine::AssetSystem::HasCurrent()) {
        engine::AssetHandle<engine::SceneInstance> scene = engine::AssetSystem::Current().LoadSceneAsync(
            mHost.TransitionScene.RuntimeKey(), engine::LoadSceneMode::Single, true, 100);
        // The status is read only after the operation is done. A failed scene is logged and the
        // load goes on, as the scene is just a stopover.
        while (!scene.IsDone()) {
            co_await engine::WaitForNextFrame{};
            if (alive.expired()) co_return;
        }
        if (scene.Status() == engine::AsyncOperationStatus::Succeeded && mHost.ClearViewCacheOnTransition &&
            mHost.ViewCache != nullptr) {
            mHost.ViewCache->CurrentScene = scene.Result().name();
            co_await mHost.ViewCache->DestroyAll(false);
            if (alive.expired()) co_return;
        } else if (scene.Status() != engine::AsyncOperationStatus::Succeeded) {
            Logger::LogError("The transition scene " + mHost.TransitionScene.RuntimeKey() + " did not load.");
        }
        scene.Release();
    }
    // The car pictures are the menu's; at least one frame passes.
    if (mHost.Thumbnails != nullptr) mHost.Thumbnails->UnloadVehicleThumbnails();
    co_await engine::WaitForNextFrame{};
    if (alive.expired()) co_return;
    while (mHost.Thumbnails != nullptr && !mHost.Thumbnails->IsFinished()) {
        co_await engine::WaitForNextFrame{};
        if (alive.expired()) co_return;
    }
    // The menu's assets that nothing references any more.
    if (engine::AssetSystem::HasCurrent()) {
        // Comes after the views and thumbnails are gone, so that what they alone referenced can be
        // unloaded as well.
        co_await engine::WaitForOperation(engine::AssetSystem::Current().UnloadUnusedAssetsAsync());
        if (alive.expired()) co_return;
    }
    if (mHost.Sound != nullptr) {
        // The bank may finish loading after the sequence has gone, so the callback tests the weak
        // pointer before it uses this. Without a sound manager the race load starts directly.
        mHost.Sound->LoadBank(std::string(Globals::SoundBank_InGame), [this, alive] {
            if (!alive.expired()) BeginLoadRace();
        });
    } else {
        BeginLoadRace();
    }
}

// Without a config no loader is made, so Update has nothing to watch and keeps returning false.
void RaceLoadSequence::BeginLoadRace() {
    if (!RaceConfig) {
        mLoadError = "no race config";
        Logger::LogError("The race did not load: " + mLoadError);
        return;
    }
    mRaceLoader = RaceLoader::Create();
    mRaceLoader->Load(RaceConfig, mHost.Vehicles);
}

// Adds one to the count now and returns the callback that takes it off again. The callback shares
// ownership of the counter, so it stays valid when the sequence is gone, and its done flag keeps a
// repeated call from counting twice: with two downloads registered, calling the first callback
// twice leaves 1.
std::function<void(bool)> RaceLoadSequence::RegisterGhostDownload() {
    ++*mActiveGhostDownloads;
    // Counts down whatever the outcome, also after the wait has ended.
    return [downloads = mActiveGhostDownloads, done = false](bool) mutable {
        if (!done) --*downloads;
        done = true;
    };
}

// Handles one stage per call: a failed loader, a finished one, or a completed Finalise. The caller
// gets true on a single frame, because mFinalised is cleared as it is reported.
bool RaceLoadSequence::Update() {
    // The empty-error test makes this happen once; later frames find mLoadError set and do not log
    // again.
    if (mRaceLoader != nullptr && mRaceLoader->Failed() && mLoadError.empty()) {
        mLoadError = mRaceLoader->Error();
        Logger::LogError("The race did not load: " + mLoadError);
        return false;
    }
    if (mRaceLoader != nullptr && mRaceLoader->State == RaceLoader::States::LoadingFinished && !mFinalising &&
        !mFinalised) {
        if (RaceComponents* race = mRaceLoader->RaceComponents.Get(); race != nullptr && mHost.Application) {
            mHost.Application->AddObject(std::string(RaceComponentsKey), race);
        }
        if (mHost.ViewCache != nullptr && RaceConfig) mHost.ViewCache->CurrentScene = RaceConfig->SceneName;
        // Set before the routine starts, for two reasons: the next Update must not start a second
        // Finalise, and a routine that finished inside StartRoutine would otherwise have its own
        // reset of the flag overwritten.
        mFinalising = true;
        if (engine::Component* host = mHost.RoutineHost.Get()) host->StartRoutine(Finalise());
        return false;
    }
    if (mRaceLoader == nullptr && mFinalised) {
        mFinalised = false;
        return true;
    }
    return false;
}

// The order matters: the screens are preloaded while the loader still exists, and mFinalised is
// set last, since Update reports completion once it is set and the loader is null.
engine::Routine RaceLoadSequence::Finalise() {
    const std::weak_ptr<bool> alive = mAlive;
    for (const engine::Ref<UIViewController>& controller : mHost.PreloadControllers) {
        if (!controller || mHost.Screens == nullptr) {
            Logger::LogError("Invalid preload controller specified.");
            continue;
        }
        co_await controller->Preload(*mHost.Screens);
        if (alive.expired()) co_return;
    }
    engine::Object::Destroy(mRaceLoader->gameObject());
    mRaceLoader = nullptr;
    // The config serves one race only, so the next load needs a new one before it starts.
    RaceConfig.reset();
    if (mHost.ClearViewCacheOnExit && mHost.ViewCache != nullptr) {
        co_await mHost.ViewCache->DestroyAll(false);
        if (alive.expired()) co_return;
    }
    for (;;) {
        // A host's own test replaces the default one entirely, including the download timeout that
        // DefaultFinalised counts.
        const bool finalised = mHost.Finalised ? mHost.Finalised() : DefaultFinalised();
        if (finalised) break;
        co_await engine::WaitForNextFrame{};
        if (alive.expired()) co_return;
    }
    mFinalising = false;
    mFinalised = true;
}

// Each call adds one frame's time, so it must be called once a frame. The limit has to be
// exceeded, not just reached: with 5 s and frames of 0.5 s, the tenth call still waits and the
// eleventh gives up on the downloads.
bool RaceLoadSequence::DefaultFinalised() {
    mGhostDownloadTimeout += engine::Time::deltaTime();
    return *mActiveGhostDownloads <= 0 || mGhostDownloadTimeout > GhostDownloadTimeoutSeconds;
}

// Returns the last ghost in the list that passes every test, so the result depends on the list's
// order. For a player at 150, ratings stored as 300, 200, 100 give 200, but 100, 200, 300 give
// 300. The pointer refers into the caller's list, and null means no ghost qualified.
const TitleData::GhostMetadata* ChooseRatingGhost(const std::vector<std::unique_ptr<TitleData::GhostMetadata>>& ghosts,
                                                  std::int32_t playerSkillRating,
                                                  const std::string& playerId,
                                                  const std::function<bool(std::int32_t hashKey)>& isLoaded) {
    for (auto it = ghosts.rbegin(); it != ghosts.rend(); ++it) {
        const TitleData::GhostMetadata& ghost = **it;
        // An empty isLoaded counts no ghost as loaded. The rating must be strictly higher, so a
        // ghost equal to the player is passed over.
        if (ghost.TrackSkillRating() > playerSkillRating && ghost.IsRatingGhost() && ghost.VerifiedGhost() &&
            ghost.Id() != playerId && !(isLoaded && isLoaded(ghost.HashKey()))) {
            return &ghost;
        }
    }
    return nullptr;
}

void FetchRaceGhosts(GhostFileService& ghosts, const PlayerData* player, const TitleData* title,
                     const std::string& trackId, const std::string& playerId,
                     const std::function<std::function<void(bool success)>()>& registerDownload) {
    // Asked for first, because the choice of a rating ghost further down skips those the service
    // already has loaded.
    ghosts.LoadAllAvailableTrackGhosts(trackId);
    // Stays at -1 for a player without a result on this track, so a ghost rated 0 or more counts
    // as better.
    std::int32_t skillRating = -1;
    if (player != nullptr) {
        if (const PlayerData::TrackResult* result = player->FindTrackResult(trackId)) {
            // registerDownload is called only where a download is really requested; a registration
            // without one would hold the race until the timeout.
            ghosts.DownloadPlayerTrackGhost(trackId, result->Time(), result->StatisticTime(), registerDownload());
            skillRating = result->SkillRating();
        }
    }
    const TitleData::Track* track = title != nullptr ? title->FindTrack(trackId) : nullptr;
    if (track == nullptr) return;
    const TitleData::GhostMetadata* ghost =
        ChooseRatingGhost(track->TrackSkillGhosts(), skillRating, playerId,
                          [&ghosts](std::int32_t hashKey) { return ghosts.HasLoadedGhost(hashKey); });
    if (ghost != nullptr) ghosts.DownloadTrackGhost(*ghost, registerDownload());
}

// ---- the menu's screen ----

KILN_FIELD_TABLE(LoadCampaignRaceController, UIViewController)

LoadCampaignRaceController::LoadCampaignRaceController() = default;
LoadCampaignRaceController::~LoadCampaignRaceController() = default;

// Has to come before the screen has finished its transition in, which is when the track, the
// ghosts and the loader read the config.
void LoadCampaignRaceController::SetRaceConfig(std::shared_ptr<kiln::RaceConfig> raceConfig) {
    mSequence.RaceConfig = std::move(raceConfig);
}

void LoadCampaignRaceController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    if (UIViewController* loading = _campaignLoadingViewController.Get()) heirarchy.AddChildAndLoadViews(*loading, nullptr);
}

void LoadCampaignRaceController::SetSortOrder(int order) {
    UIView* view = View();
    engine::Canvas* canvas = view != nullptr ? view->Canvas() : nullptr;
    if (canvas == nullptr) return;
    // A nested canvas follows its parent's order unless it overrides sorting, so the order set
    // next would otherwise have no effect.
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(order);
}

void LoadCampaignRaceController::OnBeforeTransitionIn() {
    // Behind the screen being left while this one comes in.
    SetSortOrder(-1);
    mSequence.Reset();
    mSequence.GhostDownloadTimeoutSeconds = _ghostDownloadTimeoutSeconds;
}

void LoadCampaignRaceController::OnBeforeTransitionOut() {
    // In front while the race screens come in.
    SetSortOrder(1);
}

void LoadCampaignRaceController::OnTransitionOutComplete() {
    // The icon is held until the screen has fully left, since it can still be visible during the
    // transition.
    if (mTrackIconHandleRef.IsValid()) mTrackIconHandleRef.Release();
    mTrackIconHandleRef = {};
}

void LoadCampaignRaceController::OnTransitionInComplete() {
    const TitleData::Track* track =
        Title != nullptr && mSequence.RaceConfig ? Title->FindTrack(mSequence.RaceConfig->TrackId) : nullptr;
    if (track != nullptr && !track->IconName().empty() && engine::AssetSystem::HasCurrent()) {
        // Lets go of an icon still held from an earlier showing, whose handle the assignment would
        // otherwise overwrite unreleased.
        if (mTrackIconHandleRef.IsValid()) mTrackIconHandleRef.Release();
        mTrackIconHandleRef = engine::AssetSystem::Current().LoadAssetAsync<engine::Texture2D>(track->IconName());
    }
    // The track screens' pictures are not needed in the race.
    if (KilnApplication* application = Application()) {
        if (auto* resources = dynamic_cast<ResourceManager*>(application->Resources())) {
            resources->UnloadAll(std::string(Globals::UITrackMenuDataResourceKey));
        }
    }
    // Before Start, so the downloads are already counted when Finalise looks at the count, and
    // while the config is still there to name the track.
    FetchGhosts();
    RaceLoadSequence::Host host;
    host.Application = Application();
    host.Sound = Sound;
    host.Vehicles = Vehicles;
    host.Thumbnails = Thumbnails;
    if (host.Thumbnails == nullptr && host.Application != nullptr) {
        // A renderer set on the screen is preferred; the application's registered one is the
        // fallback, and with neither the thumbnail steps are skipped.
        host.Thumbnails = host.Application->GetObject<ThumbnailRenderer>();
    }
    host.RoutineHost = RoutineHost;
    host.TransitionScene = _transitionScene;
    host.ClearViewCacheOnTransition = _clearViewCacheOnTransition;
    host.Screens = ScreenManager();
    host.ViewCache = ScreenManager() != nullptr ? ScreenManager()->GetUIViewCache() : nullptr;
    host.PreloadControllers = _preloadControllers;
    host.ClearViewCacheOnExit = _clearViewCacheOnExit;
    mSequence.Start(std::move(host));
}

void LoadCampaignRaceController::FetchGhosts() {
    if (GhostService == nullptr || !mSequence.RaceConfig) return;
    FetchRaceGhosts(*GhostService, Player, Title, mSequence.RaceConfig->TrackId, PlayerId,
                    [this] { return mSequence.RegisterGhostDownload(); });
}

// OnComplete runs once per finished load, as Update returns true for one frame only.
void LoadCampaignRaceController::OnUpdate() {
    if (mSequence.Update()) OnComplete();
}

}  // namespace kiln
