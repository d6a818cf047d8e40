#pragma once

#include "core/storage/Database.h"
#include "core/storage/PlayFabDatabaseBinding.h"
#include "data/Enumerations.h"
#include "data/GameSummary.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"
#include "vehicles/VehicleSetup.h"
#include "vehicles/VehicleSetupData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// Where the ghost of a player's best run on a track is.
enum class GhostStatus { None = 0, Removed = 1, Missing = 2, Local = 3, OtherDevice = 4, Cloud = 5 };
KILN_ENUM(GhostStatus, None, Removed, Missing, Local, OtherDevice, Cloud)

// The signed-in player's saved state as the back-end service holds it, and
// the objects resolved from it that the screens read. The bound fields are
// filled by the bindings named in Globals (PlayerDataKey_*); OnRefreshed
// rebuilds the track results, which keep their identity across refreshes;
// the data resolver drives the rest of the resolution.
class PlayerData : public Database {
    KILN_REFLECT(PlayerData)

public:
    // ---- Server records (decoded from JSON by member name) ----

    struct TrackResultData : engine::Reflected {
        KILN_REFLECT(TrackResultData)
        std::string DeviceId;
        std::string StatisticName;
        std::int32_t Time = -1;  // ms; -1 or 0 is no time
        std::int32_t XPEarnedFromRaceTime = 0;
        std::int32_t XPEarnedFromMedals = 0;
        std::int32_t StatisticVersion = 0;
        kiln::Medal Medal = kiln::Medal::None;
        std::int32_t Hash() const;
    };

    struct Currency : engine::Reflected {
        KILN_REFLECT(Currency)
        std::int32_t Balance = 0;
        std::int32_t Max = 0;
    };

    struct InventoryItem : engine::Reflected {
        KILN_REFLECT(InventoryItem)
        std::string ItemId;
    };

    struct VisualCustomisationState : engine::Reflected {
        KILN_REFLECT(VisualCustomisationState)
        engine::OrderedMap<std::string, std::string> EquippedVehicleIds;  // class id → vehicle id
        engine::OrderedMap<std::string, kiln::VehicleSetupData> VehicleSetupData;  // vehicle id → looks
    };

    struct ChallengeReward : engine::Reflected {
        KILN_REFLECT(ChallengeReward)
        std::string UniqueId;
        std::string Id;  // the title's ChallengeReward id
        bool Claimed = false;
        std::int32_t Index = 0;  // position in RewardSets; not stored
    };

    struct ChallengeRewardsCollection : engine::Reflected {
        KILN_REFLECT(ChallengeRewardsCollection)
        std::vector<ChallengeReward> RewardSets;
        std::string UTCResetTime;
        std::int32_t Version = 0;

        // UTCResetTime as a UTC instant, parsed on first request; the
        // earliest date when empty.
        engine::DateTime ResetTime() const;
        engine::TimeSpan TimeUntilReset() const;
        bool NeedsRefresh() const;

    private:
        mutable std::optional<engine::DateTime> mResetTime;
    };

    struct RetryResult : engine::Reflected {
        KILN_REFLECT(RetryResult)
        bool Retry = false;
    };

    // What the claim of one event paid, as the server recorded it with the claim.
    struct ClaimedDailyReward : engine::Reflected {
        KILN_REFLECT(ClaimedDailyReward)
        std::string CurrencyId;
        std::int32_t RatingReward = 0;
        std::string RankCurrencyId;
        std::int32_t RankReward = 0;
        std::int32_t Rank = -1;
        std::int32_t SkillRating = -1;
    };

    struct ProCupClaimResult : RetryResult {
        KILN_REFLECT(ProCupClaimResult)
        std::vector<std::string> ClaimedUniqueIds;
    };

    // Argument records of the server functions.
    struct ResetCountryCodeArguments : engine::Reflected {
        KILN_REFLECT(ResetCountryCodeArguments)
        std::optional<std::string> CountryCode;
    };
    struct SyncVisualCustomisationArguments : engine::Reflected {
        KILN_REFLECT(SyncVisualCustomisationArguments)
        engine::OrderedMap<std::string, std::string> EquippedVehicleIds;
        engine::OrderedMap<std::string, kiln::VehicleSetupData> VehicleSetupData;
    };
    struct SubmitTrackResultArguments : engine::Reflected {
        KILN_REFLECT(SubmitTrackResultArguments)
        std::string TrackId;
        std::int32_t FinishTime = 0;
        std::string DeviceId;
    };
    struct RollbackTrackTimesArguments : engine::Reflected {
        KILN_REFLECT(RollbackTrackTimesArguments)
        std::vector<std::string> TrackIds;
    };
    struct EvaluateChallengesArguments : engine::Reflected {
        KILN_REFLECT(EvaluateChallengesArguments)
        std::optional<std::vector<std::string>> RewardSetUniqueIds;
    };
    struct UpdateDisplayNameArguments : engine::Reflected {
        KILN_REFLECT(UpdateDisplayNameArguments)
        bool RequiresModeration = false;
    };

    enum class Tutorials {
        None = -1,
        Tiering = 0,
        Introduction = 1,
        Race_Introduction = 2,
        Race_Complete = 3,
        DriverName = 4,
        League_Introduction = 5,
        Challenges_Unlocked = 6,
        Challenges_Widget = 7,
        Daily_Introduction = 8,
        Daily_Race_Rewards = 9,
        Restart = 10,
    };

    // ---- Resolved objects ----
    class TrackResult;
    class TierResult;
    class RegionResult;

    template <typename T>
    using ResultMap = engine::OrderedMap<std::string, std::unique_ptr<T>>;
    using RetryCallback = std::function<void(std::optional<RetryResult>)>;

    static constexpr std::string_view ResetCountryCodeFunctionName = "ResetCountryCode";
    static constexpr std::string_view ClaimEventRewardFunctionName = "ClaimEventReward";
    static constexpr std::string_view SyncVisualCustomisationFunctionName = "SyncVisualCustomisation";
    static constexpr std::string_view SubmitTrackResultFunctionName = "SubmitTrackResult";
    static constexpr std::string_view RollbackTrackTimesFunctionName = "RollbackTrackTimes";
    static constexpr std::string_view ResolveTrackResultsFunctionName = "ResolveTrackResults";
    static constexpr std::string_view EvaluateChallengesFunctionName = "EvaluateChallenges";
    static constexpr std::string_view UpdateDisplayNameFunctionName = "UpdateDisplayName";

    PlayerData();
    ~PlayerData() override;

    static std::unique_ptr<PlayerData> Asset(std::shared_ptr<DatabaseConnection> connection,
                                             std::vector<std::shared_ptr<DatabaseBinding>> bindings);

    // ---- Bound data ----
    const engine::OrderedMap<std::string, std::int32_t>& Statistics() const { return mStatistics; }
    // The inventory binding keeps these maps; empty before its first refresh.
    const engine::OrderedMap<std::string, Currency>& Currencies() const { return mCurrencies; }
    const std::optional<std::vector<std::string>>& ClaimedDailyRewardIds() const { return mClaimedDailyRewardIds; }
    const std::optional<ChallengeRewardsCollection>& Challenges() const { return mChallenges; }
    const std::optional<std::string>& CountryCode() const { return mCountryCode; }
    const std::optional<std::string>& ContactEmail() const { return mContactEmail; }
    const std::optional<VisualCustomisationState>& VisualCustomisationStateCache() const {
        return mVisualCustomisationState;
    }
    const std::optional<GameSummary>& GameSummaryCache() const { return mGameSummaryCache; }
    std::int32_t CachedGameSummaryIndex() const { return mGameSummaryCache ? mGameSummaryCache->Index : -1; }
    std::int32_t RewardedPlayerLevel() const;

    std::int32_t GetStatistic(const std::string& key) const;
    std::int32_t GetTrackTimeStatistic(const std::string& key) const;
    std::int32_t GetCurrencyBalance(const std::string& currencyId) const;
    bool OwnsVehicle(const std::string& vehicleId) const;
    bool OwnsVisualCustomisationItem(const std::string& itemId) const;
    bool HasServerTrackResult(const std::string& trackId) const;
    bool HasClaimedDailyReward(const std::string& rewardUniqueId) const;
    // What the claim of that event paid; none before it was claimed, or when
    // the server's record predates these records.
    const ClaimedDailyReward* FindClaimedDailyReward(const std::string& rewardUniqueId) const;

    // ---- Tutorials ----
    bool HasCompletedTutorial(Tutorials key) const;
    // Local only; the tutorial step recorder queues the server write.
    void CompleteTutorial(Tutorials key);
    static std::optional<std::string_view> TutorialName(Tutorials key);
    const std::optional<engine::OrderedMap<std::string, bool>>& CompletedTutorials() const {
        return mCompletedTutorials;
    }

    // ---- Track results ----
    const ResultMap<TrackResult>& TrackResults() const { return mResolvedTrackResults; }
    ResultMap<TrackResult>& MutableTrackResults() { return mResolvedTrackResults; }
    const ResultMap<TierResult>& TierResults() const { return mTierResults; }
    ResultMap<TierResult>& MutableTierResults() { return mTierResults; }
    const ResultMap<RegionResult>& RegionResults() const { return mRegionResults; }
    ResultMap<RegionResult>& MutableRegionResults() { return mRegionResults; }
    const TrackResult* FindTrackResult(const std::string& trackId) const;
    TrackResult* FindTrackResult(const std::string& trackId);
    std::int32_t Points() const { return mPoints; }
    std::int32_t Level() const { return mLevel; }
    void SetLevel(std::int32_t level) { mLevel = level; }
    const std::array<std::int32_t, 3>& MedalTally() const { return mMedalTally; }
    const std::array<std::int32_t, 3>& CombinedMedalTally() const { return mCombinedMedalTally; }
    float AverageSkillRating() const { return mAverageSkillRating; }

    std::int32_t GetTrackFinishTime(const std::string& trackId) const;
    GhostStatus GetTrackGhostStatus(const std::string& trackId) const;
    void GetTrackResultGhostStatus(std::int32_t& localCount, std::int32_t& missingCount,
                                   std::int32_t& otherDeviceCount) const;
    bool HasAnyMissingTrackResults() const;
    std::string NextUnlockTierId() const;

    // Resolution hooks, for the data resolver.
    void OnBeforeTrackDataResolve();
    void OnTrackDataResolved();

    // ---- Cars and looks ----
    const std::optional<engine::OrderedMap<std::string, std::string>>& EquippedVehicleIds() const {
        return mEquippedVehicleIds;
    }
    const std::optional<engine::OrderedMap<std::string, kiln::VehicleSetupData>>& VehicleSetupData() const {
        return mVehicleSetupData;
    }
    std::string GetEquippedVehicleForClassId(const std::string& vehicleClassId) const;
    void EquipVehicle(const std::string& vehicleClassId, const std::string& vehicleId);
    bool TryGetPlayerSetupDataForVehicle(const std::string& vehicleId, kiln::VehicleSetupData& vehicleSetupData) const;
    void SyncVehicleSetupData(const EditableVehicleSetup& editableVehicleSetup);
    std::shared_ptr<const ReadOnlyVehicleSetup> CreateVehicleSetupForVehicleId(const std::string& vehicleId,
                                                                                const std::string& vehicleClassId);
    std::shared_ptr<const ReadOnlyVehicleSetup> CreateVehicleSetupForEquippedClassId(const std::string& vehicleClassId);

    // ---- Game summary ----
    void RestoreGameSummaryFromCache(GameSummary& destination) const;
    void UpdateGameSummaryCache(const GameSummary& source);

    // ---- Server functions; each calls back later on the main thread ----
    void ResetCountryCode(const std::optional<std::string>& countryCode, std::function<void(bool)> onComplete);
    void ClaimEventReward(std::function<void(std::optional<ProCupClaimResult>)> onComplete);
    void SyncVisualCustomisation(RetryCallback onComplete);
    void SubmitTrackResult(const std::string& trackId, std::int32_t raceFinishTime, const std::string& deviceId,
                           RetryCallback onComplete);
    void RollbackCampaignTrackTimes(const std::vector<std::string>& trackIds, RetryCallback onComplete);
    void ResolveTrackResults(RetryCallback onComplete);
    void EvaluateChallenges(const std::optional<std::vector<std::string>>& rewardSetUniqueIds,
                            std::function<void(bool)> onComplete);
    void UpdateDisplayName(bool moderation, std::function<void(bool)> onComplete);

    // The server keys of each binding, mapped onto the bound fields.
    static std::vector<DataKey> TutorialMappings();
    static std::vector<DataKey> GameSummaryMappings();
    static std::vector<DataKey> VisualCustomisationMappings();
    static std::vector<DataKey> TrackMappings();
    static std::vector<DataKey> RewardMappings();
    static std::vector<DataKey> ChallengeMappings();
    static std::vector<DataKey> DetailMappings();

    // For tests, tools and the benchmark that fill the data without a binding.
    struct Fields;
    void SetBoundFields(Fields fields);

    void OnRefreshed() override;

private:
    void RunRetry(std::string_view functionName, const engine::Json& parameter, RetryCallback onComplete);

    // Bound fields.
    engine::OrderedMap<std::string, std::int32_t> mStatistics;
    engine::OrderedMap<std::string, Currency> mCurrencies;
    engine::OrderedMap<std::string, InventoryItem> mOwnedVehicles;
    engine::OrderedMap<std::string, InventoryItem> mOwnedVisualCustomisations;
    std::optional<engine::OrderedMap<std::string, bool>> mCompletedTutorials;
    std::optional<GameSummary> mGameSummaryCache;
    std::optional<VisualCustomisationState> mVisualCustomisationState;
    std::optional<engine::OrderedMap<std::string, TrackResultData>> mTrackResults;
    std::optional<std::vector<std::string>> mClaimedDailyRewardIds;
    std::optional<engine::OrderedMap<std::string, ClaimedDailyReward>> mClaimedDailyRewards;
    std::int32_t mRewardedPlayerLevel = 0;
    std::optional<ChallengeRewardsCollection> mChallenges;
    std::optional<std::string> mCountryCode;
    std::optional<std::string> mContactEmail;

    // Steps completed on this device during the login. A refresh of the
    // tutorial binding brings the server's copy, which lacks those whose
    // write has not gone out yet; they are put back after every refresh,
    // since a completed step never becomes incomplete.
    std::vector<std::string> mLocalTutorialCompletions;

    // Resolved.
    ResultMap<TrackResult> mResolvedTrackResults;
    ResultMap<TierResult> mTierResults;
    ResultMap<RegionResult> mRegionResults;
    std::optional<engine::OrderedMap<std::string, std::string>> mEquippedVehicleIds;
    std::optional<engine::OrderedMap<std::string, kiln::VehicleSetupData>> mVehicleSetupData;
    std::int32_t mPoints = 0;
    std::int32_t mLevel = 0;
    std::array<std::int32_t, 3> mMedalTally{0, 0, 0};
    std::array<std::int32_t, 3> mCombinedMedalTally{0, 0, 0};
    float mAverageSkillRating = 0.0f;
    std::map<std::int32_t, std::shared_ptr<const ReadOnlyVehicleSetup>> mVehicleSetupCache;

    std::shared_ptr<PlayerData*> mLifeToken;
};

struct PlayerData::Fields {
    engine::OrderedMap<std::string, std::int32_t> Statistics;
    engine::OrderedMap<std::string, Currency> Currencies;
    engine::OrderedMap<std::string, InventoryItem> OwnedVehicles;
    engine::OrderedMap<std::string, InventoryItem> OwnedVisualCustomisations;
    std::optional<engine::OrderedMap<std::string, bool>> CompletedTutorials;
    std::optional<GameSummary> GameSummaryCache;
    std::optional<PlayerData::VisualCustomisationState> VisualCustomisationState;
    std::optional<engine::OrderedMap<std::string, TrackResultData>> TrackResults;
    std::optional<std::vector<std::string>> ClaimedDailyRewardIds;
    std::optional<engine::OrderedMap<std::string, ClaimedDailyReward>> ClaimedDailyRewards;
    std::int32_t RewardedPlayerLevel = 0;
    std::optional<ChallengeRewardsCollection> Challenges;
    std::optional<std::string> CountryCode;
    std::optional<std::string> ContactEmail;
};

// One track as the player has driven it: the server's record of the best
// run and what resolution made of it.
class PlayerData::TrackResult {
public:
    const TrackResultData& Record() const { return mRecord; }
    std::int32_t RecordHash() const { return mHash; }
    std::int32_t Time() const { return mRecord.Time; }
    kiln::Medal Medal() const { return mRecord.Medal; }
    const std::string& DeviceId() const { return mRecord.DeviceId; }
    const std::string& StatisticName() const { return mRecord.StatisticName; }
    std::int32_t StatisticVersion() const { return mRecord.StatisticVersion; }
    std::int32_t XPEarnedFromRaceTime() const { return mRecord.XPEarnedFromRaceTime; }
    std::int32_t XPEarnedFromMedals() const { return mRecord.XPEarnedFromMedals; }
    std::int32_t XPEarnedFromTrack() const { return mRecord.XPEarnedFromRaceTime + mRecord.XPEarnedFromMedals; }

    const std::string& TrackId() const { return mTrackId; }
    std::int32_t StatisticTime() const { return mStatisticTime; }
    bool Resolved() const { return mResolved; }
    const std::string& TierId() const { return mTierId; }
    std::int32_t Index() const { return mIndex; }
    std::int32_t TierIndex() const { return mTierIndex; }
    std::int32_t SkillRating() const { return mSkillRating; }
    std::int32_t ExpectedXPForTime() const { return mExpectedXPForTime; }
    kiln::RaceType RaceType() const { return mRaceType; }
    GhostStatus Status() const { return mStatus; }
    // The ghost service refines Missing, Local and OtherDevice.
    void SetStatus(GhostStatus status) { mStatus = status; }

    void SetData(const std::string& trackId, std::int32_t statisticTime, const TrackResultData& record);
    void ResolveData(std::int32_t skillRating, std::int32_t expectedXPForTime, std::int32_t index,
                     const std::string& tierId, std::int32_t tierIndex, kiln::RaceType raceType,
                     const std::string& statisticName, std::int32_t statisticVersion);

private:
    TrackResultData mRecord;
    std::int32_t mHash = 0;
    bool mHasHash = false;
    std::string mTrackId;
    std::int32_t mStatisticTime = -1;
    bool mResolved = false;
    std::string mTierId;
    std::int32_t mIndex = 0;
    std::int32_t mTierIndex = 0;
    std::int32_t mSkillRating = -1;
    std::int32_t mExpectedXPForTime = 0;
    kiln::RaceType mRaceType = kiln::RaceType::Campaign;
    GhostStatus mStatus = GhostStatus::None;
};

// One campaign tier as a player has driven it: per track (by track index)
// the medal, the skill rating and whether the track is still locked, and how
// many tracks hold each medal or better.
class PlayerData::TierResult {
public:
    std::string RegionId;
    std::vector<kiln::Medal> Medals;
    std::vector<std::int32_t> SkillRatings;  // -1 for none
    std::vector<bool> LockStates;            // true = locked
    // CombinedMedals[m]: tracks whose medal is m or better.
    std::array<std::int32_t, 3> CombinedMedals{0, 0, 0};
    kiln::Medal MedalLockType = kiln::Medal::None;
    std::int32_t MedalLockCount = 0;
    std::int32_t MedalLockProgress = 0;

    // The three per-track arrays sized for a tier of trackCount tracks, cleared.
    TierResult(std::string regionId, std::int32_t trackCount);

    bool Unlocked() const { return MedalLockProgress >= MedalLockCount; }
    std::int32_t UnlockMedalDeficit() const;
    std::int32_t TrackCount() const { return static_cast<std::int32_t>(Medals.size()); }

    // Every medal None, every rating -1, every track locked, no medals counted.
    void Clear();
    // Adds one track's result at its index in the tier. A result without a
    // time (0 or less) changes nothing; an index outside the tier is logged
    // and changes nothing. Any medal also unlocks the next track of the tier.
    void SetResult(const std::string& tierId, const std::string& trackId, std::int32_t index, std::int32_t time,
                   kiln::Medal medal, std::int32_t skillRating);
    void SetResult(const std::string& tierId, const TrackResult& result) {
        SetResult(tierId, result.TrackId(), result.Index(), result.Time(), result.Medal(), result.SkillRating());
    }

    // CombinedMedals[medal]; 0 for None.
    std::int32_t GetMedalTypeCount(kiln::Medal medal) const;
    // Every track of the tier has that medal or better; false for None.
    bool HasCompletedTierMedals(kiln::Medal medal) const;
};

class PlayerData::RegionResult {
public:
    std::array<std::int32_t, 3> CombinedMedals{0, 0, 0};
    std::int32_t TrackCount = 0;

    void Clear() { CombinedMedals.fill(0); }
    void AddMedal(kiln::Medal medal);
};

KILN_ENUM(PlayerData::Tutorials, None, Tiering, Introduction, Race_Introduction, Race_Complete, DriverName,
          League_Introduction, Challenges_Unlocked, Challenges_Widget, Daily_Introduction, Daily_Race_Rewards, Restart)

}  // namespace kiln
