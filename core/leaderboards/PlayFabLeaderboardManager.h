#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "core/app/ApplicationServices.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "engine/fields/EnumInfo.h"
#include "engine/time/DateTime.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// Answers leaderboard questions (a page by position, the same among friends,
// the entries around a player, among everybody or friends) from a cache of
// pages, each valid for _cacheDurationSeconds after a successful answer.
// Pages are read through the data connection; callers asking for a page
// whose read is out share that read.
//
// Main thread only. Pages are keyed by the whole question, so two different
// questions never share a page. After ClearCaches (log-out) the answers of
// reads still out are ignored and their callers are not called; a page
// forgotten by InvalidateCachedLeaderboardsWithStatistic still answers the
// callers that waited for it.
class PlayFabLeaderboardManager : public ILeaderboardManager {
public:
    enum class LeaderboardRequestType : int {
        RankRange = 0,
        FriendRankRange = 1,
        PlayerRankRange = 2,
        PlayerFriendRankRange = 3,
    };

    using Entries = std::vector<backend::PlayerLeaderboardEntry>;
    // Receives the page's entries, or none.
    using LeaderboardCallback = std::function<void(const std::optional<Entries>& entries)>;

    // The question a page answers; the cache key.
    struct LeaderboardKey {
        std::string StatisticName;
        std::int32_t Version = 0;
        std::int32_t MaxResults = -1;
        std::int32_t StartPosition = -1;
        std::string PlayFabId;
        LeaderboardRequestType RequestType = LeaderboardRequestType::RankRange;

        auto operator<=>(const LeaderboardKey&) const = default;
    };

    // One cached page.
    class Leaderboard {
    public:
        std::string StatisticName;
        std::int32_t Version = 0;  // negative: the current version
        std::int32_t MaxResults = -1;
        std::int32_t StartPosition = -1;  // -1 for the around-player forms
        std::string PlayFabId;            // empty: the signed-in player
        LeaderboardRequestType RequestType = LeaderboardRequestType::RankRange;
        std::int32_t CacheDurationSeconds = 300;
        engine::DateTime NextSyncDate = engine::DateTime::MinValue;
        bool Syncing = false;
        std::shared_ptr<PlayFabDataDatabaseConnection::LeaderboardRequest> Request;
        std::vector<LeaderboardCallback> QueuedCallbacks;

        // Now (UTC) is earlier than NextSyncDate.
        bool CacheIsValid() const;
        // The entries of the last answer the request holds; none without one
        // or for an answer of the wrong type (logged).
        std::optional<Entries> GetEntries() const;
    };

    explicit PlayFabLeaderboardManager(std::shared_ptr<PlayFabDataDatabaseConnection> databaseConnection = nullptr);
    ~PlayFabLeaderboardManager() override;
    PlayFabLeaderboardManager(const PlayFabLeaderboardManager&) = delete;
    PlayFabLeaderboardManager& operator=(const PlayFabLeaderboardManager&) = delete;

    // ---- The editor's fields ----
    std::shared_ptr<PlayFabDataDatabaseConnection> _databaseConnection;
    backend::PlayerProfileViewConstraints _profileConstraints;
    std::int32_t _cacheDurationSeconds = 300;
    bool _includeFacebookFriends = false;
    bool _includeSteamFriends = false;

    void GetLeaderboard(const std::string& statisticName, std::int32_t startPosition, std::int32_t maxResults,
                        std::int32_t version, const std::string& playFabId, LeaderboardRequestType requestType,
                        LeaderboardCallback onComplete);
    void GetLeaderboard(const std::string& statisticName, std::int32_t startPosition, std::int32_t maxResults,
                        std::int32_t version, LeaderboardCallback onComplete);
    void GetFriendLeaderboard(const std::string& statisticName, std::int32_t startPosition, std::int32_t maxResults,
                              std::int32_t version, LeaderboardCallback onComplete);
    void GetLeaderboardAroundPlayer(const std::string& statisticName, const std::string& playFabId,
                                    std::int32_t maxResults, std::int32_t version, LeaderboardCallback onComplete);
    void GetFriendLeaderboardAroundPlayer(const std::string& statisticName, const std::string& playFabId,
                                          std::int32_t maxResults, std::int32_t version,
                                          LeaderboardCallback onComplete);

    // Forgets every page of the statistic, of any version when version is -1.
    void InvalidateCachedLeaderboardsWithStatistic(const std::string& statisticName, std::int32_t version);
    // Forgets every page.
    void ClearCaches() override;

    // The cached page of a question, or null.
    const Leaderboard* FindLeaderboard(const LeaderboardKey& key) const;
    std::size_t CachedCount() const { return mLeaderboards.size(); }

private:
    std::shared_ptr<Leaderboard> MakeLeaderboard(const LeaderboardKey& key) const;
    void OnLeaderboardAnswered(const std::shared_ptr<Leaderboard>& leaderboard, bool success);

    std::map<LeaderboardKey, std::shared_ptr<Leaderboard>> mLeaderboards;
    std::vector<LeaderboardKey> mRemoveIds;
    // Pages whose read is out, cached or not.
    std::vector<std::shared_ptr<Leaderboard>> mSyncingLeaderboards;
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

KILN_ENUM(PlayFabLeaderboardManager::LeaderboardRequestType, RankRange, FriendRankRange, PlayerRankRange,
          PlayerFriendRankRange)

}  // namespace kiln
