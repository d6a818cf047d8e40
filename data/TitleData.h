#pragma once

#include "core/storage/Database.h"
#include "data/Medal.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// The game's design data as the back end holds it, and the rules that read
// it. Server records decode by member name; the resolved objects wrap them.
class TitleData : public Database {
    KILN_REFLECT(TitleData)

public:
    // ---- Server records ----
    struct TitleParameters : engine::Reflected {
        KILN_REFLECT(TitleParameters)
        std::int32_t XPPerLevel = 0;
        float XPPerMillisecond = 0.0f;
        std::string BenchmarkId;
        std::int32_t TierDatabaseVersion = 0;
        std::int32_t ChallengeRefreshDuration = 0;
        std::int32_t ChallengesVersion = 0;
        std::int32_t ChallengeTypeLimit = 0;
        std::int32_t MaximumActiveChallenges = 0;
        std::int32_t ECPerLevel = 0;
    };

    struct RaceScheduleData : engine::Reflected {
        KILN_REFLECT(RaceScheduleData)
        std::string TrackId;
        std::string TrackDataId;
        std::string StatisticName;
        std::string StartDateUTC;
        std::string EndDateUTC;
        std::string RewardClaimStartDateUTC;
        std::string RewardExpireDateUTC;

    protected:
        RaceScheduleData() = default;
        // The content hash of these members, the derived records add theirs.
        std::int32_t BaseContentHash() const;
    };

    struct DailyRaceScheduleData : RaceScheduleData {
        KILN_REFLECT(DailyRaceScheduleData)
        LimitedSeriesType Category = LimitedSeriesType::Daily;
        std::string CurrencyId;
        std::vector<std::int32_t> RewardTiers;
        std::string RankCurrencyId;
        std::vector<std::int32_t> RankRewards;  // last rank first
        std::optional<std::vector<std::string>> Regions;

        std::int32_t ContentHash() const;
    };

    struct StatisticData : engine::Reflected {
        KILN_REFLECT(StatisticData)
        std::vector<std::int32_t> Percentiles;  // fastest first
        std::string Name;
        std::int32_t Size = 0;
        std::int32_t Version = 0;
    };

    struct GhostData : engine::Reflected {
        KILN_REFLECT(GhostData)
        std::string Id;
        std::string Name;
        std::int32_t Time = 0;
        std::int32_t Rating = 0;  // percentile index, 0 best
        std::int32_t Rank = 0;
        std::string StatisticName;
        std::int32_t StatisticVersion = 0;
        bool VerifiedGhost = false;

        std::int32_t ContentHash() const;
    };

    struct TrackData : engine::Reflected {
        KILN_REFLECT(TrackData)
        std::string RegionId;
        std::string TierId;
        std::string SceneName;
        kiln::RaceType RaceType = kiln::RaceType::Tutorial;
        std::int32_t QualifyingTime = 0;
        std::vector<std::int32_t> MedalTimes = {0, 0, 0};  // indexed by Medal
        std::vector<std::int32_t> XPReward = {0, 0, 0};    // indexed by Medal
    };

    // ---- Resolved objects ----
    class GhostMetadata;
    class Track;
    template <typename ScheduleData>
    class RaceScheduleItem;
    class DailyRaceScheduleItem;

    static constexpr std::string_view WorldRecordFallbackName = "Pitmoor";

    TitleData();
    ~TitleData() override;

    const std::optional<TitleParameters>& Parameters() const { return mParameters; }
    std::int32_t XPLeaderboardSize() const { return mXPLeaderboardSize; }

    // Entries in start order. The data resolver removes those that do not
    // apply to the player.
    std::vector<std::unique_ptr<DailyRaceScheduleItem>>& DailyRaceSchedule() { return mDailyRaceSchedule; }
    const std::vector<std::unique_ptr<DailyRaceScheduleItem>>& DailyRaceSchedule() const {
        return mDailyRaceSchedule;
    }

    // ---- Levels and league ----
    // Without parameters, or with a non-positive XPPerLevel, every player is
    // level 1 and every level begins at 0 (rather than dividing by zero).
    std::int32_t LevelForPoints(std::int32_t points) const;
    std::int32_t PointsForLevel(std::int32_t level) const;
    // currentRank is 1-based. The one-argument form uses XPLeaderboardSize.
    float CalculateLeagueRating(std::int32_t currentRank) const;
    static float CalculateLeagueRating(std::int32_t currentRank, std::int32_t maximumRank);

    // ---- Schedule lookups; now is the server's UTC clock ----
    DailyRaceScheduleItem* CurrentDailyRaceScheduleItem(engine::DateTime now) const;
    DailyRaceScheduleItem* PreviousDailyRaceScheduleItem(engine::DateTime now) const;
    DailyRaceScheduleItem* NextProCupCashScheduleItem(engine::DateTime now) const;
    DailyRaceScheduleItem* GetDailyRaceScheduleItem(std::string_view uniqueId) const;
    DailyRaceScheduleItem* GetDailyRaceScheduleItemForTrack(std::string_view trackId) const;

private:
    std::optional<TitleParameters> mParameters;
    std::int32_t mXPLeaderboardSize = 0;
    std::vector<std::unique_ptr<DailyRaceScheduleItem>> mDailyRaceSchedule;
};

// One rated ghost of a track.
class TitleData::GhostMetadata {
public:
    GhostData Data;
    std::string TrackId;
    bool IsRatingGhost = false;  // its time is exactly the percentile time at its rating
    bool IsFallback = false;
    std::int32_t Hash = 0;

    const std::string& Id() const { return Data.Id; }
    const std::string& Name() const { return Data.Name; }
    std::int32_t Time() const { return Data.Time; }
    std::int32_t LeaderboardRating() const { return Data.Rating; }
    std::int32_t Rank() const { return Data.Rank; }
    bool VerifiedGhost() const { return Data.VerifiedGhost; }
    std::int32_t TrackSkillRating() const;
    // The key under which the ghost service keeps a downloaded ghost.
    std::int32_t HashKey() const;
};

// A track as every screen reads it, with the rules that turn its times into
// ratings, medals and experience.
class TitleData::Track {
public:
    // The record and id of the track (the rest is filled by the refresh).
    void SetData(std::string id, TrackData record);

    const std::string& Id() const { return mId; }
    const TrackData& Data() const { return mData; }
    const std::string& RegionId() const { return mData.RegionId; }
    const std::string& TierId() const { return mData.TierId; }
    const std::string& SceneName() const { return mData.SceneName; }
    kiln::RaceType RaceType() const { return mData.RaceType; }
    std::int32_t QualifyingTime() const { return mData.QualifyingTime; }
    const std::vector<std::int32_t>& MedalTimes() const { return mData.MedalTimes; }
    const std::vector<std::int32_t>& XPReward() const { return mData.XPReward; }

    const std::string& StatisticName() const { return mStatisticName; }
    std::int32_t StatisticVersion() const { return mStatisticVersion; }
    std::int32_t StatisticPlayerCount() const { return mStatisticPlayerCount; }
    const std::optional<std::vector<std::int32_t>>& TrackSkillRatings() const { return mTrackSkillRatings; }
    // Sorted by Rating, best first. Shared so that a ghost being downloaded
    // outlives a refresh.
    const std::vector<std::shared_ptr<GhostMetadata>>& TrackSkillGhosts() const { return mTrackSkillGhosts; }
    const std::string& LegendId() const { return mLegendId; }
    const std::string& LegendName() const { return mLegendName; }
    std::int32_t LegendTime() const { return mLegendTime; }
    bool LegendIsFallback() const { return mLegendIsFallback; }

    // Null is ignored. Stamps the statistics time with `now` (server UTC).
    void SetStatisticData(const StatisticData* statisticData, engine::DateTime now);
    // Null keeps the ghosts; the legend is chosen again either way.
    void SetGhostData(const std::string& benchmarkPlayerId, const std::vector<GhostData>* trackSkillGhosts);
    engine::TimeSpan TimeSinceStatisticDataSync(engine::DateTime now) const { return now - mStatisticsTime; }

    // -1 for no time (0 or less).
    std::int32_t CalculateTrackSkillRating(const std::string& playerId, std::int32_t time) const;
    // Inclusive limits; no time (0 or less) earns None. Limits missing from a
    // short array count as not reached.
    static Medal MedalForTime(const std::vector<std::int32_t>& medalTimes, std::int32_t time);
    Medal MedalForTime(std::int32_t time) const { return MedalForTime(mData.MedalTimes, time); }
    // Campaign tracks only (0 otherwise). No time (0 or less) earns nothing.
    std::int32_t PointsForTrackTime(std::int32_t finishTime, float xpPerMillisecond) const;
    std::int32_t PointsForTrackTimeMedals(std::int32_t finishTime, float xpPerMillisecond) const;

    // Null when no ghost holds the rank or it is not rated above Top10SkillRating.
    const GhostMetadata* GetRankedGhost(std::int32_t rank) const;
    bool IsPlayerRanked(std::int32_t rank, std::int32_t time, const std::string& id) const;

private:
    std::string mId;
    TrackData mData;
    std::string mStatisticName;
    std::int32_t mStatisticVersion = 0;
    std::int32_t mStatisticPlayerCount = 0;
    std::optional<std::vector<std::int32_t>> mTrackSkillRatings;
    engine::DateTime mStatisticsTime = engine::DateTime::MinValue;
    std::vector<std::shared_ptr<GhostMetadata>> mTrackSkillGhosts;
    std::string mLegendId;
    std::string mLegendName;
    std::int32_t mLegendTime = 0;
    bool mLegendIsFallback = false;
};

// A schedule entry over its record type: its dates, read as UTC instants.
template <typename ScheduleData>
class TitleData::RaceScheduleItem {
public:
    virtual ~RaceScheduleItem() = default;

    const std::string& UniqueId() const { return mUniqueId; }
    const ScheduleData& Data() const { return mData; }
    engine::DateTime StartDate() const { return mStartDate; }
    engine::DateTime EndDate() const { return mEndDate; }
    engine::DateTime RewardClaimStartDate() const { return mRewardClaimStartDate; }
    engine::DateTime RewardExpireDate() const { return mRewardExpireDate; }
    // False when one of the four date texts did not parse: such an entry is
    // kept (it can be found by id) but is never current, previous, next or
    // claimable.
    bool DatesValid() const { return mDatesValid; }

    const std::string& TrackId() const { return mData.TrackId; }
    const std::string& StatisticName() const { return mData.StatisticName; }
    const std::string& StartDateUTC() const { return mData.StartDateUTC; }
    const std::string& EndDateUTC() const { return mData.EndDateUTC; }
    const std::string& RewardClaimStartDateUTC() const { return mData.RewardClaimStartDateUTC; }
    const std::string& RewardExpireDateUTC() const { return mData.RewardExpireDateUTC; }

    void SetData(std::string id, ScheduleData scheduleData);

protected:
    RaceScheduleItem() = default;

private:
    std::string mUniqueId;
    ScheduleData mData;
    std::optional<std::int32_t> mHash;
    engine::DateTime mStartDate;
    engine::DateTime mEndDate;
    engine::DateTime mRewardClaimStartDate;
    engine::DateTime mRewardExpireDate;
    bool mDatesValid = false;
};

// A daily race or Pro Cup: its rewards by skill rating and by rank.
class TitleData::DailyRaceScheduleItem : public TitleData::RaceScheduleItem<TitleData::DailyRaceScheduleData> {
public:
    LimitedSeriesType Category() const { return Data().Category; }
    const std::string& CurrencyId() const { return Data().CurrencyId; }
    const std::vector<std::int32_t>& RewardTiers() const { return Data().RewardTiers; }
    const std::string& RankCurrencyId() const { return Data().RankCurrencyId; }
    const std::vector<std::int32_t>& RankRewards() const { return Data().RankRewards; }
    const std::optional<std::vector<std::string>>& Regions() const { return Data().Regions; }

    bool CanClaimRewards(engine::DateTime now) const;
    // 0 when RewardTiers is empty.
    std::int32_t CalculateRewardForSkillRating(std::int32_t trackSkillRating) const;
    // 0-based rank or -1.
    std::int32_t CalculateRank(const std::vector<std::shared_ptr<GhostMetadata>>& trackSkillGhosts,
                               std::int32_t time, std::int32_t trackSkillRating, const std::string& playerId,
                               bool matchOnTime) const;
    std::int32_t GetRewardForRank(std::int32_t rank) const;
    std::int32_t Priority() const;
    bool ResolveData(std::string_view playerCountryCode) const;
};

extern template class TitleData::RaceScheduleItem<TitleData::DailyRaceScheduleData>;

}  // namespace kiln
