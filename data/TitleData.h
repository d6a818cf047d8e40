/*
 * Gives the game one typed store for its design data, in two layers. The plain records hold the
 * decoded server values; the nested classes keep a copy of a record together with what is worked
 * out from it, such as an index, parsed dates or display text. The bound fields have to be in
 * place before OnRefreshed turns them into resolved objects, while one track's statistics and
 * ghosts can also arrive later through OnTrackStatistics. Regions, tiers and tracks refer to each
 * other by string id, looked up in the title's maps; a challenge reward holds a direct pointer to
 * its challenge.
 */
#pragma once

#include "core/storage/Database.h"
#include "core/storage/PlayFabDatabaseBinding.h"
#include "data/Enumerations.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// A server date text as a UTC instant: a text with a zone is converted to UTC,
// one without is taken as UTC (never as device-local time). A text that does
// not parse is logged and gives the earliest date.
engine::DateTime ParseServerDate(const std::string& text);

// The game's design data as the back-end service holds it, and the objects
// resolved from it that every screen reads. The bound fields are filled by the
// "TitleData-All" binding (one server key per field); OnRefreshed rebuilds the
// resolved objects, which keep their identity across refreshes.
class TitleData : public Database {
    KILN_REFLECT(TitleData)

public:
    // ---- Server records (decoded from JSON by member name) ----

    struct TitleParameters : engine::Reflected {
        KILN_REFLECT(TitleParameters)
        std::int32_t XPPerLevel = 0;
        // The unit matches the rate argument of Track::PointsForTrackTime. At 0.25, a finish 1501
        // ms under the qualifying time gives 375.25, which is floored to 375 points.
        float XPPerMillisecond = 0.0f;
        std::string BenchmarkId;
        std::int32_t TierDatabaseVersion = 0;
        std::int32_t ChallengeRefreshDuration = 0;
        std::int32_t ChallengesVersion = 0;
        std::int32_t ChallengeTypeLimit = 0;
        std::int32_t MaximumActiveChallenges = 0;
        std::int32_t ECPerLevel = 0;
        std::int32_t Hash() const;
    };

    // The part every schedule record has; dates are texts in the invariant
    // ISO 8601 form, read as UTC.
    struct RaceScheduleData : engine::Reflected {
        KILN_REFLECT(RaceScheduleData)
        std::string TrackId;
        std::string TrackDataId;
        std::string StatisticName;
        std::string StartDateUTC;
        std::string EndDateUTC;
        std::string RewardClaimStartDateUTC;
        std::string RewardExpireDateUTC;
        // Virtual so that a derived record can cover its added members too.
        // RaceScheduleItem::SetData calls it on its own record type and stores the result, so a
        // derived record without an override would have changes in its extra members go unnoticed
        // by the hash.
        virtual std::int32_t Hash() const;

    protected:
        // Protected, so a bare schedule record can't be created on its own. RaceScheduleItem holds
        // its record by value and therefore needs a concrete type such as DailyRaceScheduleData.
        RaceScheduleData() = default;
    };

    // Adds the category, the two reward lists and the region limit to the common track and date
    // part.
    struct DailyRaceScheduleData : RaceScheduleData {
        KILN_REFLECT(DailyRaceScheduleData)
        LimitedSeriesType Category = LimitedSeriesType::Daily;
        std::string CurrencyId;
        std::vector<std::int32_t> RewardTiers;
        std::string RankCurrencyId;
        std::vector<std::int32_t> RankRewards;  // last rank first
        // The optional keeps a missing list apart from one that is present but empty. Test for a
        // value before reading the codes, because the two cases don't mean the same.
        std::optional<std::vector<std::string>> Regions;  // country codes; absent: everywhere
        std::int32_t Hash() const override;
    };

    struct ChallengeData : engine::Reflected {
        KILN_REFLECT(ChallengeData)
        std::string DescriptionStringId;
        std::string ShortDescriptionStringId;
        std::string ProgressStringId;
        // Held as text in the record, so turning it into the enumeration, and handling a name that
        // isn't one of its values, is left to the code that reads it.
        std::string Function;  // a Challenge::FunctionType value name
        std::int32_t Value = 0;
        std::int32_t Hash() const;
    };

    // Names its challenge by id only. The resolved ChallengeReward carries the pointer to the
    // Challenge object itself.
    struct ChallengeRewardData : engine::Reflected {
        KILN_REFLECT(ChallengeRewardData)
        std::string ChallengeId;
        std::int32_t PrizeStd = 0;
        std::string Override;  // a track id the challenge is placed on; empty for none
        std::int32_t Hash() const;
    };

    struct RegionData : engine::Reflected {
        KILN_REFLECT(RegionData)
        std::string NameStringId;
        std::string VehicleClassId;
        std::string DefaultVehicleId;
        std::string IconImageId;
        std::string CarImageId;
        std::string BackgroundImageId;
        // The type is written with its namespace because the member has the same name. Inside this
        // struct a plain RaceType would mean the member, also in the default value.
        kiln::RaceType RaceType = kiln::RaceType::Campaign;
        std::int32_t Hash() const;
    };

    struct TierData : engine::Reflected {
        KILN_REFLECT(TierData)
        std::string RegionId;
        std::string NameStringId;
        std::string BackgroundImageId;
        std::int32_t MedalLockCount = 0;
        Medal MedalLockType = Medal::None;
        std::int32_t Hash() const;
    };

    // A track names both its region and its tier and has a race type of its own. The point rules
    // read this race type, not the one of the region, so the two have to agree in the data.
    struct TrackData : engine::Reflected {
        KILN_REFLECT(TrackData)
        std::string RegionId;
        std::string TierId;
        std::string SceneName;
        kiln::RaceType RaceType = kiln::RaceType::Campaign;
        // The base for time points: PointsForTrackTime multiplies the milliseconds saved against
        // it by the rate, so a slower finish gives a negative amount. PointsForTrackTimeMedals
        // also uses it in place of a negative finish time.
        std::int32_t QualifyingTime = 0;                     // ms
        // Limits are inclusive. The default zeros are limits that no positive time can meet, so a
        // track left at them gives Medal::None for every time. A decoded list may have another
        // length, which is why the readers check its size.
        std::vector<std::int32_t> MedalTimes{0, 0, 0};       // ms, indexed by Medal
        // Paired with MedalTimes by index. Each limit that is met adds its own reward, so the
        // rewards add up; an entry without a partner in the other list is ignored.
        std::vector<std::int32_t> XPReward{0, 0, 0};         // indexed by Medal
        std::int32_t Hash() const;
    };

    struct StatisticData : engine::Reflected {
        KILN_REFLECT(StatisticData)
        std::optional<std::vector<std::int32_t>> Percentiles;  // ms per percentile index, fastest first
        std::string Name;
        std::int32_t Size = 0;
        std::int32_t Version = 0;
        std::int32_t Hash() const;
    };

    struct GhostData : engine::Reflected {
        KILN_REFLECT(GhostData)
        std::string Id;  // the owner's player id
        std::string Name;
        std::int32_t Time = 0;  // ms
        // Counts downwards from the best: TrackSkillRating subtracts it from
        // Globals::TrackLegendSkillRating. A rating of 0 is therefore level with the legend and a
        // rating of 3 lies three below, so a smaller number here is a stronger ghost.
        std::int32_t Rating = 0;
        // The rank lookups compare this value and ignore the position in the list, so a list may
        // have gaps. If two ghosts share a rank, the first one in the list is used.
        std::int32_t Rank = 0;
        std::string StatisticName;
        std::int32_t StatisticVersion = 0;
        bool VerifiedGhost = false;
        std::int32_t Hash() const;
    };

    struct FetchTrackStatisticsArguments : engine::Reflected {
        KILN_REFLECT(FetchTrackStatisticsArguments)
        std::string TrackId;
    };

    // Both parts are optional, so an answer can bring statistics without ghosts or the reverse.
    // TrackId tells which track the answer belongs to, as it may arrive after other requests were
    // made.
    struct TrackStatisticsResult : engine::Reflected {
        KILN_REFLECT(TrackStatisticsResult)
        std::string TrackId;
        std::optional<StatisticData> StatisticsData;
        std::optional<std::vector<GhostData>> TrackSkillGhosts;
    };

    // ---- Resolved objects ----
    class Region;
    class Tier;
    class Track;
    class GhostMetadata;
    template <typename TScheduleData>
    class RaceScheduleItem;
    class DailyRaceScheduleItem;
    class Challenge;
    class ChallengeReward;

    // Holding the objects through unique_ptr keeps each at a fixed address when the map moves its
    // entries. A pointer from FindTrack stays usable for as long as that track's entry is kept.
    template <typename T>
    using ObjectMap = engine::OrderedMap<std::string, std::unique_ptr<T>>;

    static constexpr std::string_view WorldRecordFallbackName = "Pitmoor";
    static constexpr std::string_view FetchTrackStatistics_FunctionName = "FetchTrackStatistics";

    TitleData();
    // Has to be defined where the nested classes are complete. They are only declared at this
    // point, and the unique_ptr members can't delete an incomplete type.
    ~TitleData() override;

    // A title asset over a connection and its bindings: the back-end
    // title-data binding in the game, a JSON database in tests and tools.
    static std::unique_ptr<TitleData> Asset(std::shared_ptr<DatabaseConnection> connection,
                                            std::vector<std::shared_ptr<DatabaseBinding>> bindings);

    // The server's UTC clock (KilnApplication::UTCServerTime once the
    // application core is in; the engine's UTC clock until then).
    static engine::DateTime UTCServerTime();
    // Static, so one clock serves all titles in the process. A test that sets its own clock also
    // changes the time seen by later code, including Track::TimeSinceStatisticDataSync, until
    // another clock is set.
    static void SetServerClock(std::function<engine::DateTime()> clock);

    // Empty when no parameters were bound, so test it before use. The level rules do this
    // themselves and fall back to level 1 and 0 points.
    const std::optional<TitleParameters>& Parameters() const { return mParameters; }
    const engine::OrderedMap<std::string, engine::OrderedMap<std::string, std::string>>& LocalisationStrings() const {
        return mLocalisationStrings;
    }
    const engine::OrderedMap<std::string, std::int32_t>& DeviceTiering() const { return mDeviceTiering; }

    // The one collection that is also handed out for changes. Removing an item destroys it, so
    // item pointers taken earlier from the schedule lookups must not be used afterwards.
    std::vector<std::unique_ptr<DailyRaceScheduleItem>>& DailyRaceSchedule() { return mDailyRaceScheduleItems; }
    const std::vector<std::unique_ptr<DailyRaceScheduleItem>>& DailyRaceSchedule() const {
        return mDailyRaceScheduleItems;
    }
    // The const covers the map and its pointers but not the objects behind them, since unique_ptr
    // doesn't pass constness on. Adding or removing entries is ruled out, while a caller could
    // still call an object's setters.
    const ObjectMap<Region>& Regions() const { return mRegions; }
    const ObjectMap<Tier>& Tiers() const { return mTiers; }
    const ObjectMap<Track>& Tracks() const { return mTracks; }
    const ObjectMap<Challenge>& Challenges() const { return mChallenges; }
    const ObjectMap<ChallengeReward>& ChallengeRewards() const { return mChallengeRewards; }
    const std::vector<std::string>& RegionsOrder() const { return mRegionsOrder; }
    // Null when there is no object of that id.
    const Region* FindRegion(const std::string& id) const;
    const Tier* FindTier(const std::string& id) const;
    // Hands out a track that can be changed, even from a const title, unlike the region and tier
    // lookups. Its statistics and ghosts can thus be updated in place.
    Track* FindTrack(const std::string& id) const;

    std::int32_t TotalTracks() const { return static_cast<std::int32_t>(mTracks.size()); }
    // A stored counter, as is the limited series one below, whereas TotalTracks asks the map
    // directly. Code that adds or removes tracks has to keep both counters in step with mTracks.
    std::int32_t TotalCampaignTracks() const { return mTotalCampaignTracks; }
    std::int32_t TotalLimitedSeriesTracks() const { return mTotalLimitedSeriesTracks; }
    std::int32_t XPLeaderboardSize() const { return mXPLeaderboardSize; }
    std::int32_t StatisticSize(const std::string& statisticName) const;

    // Asks the server for one track's statistics and rated ghosts when due.
    void FetchTrackStatistics(const std::string& trackId, bool forceUpdate);

    // Rules over the title (defined with the track rules).
    std::int32_t PointsForLevel(std::int32_t level) const;
    // Levels start at 1, and this reverses PointsForLevel. With 1000 points per level, 0 to 999
    // points are level 1 and 1000 points are level 2, while PointsForLevel(2) returns 1000, the
    // first total of that level.
    std::int32_t LevelForPoints(std::int32_t points) const;
    // Uses the title's stored leaderboard size as the maximum rank. While that size is still 0,
    // the given rank itself counts as the board size and the rating comes out as 0.
    float CalculateLeagueRating(std::int32_t currentRank) const;
    // Rates a rank from 100 for first place down to 0 for the last. On a board of 5, rank 2 gives
    // (5 - 2) * 100 / 4 = 75. Ranks are expected to start at 1; a rank of 0 would give more than
    // 100.
    static float CalculateLeagueRating(std::int32_t currentRank, std::int32_t maximumRank);

    // Schedule lookups (defined with the schedule); null for none.
    const DailyRaceScheduleItem* CurrentDailyRaceScheduleItem() const;
    const DailyRaceScheduleItem* PreviousDailyRaceScheduleItem() const;
    // Every entry whose rewards can be claimed now, in start order.
    std::vector<const DailyRaceScheduleItem*> ClaimableDailyRaceScheduleItems() const;
    const DailyRaceScheduleItem* NextProCupCashScheduleItem() const;
    const DailyRaceScheduleItem* GetDailyRaceScheduleItem(const std::string& uniqueId) const;
    const DailyRaceScheduleItem* GetDailyRaceScheduleItemForTrack(const std::string& trackId) const;

    // The server title-data keys of the binding Globals::TitleDataKey_All,
    // each mapped onto the bound field of the same name with the "m".
    static std::vector<DataKey> DataMappings();

    // For tests and tools that fill the title without a binding.
    struct Fields;
    // Fields is only declared here, which is enough for naming it as a parameter. A caller needs
    // the full definition further down.
    void SetBoundFields(Fields fields);

    // Parameters, LocalisationStrings and DeviceTiering read the bound fields directly and don't
    // depend on this rebuild. The region, tier, track, challenge and schedule collections are
    // separate members that do.
    void OnRefreshed() override;

    // Applies the answer of "FetchTrackStatistics" (the fetch's own reply,
    // or one a tool without the title's connection fetched itself).
    void OnTrackStatistics(std::optional<TrackStatisticsResult> result);

private:
    // The id is passed separately because a track record doesn't contain its own; it is the key
    // the record is stored under.
    void AddTrack(const std::string& trackId, const TrackData& record);
    std::int32_t NameIndex(const TrackData& record) const;

    // Bound fields, in the order the title declares them.
    std::optional<TitleParameters> mParameters;
    // Optional, like the parameters and the statistics, so that a value that was never delivered
    // can be told from an empty one. For the plain maps below, both cases look the same.
    std::optional<engine::OrderedMap<std::string, DailyRaceScheduleData>> mDailyRaceSchedule;
    std::optional<engine::OrderedMap<std::string, StatisticData>> mStatisticsData;
    engine::OrderedMap<std::string, engine::OrderedMap<std::string, std::string>> mLocalisationStrings;
    engine::OrderedMap<std::string, ChallengeData> mChallengeData;
    engine::OrderedMap<std::string, ChallengeRewardData> mChallengeRewardData;
    engine::OrderedMap<std::string, std::vector<GhostData>> mTrackSkillGhosts;
    engine::OrderedMap<std::string, TrackData> mTrackData;
    engine::OrderedMap<std::string, TierData> mTierData;
    engine::OrderedMap<std::string, RegionData> mRegionData;
    engine::OrderedMap<std::string, std::int32_t> mDeviceTiering;

    // Resolved.
    std::vector<std::unique_ptr<DailyRaceScheduleItem>> mDailyRaceScheduleItems;
    // Has to stay declared before mChallengeRewards. Members are destroyed in reverse order, so
    // the rewards, which hold plain pointers to challenges, go first.
    ObjectMap<Challenge> mChallenges;
    ObjectMap<ChallengeReward> mChallengeRewards;
    ObjectMap<Track> mTracks;
    ObjectMap<Tier> mTiers;
    ObjectMap<Region> mRegions;
    std::vector<std::string> mRegionsOrder;
    std::int32_t mTotalCampaignTracks = 0;
    std::int32_t mTotalLimitedSeriesTracks = 0;
    std::int32_t mXPLeaderboardSize = 0;

    // The server-function completions hold this weakly, so an answer that
    // arrives after the title is gone reaches nothing.
    std::shared_ptr<TitleData*> mLifeToken;
};

// The bound fields as one value, for SetBoundFields.
struct TitleData::Fields {
    // The optional members match those of the title, so a test can leave out a value altogether as
    // well as supply an empty one.
    std::optional<TitleData::TitleParameters> Parameters;
    std::optional<engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData>> DailyRaceSchedule;
    std::optional<engine::OrderedMap<std::string, TitleData::StatisticData>> StatisticsData;
    engine::OrderedMap<std::string, engine::OrderedMap<std::string, std::string>> LocalisationStrings;
    engine::OrderedMap<std::string, TitleData::ChallengeData> ChallengeData;
    engine::OrderedMap<std::string, TitleData::ChallengeRewardData> ChallengeRewardData;
    engine::OrderedMap<std::string, std::vector<TitleData::GhostData>> TrackSkillGhosts;
    engine::OrderedMap<std::string, TitleData::TrackData> TrackData;
    engine::OrderedMap<std::string, TitleData::TierData> TierData;
    engine::OrderedMap<std::string, TitleData::RegionData> RegionData;
    engine::OrderedMap<std::string, std::int32_t> DeviceTiering;
};

// Keeps its tiers as ids, so reaching a tier takes a lookup with TitleData::FindTier. The getters
// return references into this object, and their contents can change with the next SetData; copy a
// text that has to outlast a refresh.
class TitleData::Region {
public:
    const RegionData& Record() const { return mRecord; }
    const std::string& Id() const { return mId; }
    std::int32_t Index() const { return mIndex; }
    const std::string& IconImagePath() const { return mIconImagePath; }
    const std::string& CarImagePath() const { return mCarImagePath; }
    const std::vector<std::string>& Tiers() const { return mTiers; }
    const std::string& NameStringId() const { return mRecord.NameStringId; }
    const std::string& VehicleClassId() const { return mRecord.VehicleClassId; }
    const std::string& DefaultVehicleId() const { return mRecord.DefaultVehicleId; }
    const std::string& IconImageId() const { return mRecord.IconImageId; }
    const std::string& CarImageId() const { return mRecord.CarImageId; }
    kiln::RaceType RaceType() const { return mRecord.RaceType; }

    void SetData(const std::string& id, std::int32_t index, const RegionData& record);
    // Gives write access to the list that Tiers() shows, so it can be filled separately from
    // SetData.
    std::vector<std::string>& MutableTiers() { return mTiers; }

private:
    RegionData mRecord;
    std::string mId;
    std::int32_t mIndex = -1;
    std::string mIconImagePath;
    std::string mCarImagePath;
    std::vector<std::string> mTiers;
    // Optional so that "no hash stored yet" differs from a hash that happens to be 0.
    std::optional<std::int32_t> mHash;
};

// Combines its record with a position and a race type passed in from outside, since TierData has
// neither.
class TitleData::Tier {
public:
    const TierData& Record() const { return mRecord; }
    const std::string& Id() const { return mId; }
    std::int32_t Index() const { return mIndex; }
    // The position is cast straight to the enumeration, so the order in which tiers are numbered
    // must follow the enumerator values. Before SetData the position is -1, which stands for no
    // tier.
    kiln::TierDifficulty TierDifficulty() const { return static_cast<kiln::TierDifficulty>(mIndex); }
    kiln::RaceType RaceType() const { return mRaceType; }
    const std::string& BackgroundImagePath() const { return mBackgroundImagePath; }
    const std::string& UnlockEventKey() const { return mUnlockEventKey; }
    const std::vector<std::string>& Tracks() const { return mTracks; }
    const std::string& FullName() const { return mFullName; }
    const std::string& LocalisedLockText() const { return mLocalisedLockText; }
    bool Localised() const { return mLocalised; }
    const std::string& RegionId() const { return mRecord.RegionId; }
    const std::string& NameStringId() const { return mRecord.NameStringId; }
    const std::string& BackgroundImageId() const { return mRecord.BackgroundImageId; }
    std::int32_t MedalLockCount() const { return mRecord.MedalLockCount; }
    Medal MedalLockType() const { return mRecord.MedalLockType; }

    void SetData(const std::string& id, std::int32_t index, kiln::RaceType raceType, const TierData& record);
    // Separate from SetData, so display texts can be replaced without supplying the record again.
    // The names arrive already localised.
    void SetLocalisationData(const std::string& localisedRegionName, const std::string& localisedTierName,
                             const std::string& localisedLockText);
    std::vector<std::string>& MutableTracks() { return mTracks; }

private:
    TierData mRecord;
    std::string mId;
    std::int32_t mIndex = -1;
    kiln::RaceType mRaceType = kiln::RaceType::Campaign;
    std::string mBackgroundImagePath;
    std::string mUnlockEventKey;
    std::vector<std::string> mTracks;
    std::string mFullName;
    std::string mLocalisedLockText;
    bool mLocalised = false;
    std::optional<std::int32_t> mHash;
};

class TitleData::GhostMetadata {
public:
    const GhostData& Record() const { return mRecord; }
    const std::string& TrackId() const { return mTrackId; }
    // Chosen by the caller of SetData, while the fallback flag isn't a parameter there and isn't
    // part of the record either.
    bool IsRatingGhost() const { return mIsRatingGhost; }
    // Matters for ties: IsPlayerRanked lets a player who equals a fallback ghost's time take the
    // rank, but a tie with a real player's ghost isn't enough.
    bool IsFallback() const { return mIsFallback; }
    // The stored hash of this metadata. It is a different number from HashKey, which addresses the
    // downloaded ghost, so the two can't be exchanged.
    std::int32_t HashCode() const { return mHash; }
    const std::string& Id() const { return mRecord.Id; }
    const std::string& Name() const { return mRecord.Name; }
    std::int32_t Time() const { return mRecord.Time; }
    std::int32_t LeaderboardRating() const { return mRecord.Rating; }
    std::int32_t Rank() const { return mRecord.Rank; }
    bool VerifiedGhost() const { return mRecord.VerifiedGhost; }
    // TrackLegendSkillRating - Rating (defined with the track rules).
    std::int32_t TrackSkillRating() const;
    // The key the ghost service keeps a downloaded ghost under.
    std::int32_t HashKey() const;

    void SetData(const GhostData& record, const std::string& trackId, bool isRatingGhost);

private:
    GhostData mRecord;
    std::string mTrackId;
    bool mIsRatingGhost = false;
    bool mIsFallback = false;
    std::int32_t mHash = 0;
};

// Brings together data from several sources, each with its own setter: the record, the localised
// names, the statistics and the ghosts. This split lets a track's statistics and ghosts be renewed
// without touching the rest.
class TitleData::Track {
public:
    const TrackData& Record() const { return mRecord; }
    const std::string& Id() const { return mId; }
    std::int32_t Index() const { return mIndex; }
    std::int32_t TierIndex() const { return mTierIndex; }
    // Returns the same number as TierIndex, as a plain integer, whereas Tier::TierDifficulty
    // returns the enumeration. It is -1 for a track whose tier is unknown.
    std::int32_t TierDifficulty() const { return mTierIndex; }
    std::int32_t NameIndex() const { return mNameIndex; }
    const std::string& IconName() const { return mIconName; }
    const std::string& ImagePath() const { return mImagePath; }
    const std::string& UnlockEventKey() const { return mUnlockEventKey; }
    const std::string& ShortName() const { return mShortName; }
    const std::string& FullName() const { return mFullName; }
    bool Localised() const { return mLocalised; }
    const std::string& StatisticName() const { return mStatisticName; }
    std::int32_t StatisticVersion() const { return mStatisticVersion; }
    std::int32_t StatisticPlayerCount() const { return mStatisticPlayerCount; }
    // The entries are finish times, not ratings: CalculateTrackSkillRating compares them with a
    // time and derives the rating from the position of the match. The table is only usable with
    // exactly Globals::PercentileSize entries.
    const std::optional<std::vector<std::int32_t>>& TrackSkillRatings() const { return mTrackSkillRatings; }
    engine::DateTime StatisticDataSyncTime() const { return mStatisticDataSyncTime; }
    const std::vector<std::unique_ptr<GhostMetadata>>& TrackSkillGhosts() const { return mTrackSkillGhosts; }
    const std::string& LegendId() const { return mLegendId; }
    const std::string& LegendName() const { return mLegendName; }
    std::int32_t LegendTime() const { return mLegendTime; }
    // While this is set, the legend time is no real player's result, and CalculateTrackSkillRating
    // skips its special case for equalling it.
    bool LegendIsFallback() const { return mLegendIsFallback; }
    const std::string& RegionId() const { return mRecord.RegionId; }
    const std::string& TierId() const { return mRecord.TierId; }
    const std::string& SceneName() const { return mRecord.SceneName; }
    kiln::RaceType RaceType() const { return mRecord.RaceType; }
    std::int32_t QualifyingTime() const { return mRecord.QualifyingTime; }
    const std::vector<std::int32_t>& MedalTimes() const { return mRecord.MedalTimes; }
    const std::vector<std::int32_t>& XPReward() const { return mRecord.XPReward; }

    // The refresh's application of the record; index and tier index are -1
    // when the track's tier is unknown.
    void SetData(const TrackData& record, const std::string& id, std::int32_t index, std::int32_t tierIndex,
                 std::int32_t nameIndex);
    void SetLocalisationData(const std::string& localisedRegionName, const std::string& localisedTierName);
    void SetStatisticData(const StatisticData* statisticData);
    void SetGhostData(const std::string& benchmarkPlayerId, const std::vector<GhostData>* trackSkillGhosts);

    // Rules (defined with the track rules).
    engine::TimeSpan TimeSinceStatisticDataSync() const;
    // Returns -1 for no time (0 or less) and 0 for a time slower than the whole table or when
    // there is no usable table. Callers can thus tell "not driven" from "driven, but unrated".
    std::int32_t CalculateTrackSkillRating(const std::string& playerId, std::int32_t time) const;
    // The medal of a time by inclusive limits; no time (0 or less) earns None,
    // and limits missing from a short array count as not reached.
    static Medal MedalForTime(const std::vector<std::int32_t>& medalTimes, std::int32_t time);
    Medal MedalForTime(std::int32_t time) const { return MedalForTime(mRecord.MedalTimes, time); }
    // Campaign tracks only (0 otherwise); no time (0 or less) earns nothing.
    std::int32_t PointsForTrackTime(std::int32_t finishTime, float xpPerMillisecond) const;
    // Adds the medal bonuses to the time points. With limits 70000, 65000 and 60000 and rewards
    // 10, 20 and 30, a finish of 64000 meets the first two and adds 30. A finish of exactly 0 gets
    // no bonus.
    std::int32_t PointsForTrackTimeMedals(std::int32_t finishTime, float xpPerMillisecond) const;
    // Null when no ghost has the rank, and also when the ghost that has it isn't rated above
    // Globals::Top10SkillRating. The pointer belongs to the track's ghost list.
    const GhostMetadata* GetRankedGhost(std::int32_t rank) const;
    // Tells whether a player with this time holds or would take the given rank. It is false for a
    // track without ghosts, since there is nothing to compare with.
    bool IsPlayerRanked(std::int32_t rank, std::int32_t time, const std::string& id) const;

private:
    TrackData mRecord;
    std::string mId;
    std::int32_t mIndex = -1;
    std::int32_t mTierIndex = -1;
    std::int32_t mNameIndex = -1;
    std::string mIconName;
    std::string mImagePath;
    std::string mUnlockEventKey;
    std::string mShortName;
    std::string mFullName;
    bool mLocalised = false;
    std::string mStatisticName;
    std::int32_t mStatisticVersion = 0;
    std::int32_t mStatisticPlayerCount = 0;
    std::optional<std::vector<std::int32_t>> mTrackSkillRatings;
    // Starting at the earliest date makes a track that was never synchronised look extremely out
    // of date, so an age check needs no special case for it.
    engine::DateTime mStatisticDataSyncTime = engine::DateTime::MinValue;
    std::vector<std::unique_ptr<GhostMetadata>> mTrackSkillGhosts;
    std::string mLegendId;
    std::string mLegendName;
    std::int32_t mLegendTime = 0;
    bool mLegendIsFallback = false;
    std::optional<std::int32_t> mHash;
};

// A schedule entry over its record type; dates are parsed as UTC.
template <typename TScheduleData>
class TitleData::RaceScheduleItem {
public:
    virtual ~RaceScheduleItem() = default;

    const TScheduleData& Data() const { return mData; }
    std::int32_t HashCode() const { return mHash; }
    const std::string& UniqueId() const { return mUniqueId; }
    engine::DateTime StartDate() const { return mStartDate; }
    engine::DateTime EndDate() const { return mEndDate; }
    engine::DateTime RewardClaimStartDate() const { return mRewardClaimStartDate; }
    engine::DateTime RewardExpireDate() const { return mRewardExpireDate; }
    const std::string& TrackId() const { return mData.TrackId; }
    const std::string& StatisticName() const { return mData.StatisticName; }
    const std::string& StartDateUTC() const { return mData.StartDateUTC; }
    const std::string& EndDateUTC() const { return mData.EndDateUTC; }
    const std::string& RewardClaimStartDateUTC() const { return mData.RewardClaimStartDateUTC; }
    const std::string& RewardExpireDateUTC() const { return mData.RewardExpireDateUTC; }

    // Copies the record first, because the dates are then parsed from the copy. A date that can't
    // be parsed becomes the earliest date, so an entry with an unreadable end counts as long over.
    // A text of 10:00 with the zone +02:00 is stored as 08:00.
    void SetData(const std::string& id, const TScheduleData& scheduleData) {
        mUniqueId = id;
        mData = scheduleData;
        mHash = scheduleData.Hash();
        mStartDate = ParseServerDate(mData.StartDateUTC);
        mEndDate = ParseServerDate(mData.EndDateUTC);
        mRewardClaimStartDate = ParseServerDate(mData.RewardClaimStartDateUTC);
        mRewardExpireDate = ParseServerDate(mData.RewardExpireDateUTC);
    }

protected:
    // Protected rather than private, so that a derived item can offer getters for the members its
    // record type adds.
    TScheduleData mData;

private:
    std::string mUniqueId;
    std::int32_t mHash = 0;
    engine::DateTime mStartDate;
    engine::DateTime mEndDate;
    engine::DateTime mRewardClaimStartDate;
    engine::DateTime mRewardExpireDate;
};

// Fixes the record type to the daily one and adds its getters and reward rules. The rules are
// const and take what they need about the player as arguments, so an item holds no player state.
class TitleData::DailyRaceScheduleItem : public RaceScheduleItem<DailyRaceScheduleData> {
public:
    LimitedSeriesType Category() const { return mData.Category; }
    const std::string& CurrencyId() const { return mData.CurrencyId; }
    const std::vector<std::int32_t>& RewardTiers() const { return mData.RewardTiers; }
    const std::string& RankCurrencyId() const { return mData.RankCurrencyId; }
    const std::vector<std::int32_t>& RankRewards() const { return mData.RankRewards; }
    const std::optional<std::vector<std::string>>& Regions() const { return mData.Regions; }

    // Defined with the schedule.
    bool CanClaimRewards() const;
    // The same at a given instant (the back-end service's own clock).
    bool CanClaimRewards(engine::DateTime now) const;
    std::int32_t CalculateRewardForSkillRating(std::int32_t trackSkillRating) const;
    std::int32_t CalculateRank(const std::vector<std::unique_ptr<GhostMetadata>>& trackSkillGhosts, std::int32_t time,
                               std::int32_t trackSkillRating, const std::string& playerId, bool matchOnTime) const;
    std::int32_t GetRewardForRank(std::int32_t rank) const;
    std::int32_t Priority() const;
    bool ResolveData(const std::string& playerCountryCode) const;
};

class TitleData::Challenge {
public:
    const ChallengeData& Record() const { return mRecord; }
    const std::string& Id() const { return mId; }
    std::int32_t HashCode() const { return mHash; }
    const std::string& DescriptionStringId() const { return mRecord.DescriptionStringId; }
    const std::string& ShortDescriptionStringId() const { return mRecord.ShortDescriptionStringId; }
    const std::string& ProgressStringId() const { return mRecord.ProgressStringId; }
    const std::string& Function() const { return mRecord.Function; }
    std::int32_t Value() const { return mRecord.Value; }

    void SetData(const std::string& id, const ChallengeData& record);

private:
    ChallengeData mRecord;
    std::string mId;
    std::int32_t mHash = 0;
};

// Joins a reward record with its challenge. The pointer doesn't own the challenge, so the reward
// must not be used after that challenge is gone.
class TitleData::ChallengeReward {
public:
    const ChallengeRewardData& Record() const { return mRecord; }
    // Null until SetData supplies a challenge, so test it before use. The return type is qualified
    // because this method's name hides the class name in here.
    const TitleData::Challenge* Challenge() const { return mChallenge; }
    std::int32_t HashCode() const { return mHash; }
    std::int32_t PrizeStd() const { return mRecord.PrizeStd; }
    const std::string& Override() const { return mRecord.Override; }

    // The caller looks the challenge up; this class has no access to the title's map and can't
    // resolve ChallengeId itself.
    void SetData(const ChallengeRewardData& record, const TitleData::Challenge* challenge);

private:
    ChallengeRewardData mRecord;
    const TitleData::Challenge* mChallenge = nullptr;
    std::int32_t mHash = 0;
};

}  // namespace kiln
