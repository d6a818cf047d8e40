#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/Database.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "engine/containers/OrderedMap.h"
#include "engine/network/HttpRequest.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostHandle.h"

namespace engine {
class PersistentData;
}  // namespace engine

namespace backend {
class IGhostWebTransport;
struct GhostWebReply;
}  // namespace backend

namespace kiln {

class GhostFileService;
class MenuState;
class PlayerData;
class TitleData;
class VehicleCustomisationData;

// Told when the upload queue starts or stops.
class IGhostFileServiceSubscriber {
public:
    virtual ~IGhostFileServiceSubscriber() = default;
    virtual void OnSyncStatusChanged(GhostFileService& service) = 0;
};

// The one owner of ghosts outside a race, one per signed-in player: the
// loaded ghosts that races and screens pick from, the ghost files on the
// device, the ghosts shipped with the game, their download and upload with
// the upload queue, and the car set-ups of the ghosts' owners. Its waiting
// work runs as routines on the routine host (the application object).
class GhostFileService : public IDatabaseSubscriber {
public:
    enum class GhostUploadResult { Success = 0, MissingLocalFile = 1, ConnectionError = 2, Rejected = 3, Forbidden = 4 };

    // What the service works with; the application fills it at log-in
    // (CreateInstance), tests fill it by hand.
    struct Environment {
        const engine::PersistentData* Files = nullptr;  // required
        // Required for every routine; held weakly, so a host that has gone is found gone.
        engine::Ref<engine::Component> RoutineHost;
        std::string TitleId;
        // The signed-in player; empty: no player session.
        std::string PlayerId;
        std::string DeviceId;
        std::string SessionTicket;
        int ClientVersion = 0;
        // The ghost web service's base address, ending with "/".
        std::string ConnectionString;
        backend::IGhostWebTransport* Web = nullptr;
        PlayerData* Player = nullptr;
        const TitleData* Title = nullptr;
        MenuState* Menu = nullptr;
        VehicleCustomisationData* Catalogue = nullptr;
        // The shipped ghosts of a track folder ("Ghosts/<track id>/"), each
        // asset's bytes in the resource system's order. None: the asset
        // catalogue of the running asset system.
        std::function<std::vector<std::vector<std::uint8_t>>(const std::string& folder)> ShippedGhosts;
        // A background refresh of the player data's "Statistics", and whether
        // a refresh of the player data is still pending.
        std::function<void()> RefreshStatistics;
        std::function<bool()> PlayerDataRefreshPending;
        // Forgets every cached leaderboard of the statistic "XP".
        std::function<void()> InvalidateXPLeaderboards;
        // Reads another player's read-only user data key
        // "VisualCustomisationState": done(succeeded, the value when present).
        std::function<void(const std::string& playerId,
                           std::function<void(bool succeeded, std::optional<std::string> value)> done)>
            FetchVisualCustomisationState;
        // Cancels a read started by FetchVisualCustomisationState.
        std::function<void()> CancelUserDataRequest;
    };

    static constexpr std::string_view PlayerGhostsPath = "Data";
    static constexpr std::string_view CustomGhostsPath = "Data/Temp";
    static constexpr std::string_view TrackGhostId = "Track";
    static constexpr int CleanupFilesPerTick = 5;
    static constexpr float HttpRetryWaitSeconds = 5.0f;
    static constexpr int HttpRetryWaitAttempts = 3;
    int GhostDownloadTimeout = 10;
    int GhostUploadTimeoutSeconds = 20;

    explicit GhostFileService(Environment environment);
    ~GhostFileService() override;
    GhostFileService(const GhostFileService&) = delete;
    GhostFileService& operator=(const GhostFileService&) = delete;

    const Environment& Env() const { return mEnv; }

    // ---- Names and paths ----
    // Standard Base64 of the UTF-8 text "{titleId}_{trackId}_{playerId}_{time}",
    // then ".bytes". A "/" of Base64 puts the file one folder deeper.
    static std::string ConstructLocalGhostFileName(std::string_view titleId, std::string_view trackId,
                                                   std::string_view playerId, std::int32_t time);
    // Relative to the persistent data folder: "Data/<player id>/" for the
    // signed-in player's own ghosts, "Data/Temp/" for everyone else's. The
    // storage layer refuses a path that would leave the data folder.
    static std::string ConstructLocalGhostPath(std::string_view titleId, std::string_view signedInPlayerId,
                                               std::string_view trackId, std::string_view playerId,
                                               std::int32_t time);
    std::string LocalGhostPath(std::string_view trackId, std::string_view playerId, std::int32_t time) const;

    // ---- Subscribers ----
    void Subscribe(IGhostFileServiceSubscriber& subscriber);
    void Unsubscribe(IGhostFileServiceSubscriber& subscriber);
    bool SyncingGhosts() const { return mSyncingGhosts; }
    void SetSyncingGhosts(bool syncing);

    // ---- Loaded ghosts ----
    const std::vector<std::unique_ptr<GhostHandle>>& LoadedGhosts() const { return mLoadedGhosts; }
    bool HasLoadedGhost(std::int32_t hashKey) const { return GetLoadedGhost(hashKey) != nullptr; }
    GhostHandle* GetLoadedGhost(std::int32_t hashKey) const;
    GhostHandle& AddGhost(std::unique_ptr<Ghost> ghost, const std::string& id = std::string(),
                          const std::string& name = std::string(), std::int32_t time = -1);
    void LoadAllAvailableTrackGhosts(const std::string& trackId);
    void UnloadGhosts() {
        mLoadedGhosts.clear();
        mUnloadedGhosts.clear();
    }
    // Out of the loaded list at once; the ghost itself lives on until
    // UnloadGhosts, since the race's replay targets may still point at it.
    void UnloadGhost(const std::string& id, std::int32_t time);

    // ---- Local files ----
    // None when the bytes or the file do not read; logged.
    static std::unique_ptr<Ghost> LoadGhostFromStream(std::span<const std::uint8_t> bytes);
    std::unique_ptr<Ghost> LoadGhostFromFile(const std::string& path) const;
    static bool ValidateGhost(const Ghost& ghost, const std::string& trackId);
    bool LoadGhost(const std::string& trackId, const std::string& playerId, std::int32_t expectedFinishTime);
    bool SaveGhost(const Ghost& ghost);
    static std::optional<std::vector<std::uint8_t>> SerializeToBytes(const Ghost& ghost);
    void CleanupGhostDirectories();

    // ---- The web service ----
    using DownloadCallback = std::function<void(bool loaded)>;
    using UploadCallback = std::function<void(GhostUploadResult result)>;

    const std::map<std::string, GhostUploadResult>& UploadErrors() const { return mUploadErrorLog; }
    int UploadErrorCount() const { return static_cast<int>(mUploadErrorLog.size()); }
    const engine::OrderedMap<std::string, std::string>& PendingGhostUploadQueue() const {
        return mPendingGhostUploadQueue;
    }

    void DownloadPlayerTrackGhost(const std::string& trackId, std::int32_t localTrackTime,
                                  std::int32_t verifiedServerTime, DownloadCallback onComplete);
    void DownloadPlayerTrackGhost(const std::string& playerId, const std::string& trackId,
                                  std::int32_t localTrackTime, std::int32_t verifiedServerTime,
                                  DownloadCallback onComplete);
    void DownloadPlayerGhost(const std::string& trackId, const std::string& playerId, std::int32_t expectedTime,
                             DownloadCallback onComplete = {});
    void DownloadTrackGhost(const std::string& trackId, const std::string& playerId, std::int32_t rating,
                            std::int32_t expectedTime, DownloadCallback onComplete = {});
    template <typename TGhostMetadata>
    void DownloadTrackGhost(const TGhostMetadata& ghostMetadata, DownloadCallback onComplete = {}) {
        if (LoadGhost(ghostMetadata.TrackId(), ghostMetadata.Id(), ghostMetadata.Time())) {
            if (onComplete) onComplete(true);
            return;
        }
        DownloadTrackGhost(ghostMetadata.TrackId(), ghostMetadata.Id(), ghostMetadata.LeaderboardRating(),
                           ghostMetadata.Time(), std::move(onComplete));
    }

    // The player-data subscription: after an applied refresh of the track
    // results, rebuilds the upload queue (unless a run is going on).
    void OnDatabaseRefresh(Database& database) override;
    // Queues every own local ghost of a track result the server lacks, marks
    // the results whose file is gone, and starts the queue's run.
    void RebuildUploadQueue();
    void SyncIndividualGhost(const std::string& trackId, const std::string& playerId, std::int32_t time,
                             UploadCallback onComplete = {});
    void SyncGhostVehicleSetup(std::int32_t hashKey);
    void SetUploadResult(const std::string& trackId, GhostUploadResult result, const UploadCallback& onComplete);

    bool UploadRunning() const { return mUploadRoutine.IsRunning(); }
    bool QueueRunning() const { return mUploadQueueRoutine.IsRunning(); }
    bool VehicleSetupsRunning() const { return mVehicleSetupRoutine.IsRunning(); }

    // Whether the base address may be sent the session ticket: https, or
    // plain http to this machine (the local stand-in service).
    static bool CanSendTicketTo(std::string_view baseAddress);

private:
    engine::RoutineHandle Start(engine::Routine routine);
    void Stop(engine::RoutineHandle& handle);
    std::vector<engine::HttpHeader> RequestHeaders() const;
    std::string ServiceAddress(std::string_view prefix, std::string_view serverPath) const;
    // Reads and re-serialises an own ghost file for upload; none when it does
    // not read, or when it is not the lap its name promises.
    std::optional<std::vector<std::uint8_t>> UploadBytes(const std::string& path, const std::string& trackId,
                                                         const std::string& playerId, std::int32_t time,
                                                         std::unique_ptr<Ghost>* ghost = nullptr) const;
    void RemoveCorruptedFile(const std::string& path) const;
    void DeleteIfPresent(const std::string& path) const;

    engine::Routine CleanupRoutine();
    engine::Routine CleanupFolder(std::string folder, std::vector<std::string> keep);
    engine::Routine DownloadGhost(std::string prefix, std::string serverPath, std::string trackId,
                                  std::string playerId, std::int32_t expectedTime, DownloadCallback onComplete);
    engine::Routine UploadGhost(std::vector<std::uint8_t> bytes, std::string trackId, std::int32_t time,
                                UploadCallback onComplete);
    engine::Routine UploadQueueRoutine();
    engine::Routine SingleGhostRoutine(std::string path, std::string trackId, std::string playerId,
                                       std::int32_t time, UploadCallback onComplete);
    engine::Routine VehicleSetupRoutine();
    // Sends one request and waits for its reply.
    engine::Routine Exchange(engine::HttpRequest request, std::shared_ptr<backend::GhostWebReply> reply);
    // Whether a failed exchange may be tried again; sets `judgedByService`
    // when the answer carried the service's own error pair.
    static bool CanRetry(const backend::GhostWebReply& reply, bool& judgedByService);

    Environment mEnv;
    std::vector<IGhostFileServiceSubscriber*> mSubscribers;
    // Sorted by Time, ascending.
    std::vector<std::unique_ptr<GhostHandle>> mLoadedGhosts;
    std::vector<std::unique_ptr<GhostHandle>> mUnloadedGhosts;
    std::map<std::string, GhostUploadResult> mUploadErrorLog;
    engine::OrderedMap<std::string, std::string> mPendingGhostUploadQueue;
    std::vector<std::int32_t> mPendingVehicleSetups;
    // "track id/time" of every lap the service accepted in this session, so
    // that the queue and a single upload never send one lap twice.
    std::set<std::string> mUploadedLaps;
    bool mSyncingGhosts = false;
    engine::RoutineHandle mUploadRoutine;
    engine::RoutineHandle mCleanupRoutine;
    engine::RoutineHandle mUploadQueueRoutine;
    engine::RoutineHandle mSingleGhostRoutine;
    engine::RoutineHandle mVehicleSetupRoutine;
    // Downloads run side by side; each is stopped with the service.
    std::vector<engine::RoutineHandle> mDownloads;
    // Routines hold it weakly, so that none acts on a service that has gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

const char* GhostUploadResultName(GhostFileService::GhostUploadResult result);

}  // namespace kiln
