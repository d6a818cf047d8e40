/*
 * Turns a leaderboard question into a key, finds or makes the page for it, and either answers from
 * that page at once or queues a read and keeps the callback until the answer arrives. The public
 * forms differ just in the request type and in which of start position and player id they pass on.
 * MakeLeaderboard builds the typed request once, and later refreshes of the page queue the same
 * request object again. OnLeaderboardAnswered renews the expiry time on success and then empties
 * the page's callback list. The map owns cached pages, while mSyncingLeaderboards keeps a page
 * alive during its read even if the map has dropped it.
 */
#include "core/leaderboards/PlayFabLeaderboardManager.h"

#include "core/log/Logger.h"
#include "engine/time/TimeSpan.h"
#include "engine/util/TypeName.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kiln {

namespace {

using RequestType = PlayFabLeaderboardManager::LeaderboardRequestType;

// A negative version leaves the field unset: -1 gives no value, while 0 is a real version and is
// sent as 0.
std::optional<std::int32_t> VersionField(std::int32_t version) {
    return version >= 0 ? std::optional<std::int32_t>(version) : std::nullopt;
}

std::optional<std::string> PlayFabIdField(const std::string& playFabId) {
    return playFabId.empty() ? std::nullopt : std::optional<std::string>(playFabId);
}

// The entries of an answer that must be of type TResult.
template <typename TResult>
std::optional<PlayFabLeaderboardManager::Entries> EntriesOf(const backend::PlayFabResultCommon& result) {
    // The cast checks the answer's real type, since the request keeps its result by the common
    // base. The entries are copied out, so they don't depend on the request afterwards.
    if (const auto* typed = dynamic_cast<const TResult*>(&result)) {
        return typed->Leaderboard;
    }
    Logger::LogError("Mismatched request data type " + engine::TypeName(typeid(result)) + ".");
    return std::nullopt;
}

}  // namespace

// The end is exclusive: a page answered at 12:00:00 with 300 seconds is stale from 12:05:00 on. A
// new page starts at MinValue, so its first use goes on to a read.
bool PlayFabLeaderboardManager::Leaderboard::CacheIsValid() const { return engine::DateTime::UtcNow() < NextSyncDate; }

std::optional<PlayFabLeaderboardManager::Entries> PlayFabLeaderboardManager::Leaderboard::GetEntries() const {
    if (Request == nullptr || Request->Result == nullptr) {
        return std::nullopt;
    }
    const backend::PlayFabResultCommon& result = *Request->Result;
    // The bare name is the page's member, while in front of :: just types and namespaces are
    // looked up, so there it is the alias declared above.
    switch (RequestType) {
        case RequestType::RankRange:
        case RequestType::FriendRankRange:
            return EntriesOf<backend::GetLeaderboardResult>(result);
        case RequestType::PlayerRankRange:
            return EntriesOf<backend::GetLeaderboardAroundPlayerResult>(result);
        case RequestType::PlayerFriendRankRange:
            return EntriesOf<backend::GetFriendLeaderboardAroundPlayerResult>(result);
    }
    // Reached just for a value outside the enumeration.
    return std::nullopt;
}

// A null connection is accepted here, as the public field can be set later; GetLeaderboard checks
// it on use.
PlayFabLeaderboardManager::PlayFabLeaderboardManager(std::shared_ptr<PlayFabDataDatabaseConnection> databaseConnection)
    : _databaseConnection(std::move(databaseConnection)) {}

// mLife is declared last and so destroyed first; a read answered after that finds its token
// expired and never touches the manager.
PlayFabLeaderboardManager::~PlayFabLeaderboardManager() = default;

void PlayFabLeaderboardManager::GetLeaderboard(const std::string& statisticName, std::int32_t startPosition,
                                               std::int32_t maxResults, std::int32_t version,
                                               LeaderboardCallback onComplete) {
    GetLeaderboard(statisticName, startPosition, maxResults, version, {}, RequestType::RankRange,
                   std::move(onComplete));
}

void PlayFabLeaderboardManager::GetFriendLeaderboard(const std::string& statisticName, std::int32_t startPosition,
                                                     std::int32_t maxResults, std::int32_t version,
                                                     LeaderboardCallback onComplete) {
    GetLeaderboard(statisticName, startPosition, maxResults, version, {}, RequestType::FriendRankRange,
                   std::move(onComplete));
}

void PlayFabLeaderboardManager::GetLeaderboardAroundPlayer(const std::string& statisticName,
                                                           const std::string& playFabId, std::int32_t maxResults,
                                                           std::int32_t version, LeaderboardCallback onComplete) {
    // The around-player forms have no start position to send; the fixed -1 makes their keys equal
    // whenever the other parts are equal.
    GetLeaderboard(statisticName, -1, maxResults, version, playFabId, RequestType::PlayerRankRange,
                   std::move(onComplete));
}

void PlayFabLeaderboardManager::GetFriendLeaderboardAroundPlayer(const std::string& statisticName,
                                                                 const std::string& playFabId,
                                                                 std::int32_t maxResults, std::int32_t version,
                                                                 LeaderboardCallback onComplete) {
    GetLeaderboard(statisticName, -1, maxResults, version, playFabId, RequestType::PlayerFriendRankRange,
                   std::move(onComplete));
}

void PlayFabLeaderboardManager::GetLeaderboard(const std::string& statisticName, std::int32_t startPosition,
                                               std::int32_t maxResults, std::int32_t version,
                                               const std::string& playFabId, LeaderboardRequestType requestType,
                                               LeaderboardCallback onComplete) {
    // Checked before the cache, so without a connection even a page that is still valid isn't
    // served.
    if (_databaseConnection == nullptr) {
        throw std::logic_error("PlayFabLeaderboardManager: no data connection");
    }
    const LeaderboardKey key{statisticName, version, maxResults, startPosition, playFabId, requestType};
    auto found = mLeaderboards.find(key);
    if (found == mLeaderboards.end()) {
        found = mLeaderboards.emplace(key, MakeLeaderboard(key)).first;
    }
    // A copy of the pointer, not a reference into the map, so the page outlives a callback that
    // invalidates or clears the cache.
    const std::shared_ptr<Leaderboard> leaderboard = found->second;
    // A valid page answers inside this call, before it returns; callers must be ready for their
    // callback to run that early.
    if (leaderboard->CacheIsValid()) {
        if (onComplete) {
            onComplete(leaderboard->GetEntries());
        }
        return;
    }
    // While a read is out, further callers just join the list below: three askers of one page cost
    // one read and get three callbacks.
    if (!leaderboard->Syncing) {
        leaderboard->Syncing = true;
        const std::weak_ptr<bool> life = mLife;
        // Weak, because the page owns the request and the request owns this function; a shared
        // pointer here would form a cycle that keeps the page alive for good.
        const std::weak_ptr<Leaderboard> page = leaderboard;
        leaderboard->Request->OnComplete = [this, life, page](bool success) {
            const std::shared_ptr<Leaderboard> answered = page.lock();
            if (!life.expired() && answered != nullptr) {
                OnLeaderboardAnswered(answered, success);
            }
        };
        // Held here until answered, so a page that invalidation removes
        // still answers its callers; ClearCaches lets go of it.
        mSyncingLeaderboards.push_back(leaderboard);
        _databaseConnection->QueueReadRequest(leaderboard->Request);
    }
    // An empty callback still causes the read, which allows a page to be loaded ahead of its use.
    if (onComplete) {
        leaderboard->QueuedCallbacks.push_back(std::move(onComplete));
    }
}

std::shared_ptr<PlayFabLeaderboardManager::Leaderboard> PlayFabLeaderboardManager::MakeLeaderboard(
    const LeaderboardKey& key) const {
    auto leaderboard = std::make_shared<Leaderboard>();
    leaderboard->StatisticName = key.StatisticName;
    leaderboard->Version = key.Version;
    leaderboard->MaxResults = key.MaxResults;
    leaderboard->StartPosition = key.StartPosition;
    leaderboard->PlayFabId = key.PlayFabId;
    leaderboard->RequestType = key.RequestType;
    // The duration, the profile constraints and the friend flags are read when the page is made.
    // Changing those fields later affects new pages; an existing one keeps its values until it is
    // invalidated or cleared.
    leaderboard->CacheDurationSeconds = _cacheDurationSeconds;
    leaderboard->Request = std::make_shared<PlayFabDataDatabaseConnection::LeaderboardRequest>();
    // The four request records share most fields; each kind adds its own.
    auto make = [&](auto request) {
        // The parameter is generic so that one body fills unrelated record types; it is a shared
        // pointer, so the caller gets the same record back.
        request->StatisticName = key.StatisticName;
        request->MaxResultsCount = key.MaxResults;
        request->ProfileConstraints = _profileConstraints;
        request->Version = VersionField(key.Version);
        return request;
    };
    // Applied to the two friend kinds alone, as the flags are set on no other record here.
    auto withFriends = [&](auto request) {
        request->IncludeFacebookFriends = _includeFacebookFriends;
        request->IncludeSteamFriends = _includeSteamFriends;
        return request;
    };
    switch (key.RequestType) {
        case RequestType::RankRange: {
            auto request = make(std::make_shared<backend::GetLeaderboardRequest>());
            request->StartPosition = key.StartPosition;
            leaderboard->Request->Data = std::move(request);
            break;
        }
        case RequestType::FriendRankRange: {
            auto request = withFriends(make(std::make_shared<backend::GetFriendLeaderboardRequest>()));
            request->StartPosition = key.StartPosition;
            leaderboard->Request->Data = std::move(request);
            break;
        }
        case RequestType::PlayerRankRange: {
            auto request = make(std::make_shared<backend::GetLeaderboardAroundPlayerRequest>());
            // An empty id leaves the field unset, which stands for the signed-in player.
            request->PlayFabId = PlayFabIdField(key.PlayFabId);
            leaderboard->Request->Data = std::move(request);
            break;
        }
        case RequestType::PlayerFriendRankRange: {
            auto request = withFriends(make(std::make_shared<backend::GetFriendLeaderboardAroundPlayerRequest>()));
            request->PlayFabId = PlayFabIdField(key.PlayFabId);
            leaderboard->Request->Data = std::move(request);
            break;
        }
    }
    return leaderboard;
}

void PlayFabLeaderboardManager::OnLeaderboardAnswered(const std::shared_ptr<Leaderboard>& leaderboard,
                                                      bool success) {
    // The caller passes its own locked pointer, so the page survives this removal even when the
    // list held the last other reference.
    std::erase(mSyncingLeaderboards, leaderboard);
    leaderboard->Syncing = false;
    if (success) {
        // A failure leaves the old expiry time, so the next question for this page queues a new
        // read instead of waiting out the duration.
        leaderboard->NextSyncDate =
            engine::DateTime::UtcNow() + engine::TimeSpan::FromSeconds(leaderboard->CacheDurationSeconds);
    }
    std::vector<LeaderboardCallback> callbacks;
    // Taken out before the calls: a callback that asks for the same page may add to the member
    // list, which would upset a loop running over it.
    callbacks.swap(leaderboard->QueuedCallbacks);
    // Read on failure too: the waiting callers are then called with whatever result the request
    // holds, or with none.
    const std::optional<Entries> entries = leaderboard->GetEntries();
    for (const LeaderboardCallback& callback : callbacks) {
        callback(entries);
    }
}

void PlayFabLeaderboardManager::InvalidateCachedLeaderboardsWithStatistic(const std::string& statisticName,
                                                                          std::int32_t version) {
    mRemoveIds.clear();
    for (const auto& [key, leaderboard] : mLeaderboards) {
        // Versions are compared as asked for: version 3 doesn't remove a page stored under -1,
        // even if both show the same entries.
        if (leaderboard->StatisticName == statisticName && (version == -1 || leaderboard->Version == version)) {
            mRemoveIds.push_back(key);
        }
    }
    // A second pass, because erasing inside the walk over the map would invalidate its iterator. A
    // page with a read out stays in mSyncingLeaderboards and still answers.
    for (const LeaderboardKey& key : mRemoveIds) {
        mLeaderboards.erase(key);
    }
    mRemoveIds.clear();
}

// Both containers must be emptied: a page left in either one would still be alive when its answer
// came, and its callbacks would run.
void PlayFabLeaderboardManager::ClearCaches() {
    mLeaderboards.clear();
    // Answers still out then find no page and are ignored.
    mSyncingLeaderboards.clear();
}

// Says nothing about freshness: the page may be stale or still waiting for its first answer. The
// pointer is borrowed and must not be kept across an invalidation or ClearCaches.
const PlayFabLeaderboardManager::Leaderboard* PlayFabLeaderboardManager::FindLeaderboard(
    const LeaderboardKey& key) const {
    const auto found = mLeaderboards.find(key);
    return found != mLeaderboards.end() ? found->second.get() : nullptr;
}

}  // namespace kiln
