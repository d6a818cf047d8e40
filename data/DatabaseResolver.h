#pragma once

#include "core/app/ApplicationEvent.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "core/store/PlayFabStoreManager.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "engine/json/Json.h"
#include "engine/random/Random.h"
#include "engine/routines/Routine.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/scene/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Component;
}

namespace kiln {

class KilnApplication;
class MenuState;
class TitleData;
class VehicleCustomisationData;

// Joins the title data, the player data, the store and the menu state into
// what the screens read, re-running the steps each refresh touched, and runs
// the background writes, refreshes, customisation sync, challenge checks and
// the daily-race watcher. One per login, registered as "DatabaseResolver".
class DatabaseResolver : public engine::Object,
                         public IDatabaseSubscriber,
                         public IPlayFabStoreManagerSubscriber,
                         public IApplicationEventSubscriber,
                         public ILocalisationSubscriber {
public:
    static constexpr std::string_view RegistryKey = "DatabaseResolver";

    // Settings of a new resolver.
    std::int32_t FunctionsRateLimitSecondsMin = 2;
    std::int32_t FunctionsRateLimitSecondsMax = 30;
    std::int32_t ChallengesUpdateRateSeconds = 300;
    std::int32_t LimitedSeriesWatcherPollIntervalFrames = 90;
    float PlayerDataWriteRetryWaitSeconds = 5.0f;
    float PlayerDataRefreshRetryWaitSeconds = 2.0f;
    float VisualCustomisationSyncRetryWaitSeconds = 2.0f;
    // A background write or refresh that keeps failing gives up after this
    // many attempts, so it neither blocks the result submission that waits
    // on it nor runs for the rest of the login.
    std::int32_t PlayerDataMaximumAttempts = 5;
    std::string Event_PlayerSessionSummary = "player_session_summary";
    std::string MedalLockStringId = "LABEL_MEDALS_LOCK";
    std::string VisualCustomisationLockStringId = "LABEL_CUSTOMISATION_LOCK";
    std::string VisualCustomisationCarExclusiveStringId = "LABEL_CAR_EXCLUSIVE";

    // What the resolver joins, and where it runs its routines. The session
    // supplies them in the game; tests supply their own.
    struct Sources {
        engine::Component* RoutineHost = nullptr;
        std::function<TitleData*()> Title;
        std::function<PlayerData*()> Player;
        MenuState* Menu = nullptr;
        LocalisationData* Localisation = nullptr;
        PlayFabStoreManager* Store = nullptr;
        VehicleCustomisationData* Catalogue = nullptr;  // the cars and items; may be null
        KilnApplication* Application = nullptr;  // for its events; may be null
        std::string PlayerId;
        std::string DeviceId;
        std::function<void(const std::string& eventName, const engine::Json& body)> SendEvent;
    };

    DatabaseResolver();
    ~DatabaseResolver() override;

    // Made from the application's session and registered under
    // "DatabaseResolver" when that key is free. Null without a session.
    // `localisation`: the texts tracks, tiers and challenges are named in; none:
    // the application's record.
    static std::unique_ptr<DatabaseResolver> CreateInstance(KilnApplication& application,
                                                            LocalisationData* localisation = nullptr);
    static std::unique_ptr<DatabaseResolver> CreateInstance(Sources sources);
    void Initialise(Sources sources);

    // ---- Subscriber hooks ----
    void OnDatabaseRefresh(Database& database) override;
    void OnCatalogRefreshed(const std::string& catalogVersion, PlayFabStoreManager& storeManager) override;
    void OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager& storeManager) override;
    void OnApplicationEvent(ApplicationEvent applicationEvent) override;
    void OnLanguageChanged(LocalisationData& localisationData) override;
    void OnUnitSystemChanged(LocalisationData& localisationData) override;

    // ---- Resolution steps ----
    void ResolveTitleData(TitleData& titleData);
    // A missing list means every step.
    void ResolveTitleAndPlayerData(TitleData& titleData, PlayerData& playerData,
                                   const std::optional<std::vector<std::string>>& playerDataBindings);
    void ResolveSchedules(TitleData& titleData, const PlayerData& playerData);
    void ResolveTracks(const TitleData& titleData, PlayerData& playerData);
    void ResolveChallenges(const TitleData& titleData, const PlayerData& playerData);
    void ResolveGameSummary(PlayerData& playerData);
    void LocaliseTrackData(TitleData& titleData, bool force);
    void LocaliseChallenges(const TitleData& titleData);
    // The catalogue steps; nothing without a catalogue.
    void ResolveVisualCustomisationLockStates(const PlayerData& playerData);
    void ResolveVisualCustomisationOwnershipStates(const PlayerData& playerData);
    void ResolveStoreManager(const PlayFabStoreManager* storeManager);
    void LocaliseStoreManager(const TitleData* titleData);

    // ---- Background work ----
    void QueueSilentPlayerDataWrite(const std::vector<std::string>& playerDataWriteKeys);
    void QueueSilentPlayerDataWrite();
    bool PendingPlayerDataWrite() const { return mPlayerDataWriteRoutine.IsRunning(); }
    void QueuePlayerDataRefresh(const std::vector<std::string>& playerDataKeys);
    void QueuePlayerDataRefresh(const std::string& playerDataKey);
    bool PendingPlayerDataRefresh() const { return mPlayerDataRefreshRoutine.IsRunning(); }
    void SyncVisualCustomisationState();
    bool PendingVisualCustomisationSync() const { return mVisualCustomisationRoutine.IsRunning(); }

    // For tests and screens that watch the loops.
    bool ResolveChallengesImmediately() const { return mResolveChallengesImmediately; }
    std::int32_t ChallengesRateLimitSeconds() const { return mChallengesRateLimitSeconds; }

private:
    engine::Routine PlayerDataWriteRoutine();
    engine::Routine PlayerDataRefreshRoutine();
    engine::Routine VisualCustomisationSyncRoutine();
    engine::Routine ChallengeEvaluationRoutine();
    engine::Routine LimitedSeriesWatcherRoutine();
    engine::RoutineHandle Start(engine::Routine routine);
    void Stop(engine::RoutineHandle& handle);
    std::string Localise(const std::string& stringId) const;

    Sources mSources;
    bool mInitialised = false;

    engine::RoutineHandle mVisualCustomisationRoutine;
    engine::RoutineHandle mChallengeRoutine;
    engine::RoutineHandle mPlayerDataWriteRoutine;
    engine::RoutineHandle mPlayerDataRefreshRoutine;
    engine::RoutineHandle mLimitedSeriesRoutine;

    std::vector<std::string> mQueuedPlayerDataWriteBindings;
    std::vector<std::string> mPendingPlayerDataWriteBindings;
    bool mPlayerDataWritePending = false;
    bool mPlayerDataWriteSuccess = false;
    std::vector<std::string> mQueuedPlayerDataRefreshBindings;
    std::vector<std::string> mPendingPlayerDataRefreshBindings;
    bool mPlayerDataRefreshPending = false;
    bool mPlayerDataRefreshSuccess = false;
    bool mVisualCustomisationStateDirty = false;
    bool mSyncVisualCustomisationPending = false;
    std::optional<PlayerData::RetryResult> mSyncVisualCustomisationResult;
    bool mEvaluateChallengesPending = false;
    bool mEvaluateChallengesSuccess = false;
    std::int32_t mChallengesRateLimitSeconds = 2;
    bool mResolveChallengesImmediately = false;
    std::vector<std::string> mChallengeIdsToRemove;
    std::optional<engine::Random> mRandom;

    std::function<void(bool)> mWriteDone;
    std::function<void(bool)> mRefreshDone;
    std::function<void(std::optional<PlayerData::RetryResult>)> mSyncDone;
    std::function<void(bool)> mEvaluationDone;
    // The completions hold this weakly: an answer after the resolver is gone does nothing.
    std::shared_ptr<DatabaseResolver*> mLifeToken;
};

}  // namespace kiln
