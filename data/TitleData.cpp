/*
 * Holds the game's title data twice: as raw records keyed by id, filled by the bindings, and as
 * resolved objects with indices, image paths and links between them. OnRefreshed rebuilds the
 * second from the first, going from regions to tiers to tracks because each step looks up its
 * parent and takes its index from the parent's list so far. FetchTrackStatistics later updates
 * single tracks from a server function, through the same setters that AddTrack uses. Content
 * hashes let regions, tiers and tracks keep derived strings when their record is unchanged.
 */
#include "data/TitleData.h"

#include "core/ghosts/GhostHashKey.h"

#include "core/log/Logger.h"
#include "data/ContentHash.h"
#include "data/Globals.h"
#include "engine/json/ClientJsonPlugin.h"

#include <algorithm>
#include <utility>

namespace kiln {

// ---- Record tables and hashes ----

KILN_FIELD_TABLE(TitleData::TitleParameters, engine::Reflected, KILN_FIELD(XPPerLevel), KILN_FIELD(XPPerMillisecond),
                 KILN_FIELD(BenchmarkId), KILN_FIELD(TierDatabaseVersion), KILN_FIELD(ChallengeRefreshDuration),
                 KILN_FIELD(ChallengesVersion), KILN_FIELD(ChallengeTypeLimit), KILN_FIELD(MaximumActiveChallenges),
                 KILN_FIELD(ECPerLevel))

std::int32_t TitleData::TitleParameters::Hash() const {
    // The hash does not follow the field table: a field added to the table above enters it only
    // through an Add of its own here. The same holds for the other records below.
    return ContentHash()
        .Add(XPPerLevel)
        .Add(XPPerMillisecond)
        .Add(BenchmarkId)
        .Add(TierDatabaseVersion)
        .Add(ChallengeRefreshDuration)
        .Add(ChallengesVersion)
        .Add(ChallengeTypeLimit)
        .Add(MaximumActiveChallenges)
        .Add(ECPerLevel)
        .Value();
}

KILN_FIELD_TABLE(TitleData::RaceScheduleData, engine::Reflected, KILN_FIELD(TrackId), KILN_FIELD(TrackDataId),
                 KILN_FIELD(StatisticName), KILN_FIELD(StartDateUTC), KILN_FIELD(EndDateUTC),
                 KILN_FIELD(RewardClaimStartDateUTC), KILN_FIELD(RewardExpireDateUTC))

std::int32_t TitleData::RaceScheduleData::Hash() const {
    return ContentHash()
        .Add(TrackId)
        .Add(TrackDataId)
        .Add(StatisticName)
        .Add(StartDateUTC)
        .Add(EndDateUTC)
        .Add(RewardClaimStartDateUTC)
        .Add(RewardExpireDateUTC)
        .Value();
}

KILN_FIELD_TABLE(TitleData::DailyRaceScheduleData, TitleData::RaceScheduleData, KILN_FIELD(Category),
                 KILN_FIELD(CurrencyId), KILN_FIELD(RewardTiers), KILN_FIELD(RankCurrencyId), KILN_FIELD(RankRewards),
                 KILN_FIELD(Regions))

std::int32_t TitleData::DailyRaceScheduleData::Hash() const {
    // The base's hash already holds the leading 1; the rest folds in.
    return ContentHash()
        .Add(RaceScheduleData::Hash() ^ 1)
        .Add(Category)
        .Add(CurrencyId)
        .Add(RewardTiers)
        .Add(RankCurrencyId)
        .Add(RankRewards)
        .Add(Regions)
        .Value();
}

KILN_FIELD_TABLE(TitleData::ChallengeData, engine::Reflected, KILN_FIELD(DescriptionStringId),
                 KILN_FIELD(ShortDescriptionStringId), KILN_FIELD(ProgressStringId), KILN_FIELD(Function),
                 KILN_FIELD(Value))

std::int32_t TitleData::ChallengeData::Hash() const {
    return ContentHash()
        .Add(DescriptionStringId)
        .Add(ShortDescriptionStringId)
        .Add(ProgressStringId)
        .Add(Function)
        .Add(Value)
        .Value();
}

KILN_FIELD_TABLE(TitleData::ChallengeRewardData, engine::Reflected, KILN_FIELD(ChallengeId), KILN_FIELD(PrizeStd),
                 KILN_FIELD(Override))

std::int32_t TitleData::ChallengeRewardData::Hash() const {
    return ContentHash().Add(ChallengeId).Add(PrizeStd).Add(Override).Value();
}

KILN_FIELD_TABLE(TitleData::RegionData, engine::Reflected, KILN_FIELD(NameStringId), KILN_FIELD(VehicleClassId),
                 KILN_FIELD(DefaultVehicleId), KILN_FIELD(IconImageId), KILN_FIELD(CarImageId),
                 KILN_FIELD(BackgroundImageId), KILN_FIELD(RaceType))

std::int32_t TitleData::RegionData::Hash() const {
    // Region::SetData compares this value with the stored one to decide whether to rebuild the
    // image paths.
    return ContentHash()
        .Add(NameStringId)
        .Add(VehicleClassId)
        .Add(DefaultVehicleId)
        .Add(IconImageId)
        .Add(CarImageId)
        .Add(BackgroundImageId)
        .Add(RaceType)
        .Value();
}

KILN_FIELD_TABLE(TitleData::TierData, engine::Reflected, KILN_FIELD(RegionId), KILN_FIELD(NameStringId),
                 KILN_FIELD(BackgroundImageId), KILN_FIELD(MedalLockCount), KILN_FIELD(MedalLockType))

std::int32_t TitleData::TierData::Hash() const {
    // A change in one of these fields makes Tier::SetData rebuild its strings and ask for new
    // localised text.
    return ContentHash()
        .Add(RegionId)
        .Add(NameStringId)
        .Add(BackgroundImageId)
        .Add(MedalLockCount)
        .Add(MedalLockType)
        .Value();
}

KILN_FIELD_TABLE(TitleData::TrackData, engine::Reflected, KILN_FIELD(RegionId), KILN_FIELD(TierId),
                 KILN_FIELD(SceneName), KILN_FIELD(RaceType), KILN_FIELD(QualifyingTime), KILN_FIELD(MedalTimes),
                 KILN_FIELD(XPReward))

std::int32_t TitleData::TrackData::Hash() const {
    // Track::SetData uses this the same way, so a new medal time also resets the track's localised
    // flag.
    return ContentHash()
        .Add(RegionId)
        .Add(TierId)
        .Add(SceneName)
        .Add(RaceType)
        .Add(QualifyingTime)
        .Add(MedalTimes)
        .Add(XPReward)
        .Value();
}

KILN_FIELD_TABLE(TitleData::StatisticData, engine::Reflected, KILN_FIELD(Percentiles), KILN_FIELD(Name),
                 KILN_FIELD(Size), KILN_FIELD(Version))

std::int32_t TitleData::StatisticData::Hash() const {
    return ContentHash().Add(Percentiles).Add(Name).Add(Size).Add(Version).Value();
}

KILN_FIELD_TABLE(TitleData::GhostData, engine::Reflected, KILN_FIELD(Id), KILN_FIELD(Name), KILN_FIELD(Time),
                 KILN_FIELD(Rating), KILN_FIELD(Rank), KILN_FIELD(StatisticName), KILN_FIELD(StatisticVersion),
                 KILN_FIELD(VerifiedGhost))

std::int32_t TitleData::GhostData::Hash() const {
    return ContentHash()
        .Add(Id)
        .Add(Name)
        .Add(Time)
        .Add(Rating)
        .Add(Rank)
        .Add(StatisticName)
        .Add(StatisticVersion)
        .Add(VerifiedGhost)
        .Value();
}

// FetchTrackStatistics turns this record into the JSON argument of the server call.
KILN_FIELD_TABLE(TitleData::FetchTrackStatisticsArguments, engine::Reflected, KILN_FIELD(TrackId))

KILN_FIELD_TABLE(TitleData::TrackStatisticsResult, engine::Reflected, KILN_FIELD(TrackId), KILN_FIELD(StatisticsData),
                 KILN_FIELD(TrackSkillGhosts))

KILN_FIELD_TABLE(TitleData, Database, KILN_PRIVATE_FIELD(mParameters), KILN_PRIVATE_FIELD(mDailyRaceSchedule),
                 KILN_PRIVATE_FIELD(mStatisticsData), KILN_PRIVATE_FIELD(mLocalisationStrings),
                 KILN_PRIVATE_FIELD(mChallengeData), KILN_PRIVATE_FIELD(mChallengeRewardData),
                 KILN_PRIVATE_FIELD(mTrackSkillGhosts), KILN_PRIVATE_FIELD(mTrackData), KILN_PRIVATE_FIELD(mTierData),
                 KILN_PRIVATE_FIELD(mRegionData), KILN_PRIVATE_FIELD(mDeviceTiering))

// ---- Server dates ----

engine::DateTime ParseServerDate(const std::string& text) {
    // A text that does not parse is logged and becomes the minimum date, so callers get a value
    // rather than an error and must expect one far in the past.
    const std::optional<engine::DateTime> parsed = engine::DateTime::TryParse(text);
    if (!parsed) {
        Logger::LogError("Could not parse server date '" + text + "'.");
        return engine::DateTime::MinValue;
    }
    // The ticks are taken over as they are and only the kind is set to UTC; no time zone shift
    // happens here.
    return engine::DateTime(parsed->Ticks(), engine::DateTimeKind::Utc);
}

}  // namespace kiln

namespace kiln {

// The token holds this object's address and dies with it. Pending server callbacks keep a weak
// pointer to it and so notice when the object is gone. The address is stored once, so the object
// must not move in memory.
TitleData::TitleData() : mLifeToken(std::make_shared<TitleData*>(this)) {}
TitleData::~TitleData() = default;

std::unique_ptr<TitleData> TitleData::Asset(std::shared_ptr<DatabaseConnection> connection,
                                            std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
    auto asset = std::make_unique<TitleData>();
    // A new object has its connection and bindings but no records; its lookups find nothing until
    // a refresh has filled it.
    asset->_connection = std::move(connection);
    asset->_bindings = std::move(bindings);
    return asset;
}

}  // namespace kiln

namespace kiln {

namespace {

constexpr std::string_view TrackMenuResourceKey = Globals::UITrackMenuDataResourceKey;
constexpr std::string_view TrackCommonResourceKey = Globals::UITrackCommonDataResourceKey;

std::string ResourcePath(std::string_view group, const std::string& name) {
    return std::string(group) + "/" + name;
}

std::function<engine::DateTime()>& ServerClock() {
    // Created on first use and shared by all TitleData objects. It stays empty until
    // SetServerClock is called.
    static std::function<engine::DateTime()> clock;
    return clock;
}

template <typename T>
T& Obtain(TitleData::ObjectMap<T>& map, const std::string& id) {
    // The subscript adds a null entry for a new id, filled just below. A known id gets its
    // existing object back, so pointers to it survive a refresh with their contents renewed.
    std::unique_ptr<T>& object = map[id];
    if (!object) {
        object = std::make_unique<T>();
    }
    return *object;
}

template <typename T>
T* FindObject(const TitleData::ObjectMap<T>& map, const std::string& id) {
    // A const map of unique pointers still gives out mutable objects, which is how the const
    // FindTrack can return a Track that callers may change.
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second.get();
}

}  // namespace

engine::DateTime TitleData::UTCServerTime() {
    const auto& clock = ServerClock();
    // Without a server clock the device's own UTC time is used.
    return clock ? clock() : engine::DateTime::UtcNow();
}

void TitleData::SetServerClock(std::function<engine::DateTime()> clock) { ServerClock() = std::move(clock); }

const TitleData::Region* TitleData::FindRegion(const std::string& id) const { return FindObject(mRegions, id); }
const TitleData::Tier* TitleData::FindTier(const std::string& id) const { return FindObject(mTiers, id); }
TitleData::Track* TitleData::FindTrack(const std::string& id) const { return FindObject(mTracks, id); }

std::int32_t TitleData::StatisticSize(const std::string& statisticName) const {
    if (!mStatisticsData) {
        // Missing statistics and an unknown name both give 0, so a caller cannot tell them from an
        // empty leaderboard.
        return 0;
    }
    const auto found = mStatisticsData->find(statisticName);
    return found == mStatisticsData->end() ? 0 : found->second.Size;
}

std::vector<DataKey> TitleData::DataMappings() {
    std::vector<DataKey> mappings;
    for (const char* key : {"Parameters", "DailyRaceSchedule", "StatisticsData", "LocalisationStrings", "ChallengeData",
                            "ChallengeRewardData", "TrackSkillGhosts", "TrackData", "TierData", "RegionData",
                            "DeviceTiering"}) {
        // The server key "TrackData" maps to the field "mTrackData". The field names must match
        // the private fields in the table above, so a renamed field needs its key changed as well.
        mappings.emplace_back(key, std::string("m") + key);
    }
    return mappings;
}

void TitleData::SetBoundFields(Fields fields) {
    // Replaces only the raw records, and all of them: a part left unset in `fields` clears what
    // was there. The resolved objects stay as they were until OnRefreshed runs.
    mParameters = std::move(fields.Parameters);
    mDailyRaceSchedule = std::move(fields.DailyRaceSchedule);
    mStatisticsData = std::move(fields.StatisticsData);
    mLocalisationStrings = std::move(fields.LocalisationStrings);
    mChallengeData = std::move(fields.ChallengeData);
    mChallengeRewardData = std::move(fields.ChallengeRewardData);
    mTrackSkillGhosts = std::move(fields.TrackSkillGhosts);
    mTrackData = std::move(fields.TrackData);
    mTierData = std::move(fields.TierData);
    mRegionData = std::move(fields.RegionData);
    mDeviceTiering = std::move(fields.DeviceTiering);
}

void TitleData::OnRefreshed() {
    mXPLeaderboardSize = StatisticSize("XP");

    // Challenges come before the rewards, which look them up. Nothing is erased from this map, so
    // an id that left the data keeps its last object.
    for (const auto& [id, record] : mChallengeData) {
        Obtain(mChallenges, id).SetData(id, record);
    }

    for (const auto& [id, record] : mChallengeRewardData) {
        ChallengeReward& reward = Obtain(mChallengeRewards, id);
        const Challenge* challenge = FindObject(mChallenges, record.ChallengeId);
        // The reward is still kept, with a null challenge, so its users must check for that.
        if (challenge == nullptr) {
            Logger::Log("Could not find challenge " + record.ChallengeId + " for reward " + id);
        }
        reward.SetData(record, challenge);
    }

    // These items are built anew on each refresh, unlike the mapped objects, so a pointer to one
    // must not be held across it.
    mDailyRaceScheduleItems.clear();
    if (mDailyRaceSchedule) {
        for (const auto& [id, record] : *mDailyRaceSchedule) {
            auto item = std::make_unique<DailyRaceScheduleItem>();
            item->SetData(id, record);
            mDailyRaceScheduleItems.push_back(std::move(item));
        }
        // Stable, so entries with equal starts keep server order on every run.
        std::stable_sort(mDailyRaceScheduleItems.begin(), mDailyRaceScheduleItems.end(),
                         [](const auto& a, const auto& b) { return a->StartDate() < b->StartDate(); });
    }

    // Holds the region ids in record order, so the position of an id here equals the index given
    // to its region.
    mRegionsOrder.clear();
    std::int32_t regionIndex = 0;
    for (const auto& [id, record] : mRegionData) {
        // SetData also empties the region's tier list, which the next loop fills again and
        // measures.
        Obtain(mRegions, id).SetData(id, regionIndex++, record);
        mRegionsOrder.push_back(id);
    }

    for (const auto& [id, record] : mTierData) {
        Region* region = FindObject(mRegions, record.RegionId);
        if (region == nullptr) {
            // Without its region a tier has no index or race type: it is left out.
            Logger::Log("Could not find region " + record.RegionId + " for tier " + id);
            continue;
        }
        // The index is the number of tiers already listed: the region's first tier gets 0, the
        // next 1. The id must therefore be appended after this call, not before.
        Obtain(mTiers, id).SetData(id, static_cast<std::int32_t>(region->Tiers().size()), region->RaceType(), record);
        region->MutableTiers().push_back(id);
    }

    // AddTrack counts up from here, so without the reset each refresh would add to the last
    // totals.
    mTotalCampaignTracks = 0;
    mTotalLimitedSeriesTracks = 0;
    // Only campaign tracks are added straight from their records. The others enter through the
    // schedule below, so a daily record without a schedule entry gets no track.
    for (const auto& [id, record] : mTrackData) {
        if (record.RaceType == RaceType::Campaign) {
            AddTrack(id, record);
        }
    }
    if (mDailyRaceSchedule) {
        for (const auto& [id, entry] : *mDailyRaceSchedule) {
            // An entry names two ids: TrackDataId finds the record, while TrackId becomes the id
            // of the track. Two entries can thus share one record and still be separate tracks
            // with their own statistics. An unknown TrackDataId is passed over.
            const auto found = mTrackData.find(entry.TrackDataId);
            if (found != mTrackData.end()) {
                AddTrack(entry.TrackId, found->second);
            }
        }
    }
}

std::int32_t TitleData::NameIndex(const TrackData& record) const {
    // Gives the zero-based number used in a track's display name: how many records of the same
    // region and tier come before the scene. For a daily track the tier is ignored.
    std::int32_t count = 0;
    for (const auto& [id, other] : mTrackData) {
        // Compares scenes, not ids, so records that share a scene share a number. With scenes A, B
        // and C in one tier, C stops after two counted records and gets 2, shown as "03".
        if (other.SceneName == record.SceneName) {
            break;
        }
        if (other.RegionId == record.RegionId &&
            (record.RaceType == RaceType::Daily || other.TierId == record.TierId)) {
            ++count;
        }
    }
    return count;
}

void TitleData::AddTrack(const std::string& trackId, const TrackData& record) {
    Tier* tier = FindObject(mTiers, record.TierId);
    if (tier == nullptr) {
        // Without its tier a track has no index: it is left out.
        Logger::LogError("Could not find tier " + record.TierId + " for track " + trackId);
        return;
    }
    Track& track = Obtain(mTracks, trackId);
    // The list size serves as the index, so this must run before the id is appended below. The
    // tier's list was emptied by its SetData in the same refresh.
    track.SetData(record, trackId, static_cast<std::int32_t>(tier->Tracks().size()), tier->Index(), NameIndex(record));

    const StatisticData* statistic = nullptr;
    // Declared out here because `statistic` may point to it until SetStatisticData has copied the
    // values.
    StatisticData empty;
    if (mStatisticsData) {
        const auto found = mStatisticsData->find(trackId);
        if (found != mStatisticsData->end()) {
            statistic = &found->second;
        }
    }
    if (statistic == nullptr) {
        // A track without statistics gets a row of zeros under its own id, so its ratings have the
        // usual length.
        empty.Percentiles = std::vector<std::int32_t>(Globals::PercentileSize, 0);
        empty.Name = trackId;
        statistic = &empty;
    }
    // Must come before SetGhostData, which reads the ratings set here to mark rating ghosts and to
    // pick a fallback time.
    track.SetStatisticData(statistic);

    const auto ghosts = mTrackSkillGhosts.find(trackId);
    // No ghost entry passes null, which leaves the track's present ghosts in place but still works
    // out the legend again.
    track.SetGhostData(mParameters ? mParameters->BenchmarkId : std::string(),
                       ghosts == mTrackSkillGhosts.end() ? nullptr : &ghosts->second);

    tier->MutableTracks().push_back(trackId);
    // Other race types are added to the tier but to neither total.
    if (record.RaceType == RaceType::Daily) {
        ++mTotalLimitedSeriesTracks;
    } else if (record.RaceType == RaceType::Campaign) {
        ++mTotalCampaignTracks;
    }
}

void TitleData::FetchTrackStatistics(const std::string& trackId, bool forceUpdate) {
    const Track* track = FindTrack(trackId);
    if (track == nullptr) {
        return;
    }
    float intervalSeconds = 0.0f;
    if (track->RaceType() == RaceType::Daily) {
        intervalSeconds = Globals::DailyTrackStatisticSyncInterval;
    } else if (track->RaceType() == RaceType::Campaign) {
        intervalSeconds = Globals::LeagueTrackStatisticSyncInterval;
    } else {
        // Other race types have no interval and are not fetched, even when `forceUpdate` is set.
        return;
    }
    const engine::TimeSpan sinceSync = UTCServerTime() - track->StatisticDataSyncTime();
    // With an interval of 60 seconds, a call 59 seconds after the last sync returns here and one
    // at 60 goes on. The sync time moves when statistics are stored, not when the request is sent.
    if (!forceUpdate && sinceSync < engine::TimeSpan::FromSeconds(static_cast<double>(intervalSeconds))) {
        return;
    }
    FetchTrackStatisticsArguments arguments;
    arguments.TrackId = trackId;
    // The callback may run after this object is destroyed, so it holds the weak token instead of
    // `this`. Locking keeps the token alive, not the object, so callback and destruction must not
    // run at the same time.
    std::weak_ptr<TitleData*> life = mLifeToken;
    Run<std::optional<TrackStatisticsResult>>(
        std::string(FetchTrackStatistics_FunctionName), engine::ClientJsonPlugin::ToJson(arguments),
        std::function<void(std::optional<TrackStatisticsResult>)>(
            [life](std::optional<TrackStatisticsResult> result) {
                if (const auto self = life.lock()) {
                    (*self)->OnTrackStatistics(std::move(result));
                }
            }));
}

void TitleData::OnTrackStatistics(std::optional<TrackStatisticsResult> result) {
    // An absent result or one without a track id is dropped, and the track keeps its data.
    if (!result || result->TrackId.empty()) {
        return;
    }
    Track* track = FindTrack(result->TrackId);
    if (track == nullptr) {
        return;
    }
    // Both parts of the result are optional and applied on their own. Statistics go first, because
    // the ghosts are checked against the ratings they bring.
    if (result->StatisticsData) {
        if (!mStatisticsData) {
            mStatisticsData.emplace();
        }
        // Stored in the raw records as well as in the track, so StatisticSize reports the new size
        // too.
        const auto entry = mStatisticsData->insert_or_assign(result->TrackId, *result->StatisticsData);
        track->SetStatisticData(&entry.first->second);
    }
    if (result->TrackSkillGhosts) {
        const auto entry = mTrackSkillGhosts.insert_or_assign(result->TrackId, *result->TrackSkillGhosts);
        track->SetGhostData(mParameters ? mParameters->BenchmarkId : std::string(), &entry.first->second);
    }
}

// ---- Resolved objects ----

void TitleData::Region::SetData(const std::string& id, std::int32_t index, const RegionData& record) {
    mId = id;
    mIndex = index;
    mRecord = record;
    // The caller fills the list again after this call. Keeping the old ids would double them and
    // shift the indices of the tiers.
    mTiers.clear();
    const std::int32_t hash = record.Hash();
    // The paths depend only on the record, so an equal hash means they still hold.
    if (mHash != hash) {
        mIconImagePath = ResourcePath(TrackCommonResourceKey, record.IconImageId);
        mCarImagePath = ResourcePath(TrackCommonResourceKey, record.CarImageId);
        mHash = hash;
    }
}

void TitleData::Tier::SetData(const std::string& id, std::int32_t index, kiln::RaceType raceType,
                              const TierData& record) {
    mId = id;
    mIndex = index;
    mRaceType = raceType;
    mRecord = record;
    // Emptied for AddTrack, which appends the tracks and takes their indices from the list size.
    mTracks.clear();
    const std::int32_t hash = record.Hash();
    if (mHash != hash) {
        mBackgroundImagePath = ResourcePath(TrackMenuResourceKey, record.BackgroundImageId);
        // Built from the id, which the hash does not cover; this works because a tier object stays
        // under one id in its map.
        mUnlockEventKey = id + "-Unlock";
        // The names in use may be out of date, so the flag stays false until SetLocalisationData
        // is called again.
        mLocalised = false;
        mHash = hash;
    }
}

void TitleData::Tier::SetLocalisationData(const std::string& localisedRegionName, const std::string& localisedTierName,
                                          const std::string& localisedLockText) {
    // Region "North" and tier "Rookie" give "North Rookie".
    mFullName = localisedRegionName + " " + localisedTierName;
    mLocalisedLockText = localisedLockText;
    mLocalised = true;
}

void TitleData::Track::SetData(const TrackData& record, const std::string& id, std::int32_t index,
                               std::int32_t tierIndex, std::int32_t nameIndex) {
    mRecord = record;
    mId = id;
    mIndex = index;
    mTierIndex = tierIndex;
    mNameIndex = nameIndex;
    mUnlockEventKey = id + "-Unlock";
    const std::int32_t hash = record.Hash();
    if (mHash != hash) {
        // Scene "Harbour" gives the icon name "Harbour_thumb", and the image path is the menu
        // group, a slash and that name.
        mIconName = record.SceneName + "_thumb";
        mImagePath = ResourcePath(TrackMenuResourceKey, mIconName);
        mHash = hash;
        mLocalised = false;
    }
}

void TitleData::Track::SetLocalisationData(const std::string& localisedRegionName,
                                           const std::string& localisedTierName) {
    // Players see numbers from 1, padded to two digits: index 0 gives "01", 8 gives "09" and 9
    // gives "10".
    const std::int32_t number = mNameIndex + 1;
    const std::string digits = (number >= 0 && number < 10 ? "0" : "") + std::to_string(number);
    mShortName = localisedTierName + " " + digits;
    mFullName = localisedRegionName + " " + localisedTierName + " " + digits;
    mLocalised = true;
}

void TitleData::Track::SetStatisticData(const StatisticData* statisticData) {
    // Null keeps the former statistics and sync time.
    if (statisticData == nullptr) {
        return;
    }
    // Set for each record taken over, a placeholder from AddTrack included, so a full refresh also
    // restarts the fetch interval.
    mStatisticDataSyncTime = UTCServerTime();
    mStatisticName = statisticData->Name;
    mStatisticVersion = statisticData->Version;
    mStatisticPlayerCount = statisticData->Size;
    mTrackSkillRatings = statisticData->Percentiles;
}

void TitleData::Track::SetGhostData(const std::string& benchmarkPlayerId,
                                    const std::vector<GhostData>* trackSkillGhosts) {
    if (trackSkillGhosts != nullptr) {
        // Surplus objects are dropped and the rest are overwritten in place. With five held and
        // three records, two go; with three held and five records, the loop below appends two.
        if (mTrackSkillGhosts.size() > trackSkillGhosts->size()) {
            mTrackSkillGhosts.resize(trackSkillGhosts->size());
        }
        for (std::size_t i = 0; i < trackSkillGhosts->size(); ++i) {
            const GhostData& record = (*trackSkillGhosts)[i];
            // After the shrink the list is never longer than the records, so `i` reaches its size
            // exactly when one more object is needed.
            if (i == mTrackSkillGhosts.size()) {
                mTrackSkillGhosts.push_back(std::make_unique<GhostMetadata>());
            }
            // Rating is a position in the track's ratings, and the ghost counts only if its time
            // equals the value there. With ratings 60000 and 65000, rating 1 and time 65000 pass,
            // while time 64000 fails. Negative values are refused before the cast, which would
            // make them huge.
            const bool isRatingGhost = mTrackSkillRatings && record.Rating >= 0 &&
                                       static_cast<std::size_t>(record.Rating) < mTrackSkillRatings->size() &&
                                       (*mTrackSkillRatings)[static_cast<std::size_t>(record.Rating)] == record.Time;
            mTrackSkillGhosts[i]->SetData(record, mId, isRatingGhost);
        }
        // Runs after the overwriting, since the objects were filled in record order. The lowest
        // rating ends up in front, where the legend is looked for.
        std::stable_sort(mTrackSkillGhosts.begin(), mTrackSkillGhosts.end(), [](const auto& a, const auto& b) {
            return a->LeaderboardRating() < b->LeaderboardRating();
        });
    }

    // Runs for a null list too, on the ghosts already held. A front ghost with rating 0 is the
    // legend; otherwise the benchmark player stands in for it.
    if (!mTrackSkillGhosts.empty() && mTrackSkillGhosts.front()->LeaderboardRating() == 0) {
        const GhostMetadata& legend = *mTrackSkillGhosts.front();
        mLegendId = legend.Id();
        mLegendName = legend.Name();
        mLegendTime = legend.Time();
        // A real ghost still counts as a fallback when it belongs to the benchmark player.
        mLegendIsFallback = legend.Id() == benchmarkPlayerId;
    } else {
        mLegendId = benchmarkPlayerId;
        mLegendName = std::string(WorldRecordFallbackName);
        // The time comes from the first rating, else from the gold medal time, else it is 0. The
        // size check covers records that list fewer medal times.
        if (mTrackSkillRatings && !mTrackSkillRatings->empty()) {
            mLegendTime = mTrackSkillRatings->front();
        } else {
            const auto gold = static_cast<std::size_t>(Medal::Gold);
            mLegendTime = gold < mRecord.MedalTimes.size() ? mRecord.MedalTimes[gold] : 0;
        }
        mLegendIsFallback = true;
    }
}

void TitleData::GhostMetadata::SetData(const GhostData& record, const std::string& trackId, bool isRatingGhost) {
    mRecord = record;
    mTrackId = trackId;
    mIsFallback = false;
    mIsRatingGhost = isRatingGhost;
    // Covers the whole record, so it also changes with the name or rank.
    mHash = record.Hash();
}

// Uses only time, player id and track id, so unlike the content hash this key stays the same when
// a ghost's rank or name changes.
std::int32_t TitleData::GhostMetadata::HashKey() const { return GhostHashKey(mRecord.Time, mRecord.Id, mTrackId); }

void TitleData::Challenge::SetData(const std::string& id, const ChallengeData& record) {
    mId = id;
    mRecord = record;
    mHash = record.Hash();
}

void TitleData::ChallengeReward::SetData(const ChallengeRewardData& record, const TitleData::Challenge* challenge) {
    mRecord = record;
    // Not owned, and may be null. It points into the title data's challenge map, whose objects
    // keep their address across refreshes, so the reward sees new challenge data without being set
    // again.
    mChallenge = challenge;
    mHash = record.Hash();
}

}  // namespace kiln
