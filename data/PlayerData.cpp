/*
 * Holds the server's data about one player and derives from it the results, medals and cars the
 * client works with. A refresh replaces the bound fields; OnRefreshed then merges in local
 * tutorial completions, makes the editable car copies once and feeds each track record into a
 * lasting TrackResult. Track progress is rebuilt in a fixed order: OnBeforeTrackDataResolve zeroes
 * tiers, regions and tallies, ResolveData classifies a result against its track, and
 * OnTrackDataResolved adds everything up. Car edits and race results go out through the server
 * functions, which pack their arguments as JSON and answer through callbacks.
 */
#include "data/PlayerData.h"

#include "core/log/Logger.h"
#include "data/ContentHash.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiln {

// The PlayerData table lists only the bound fields. The working copies mEquippedVehicleIds and
// mVehicleSetupData, the resolved track results and the tier and region results are left out, as
// they are built or edited on the client.
KILN_FIELD_TABLE(PlayerData::TrackResultData, engine::Reflected, KILN_FIELD(DeviceId), KILN_FIELD(StatisticName),
                 KILN_FIELD(Time), KILN_FIELD(XPEarnedFromRaceTime), KILN_FIELD(XPEarnedFromMedals),
                 KILN_FIELD(StatisticVersion), KILN_FIELD(Medal))
KILN_FIELD_TABLE(PlayerData::Currency, engine::Reflected, KILN_FIELD(Balance), KILN_FIELD(Max))
KILN_FIELD_TABLE(PlayerData::InventoryItem, engine::Reflected, KILN_FIELD(ItemId))
KILN_FIELD_TABLE(PlayerData::VisualCustomisationState, engine::Reflected, KILN_FIELD(EquippedVehicleIds),
                 KILN_FIELD(VehicleSetupData))
KILN_FIELD_TABLE(PlayerData::ChallengeReward, engine::Reflected, KILN_FIELD(UniqueId), KILN_FIELD(Id),
                 KILN_FIELD(Claimed), KILN_PRIVATE_FIELD(Index))
KILN_FIELD_TABLE(PlayerData::ChallengeRewardsCollection, engine::Reflected, KILN_FIELD(RewardSets),
                 KILN_FIELD(UTCResetTime), KILN_FIELD(Version))
KILN_FIELD_TABLE(PlayerData::RetryResult, engine::Reflected, KILN_FIELD(Retry))
KILN_FIELD_TABLE(PlayerData::ClaimedDailyReward, engine::Reflected, KILN_FIELD(CurrencyId), KILN_FIELD(RatingReward),
                 KILN_FIELD(RankCurrencyId), KILN_FIELD(RankReward), KILN_FIELD(Rank), KILN_FIELD(SkillRating))
KILN_FIELD_TABLE(PlayerData::ProCupClaimResult, PlayerData::RetryResult, KILN_FIELD(ClaimedUniqueIds))
KILN_FIELD_TABLE(PlayerData::ResetCountryCodeArguments, engine::Reflected, KILN_FIELD(CountryCode))
KILN_FIELD_TABLE(PlayerData::SyncVisualCustomisationArguments, engine::Reflected, KILN_FIELD(EquippedVehicleIds),
                 KILN_FIELD(VehicleSetupData))
KILN_FIELD_TABLE(PlayerData::SubmitTrackResultArguments, engine::Reflected, KILN_FIELD(TrackId),
                 KILN_FIELD(FinishTime), KILN_FIELD(DeviceId))
KILN_FIELD_TABLE(PlayerData::RollbackTrackTimesArguments, engine::Reflected, KILN_FIELD(TrackIds))
KILN_FIELD_TABLE(PlayerData::EvaluateChallengesArguments, engine::Reflected, KILN_FIELD(RewardSetUniqueIds))
KILN_FIELD_TABLE(PlayerData::UpdateDisplayNameArguments, engine::Reflected, KILN_FIELD(RequiresModeration))

KILN_FIELD_TABLE(PlayerData, Database, KILN_PRIVATE_FIELD(mStatistics), KILN_PRIVATE_FIELD(mCurrencies),
                 KILN_PRIVATE_FIELD(mOwnedVehicles), KILN_PRIVATE_FIELD(mOwnedVisualCustomisations),
                 KILN_PRIVATE_FIELD(mCompletedTutorials), KILN_PRIVATE_FIELD(mGameSummaryCache),
                 KILN_PRIVATE_FIELD(mVisualCustomisationState), KILN_PRIVATE_FIELD(mTrackResults),
                 KILN_PRIVATE_FIELD(mClaimedDailyRewardIds), KILN_PRIVATE_FIELD(mClaimedDailyRewards),
                 KILN_PRIVATE_FIELD(mRewardedPlayerLevel),
                 KILN_PRIVATE_FIELD(mChallenges), KILN_PRIVATE_FIELD(mCountryCode), KILN_PRIVATE_FIELD(mContactEmail))

namespace {

// The slot of a medal in the three-medal arrays; -1 for None (and for values
// no medal has, which a server record could carry).
int MedalSlot(Medal medal) {
    const int slot = static_cast<int>(medal);
    return slot >= 0 && slot <= static_cast<int>(Medal::Gold) ? slot : -1;
}

// Pairs each server key with the field named "m" plus that key, so "Challenges" maps to
// "mChallenges". The result has to match a name in the PlayerData field table, which ties the key,
// the member name and the table together when one is renamed.
std::vector<DataKey> Mappings(std::initializer_list<const char*> keys) {
    std::vector<DataKey> mappings;
    for (const char* key : keys) {
        mappings.emplace_back(key, std::string("m") + key);
    }
    return mappings;
}

}  // namespace

// ---- Records ----

std::int32_t PlayerData::TrackResultData::Hash() const {
    // Takes in every field of the record, so SetData can tell a changed record from a repeated one
    // by comparing a single number.
    return ContentHash()
        .Add(Time)
        .Add(XPEarnedFromRaceTime)
        .Add(XPEarnedFromMedals)
        .Add(StatisticVersion)
        .Add(Medal)
        .Add(DeviceId)
        .Add(StatisticName)
        .Value();
}

engine::DateTime PlayerData::ChallengeRewardsCollection::ResetTime() const {
    // Parsed on first use and then kept, so UTCResetTime has to be filled before the first call.
    // An empty string gives MinValue, which lies in the past and makes NeedsRefresh return true.
    if (!mResetTime) {
        mResetTime = UTCResetTime.empty() ? engine::DateTime::MinValue : ParseServerDate(UTCResetTime);
    }
    return *mResetTime;
}

engine::TimeSpan PlayerData::ChallengeRewardsCollection::TimeUntilReset() const {
    return ResetTime() - TitleData::UTCServerTime();
}

// A remaining time of exactly zero already counts as due.
bool PlayerData::ChallengeRewardsCollection::NeedsRefresh() const {
    return TimeUntilReset() <= engine::TimeSpan();
}

// ---- Database ----

PlayerData::PlayerData() : mLifeToken(std::make_shared<PlayerData*>(this)) {}
PlayerData::~PlayerData() = default;

// The caller owns the returned object. It starts with empty data; only the connection and the
// bindings are set.
std::unique_ptr<PlayerData> PlayerData::Asset(std::shared_ptr<DatabaseConnection> connection,
                                              std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
    auto asset = std::make_unique<PlayerData>();
    asset->_connection = std::move(connection);
    asset->_bindings = std::move(bindings);
    return asset;
}

std::vector<DataKey> PlayerData::TutorialMappings() { return Mappings({"CompletedTutorials"}); }
std::vector<DataKey> PlayerData::GameSummaryMappings() { return Mappings({"GameSummaryCache"}); }
std::vector<DataKey> PlayerData::VisualCustomisationMappings() {
    // Spelled out because the key and the field name do not follow the "m" prefix rule of
    // Mappings.
    return {DataKey(std::string(Globals::PlayerPublicKey_VisualCustomisationData), "mVisualCustomisationState")};
}
std::vector<DataKey> PlayerData::TrackMappings() { return Mappings({"TrackResults"}); }
std::vector<DataKey> PlayerData::RewardMappings() { return Mappings({"ClaimedDailyRewardIds", "ClaimedDailyRewards", "RewardedPlayerLevel"}); }
std::vector<DataKey> PlayerData::ChallengeMappings() { return Mappings({"Challenges"}); }
std::vector<DataKey> PlayerData::DetailMappings() { return Mappings({"CountryCode", "ContactEmail"}); }

// Replaces every bound field at once, including those left at their defaults in the argument.
// Nothing derived is updated here: the track results, reward indices and merged tutorials follow
// only when OnRefreshed runs.
void PlayerData::SetBoundFields(Fields fields) {
    mStatistics = std::move(fields.Statistics);
    mCurrencies = std::move(fields.Currencies);
    mOwnedVehicles = std::move(fields.OwnedVehicles);
    mOwnedVisualCustomisations = std::move(fields.OwnedVisualCustomisations);
    mCompletedTutorials = std::move(fields.CompletedTutorials);
    mGameSummaryCache = std::move(fields.GameSummaryCache);
    mVisualCustomisationState = std::move(fields.VisualCustomisationState);
    mTrackResults = std::move(fields.TrackResults);
    mClaimedDailyRewardIds = std::move(fields.ClaimedDailyRewardIds);
    mClaimedDailyRewards = std::move(fields.ClaimedDailyRewards);
    mRewardedPlayerLevel = fields.RewardedPlayerLevel;
    mChallenges = std::move(fields.Challenges);
    mCountryCode = std::move(fields.CountryCode);
    mContactEmail = std::move(fields.ContactEmail);
}

void PlayerData::OnRefreshed() {
    if (!mCompletedTutorials) {
        mCompletedTutorials.emplace();
    }
    // The refreshed map may predate a tutorial finished on this device, so local completions are
    // written over it again. Without this a finished tutorial could appear unfinished after a
    // refresh.
    for (const std::string& name : mLocalTutorialCompletions) {
        (*mCompletedTutorials)[name] = true;
    }
    // The working copies are made once: later refreshes must not overwrite
    // local edits that are still being synced.
    if (!mEquippedVehicleIds) {
        mEquippedVehicleIds = mVisualCustomisationState ? mVisualCustomisationState->EquippedVehicleIds
                                                        : engine::OrderedMap<std::string, std::string>();
    }
    if (!mVehicleSetupData) {
        mVehicleSetupData = mVisualCustomisationState ? mVisualCustomisationState->VehicleSetupData
                                                      : engine::OrderedMap<std::string, kiln::VehicleSetupData>();
    }
    // Existing TrackResult objects are updated in place rather than recreated, so pointers given
    // out by FindTrackResult keep their target and an unchanged record keeps its resolved state.
    if (mTrackResults) {
        for (const auto& [trackId, record] : *mTrackResults) {
            std::unique_ptr<TrackResult>& result = mResolvedTrackResults[trackId];
            if (!result) {
                result = std::make_unique<TrackResult>();
            }
            // A record that names no statistic gets -1, which ResolveData treats as having no
            // server time to compare with.
            const std::int32_t statisticTime =
                record.StatisticName.empty() ? -1 : GetTrackTimeStatistic(record.StatisticName);
            result->SetData(trackId, statisticTime, record);
        }
    }
    if (mChallenges) {
        // Index is the position in the server's list and is rewritten on each refresh, so it
        // follows any reordering. The first set gets 0.
        for (std::size_t i = 0; i < mChallenges->RewardSets.size(); ++i) {
            mChallenges->RewardSets[i].Index = static_cast<std::int32_t>(i);
        }
    }
}

// ---- Bound data ----

std::int32_t PlayerData::RewardedPlayerLevel() const { return std::max<std::int32_t>(1, mRewardedPlayerLevel); }

// An unknown statistic reads as 0, so a caller cannot tell it from one whose stored value is 0.
std::int32_t PlayerData::GetStatistic(const std::string& key) const {
    const auto found = mStatistics.find(key);
    return found == mStatistics.end() ? 0 : found->second;
}

// Leaderboard values are stored in another form than race times and pass through the conversion
// first; a missing statistic enters it as 0.
std::int32_t PlayerData::GetTrackTimeStatistic(const std::string& key) const {
    return Globals::LeaderboardTimeToRaceTime(GetStatistic(key));
}

std::int32_t PlayerData::GetCurrencyBalance(const std::string& currencyId) const {
    const auto found = mCurrencies.find(currencyId);
    return found == mCurrencies.end() ? 0 : found->second.Balance;
}

namespace {

// Compares the ItemId inside each entry, not the map key, so the lookup walks the whole inventory
// in the worst case.
bool Holds(const engine::OrderedMap<std::string, PlayerData::InventoryItem>& items, const std::string& itemId) {
    return std::any_of(items.begin(), items.end(),
                                [&itemId](const auto& entry) { return entry.second.ItemId == itemId; });
}

}  // namespace

bool PlayerData::OwnsVehicle(const std::string& vehicleId) const { return Holds(mOwnedVehicles, vehicleId); }

bool PlayerData::OwnsVisualCustomisationItem(const std::string& itemId) const {
    return Holds(mOwnedVisualCustomisations, itemId);
}

// Asks the bound server records, not the resolved results that FindTrackResult searches.
bool PlayerData::HasServerTrackResult(const std::string& trackId) const {
    return mTrackResults && mTrackResults->contains(trackId);
}

// Uses the list of ids alone. FindClaimedDailyReward reads a separate map with the details, so a
// true answer here does not promise a non-null pointer there.
bool PlayerData::HasClaimedDailyReward(const std::string& rewardUniqueId) const {
    return mClaimedDailyRewardIds && std::find(mClaimedDailyRewardIds->begin(), mClaimedDailyRewardIds->end(),
                                               rewardUniqueId) != mClaimedDailyRewardIds->end();
}

// The pointer refers into the bound map and must not be kept across a refresh, which can replace
// that map.
const PlayerData::ClaimedDailyReward* PlayerData::FindClaimedDailyReward(const std::string& rewardUniqueId) const {
    if (!mClaimedDailyRewards) return nullptr;
    const auto found = mClaimedDailyRewards->find(rewardUniqueId);
    return found != mClaimedDailyRewards->end() ? &found->second : nullptr;
}

// ---- Tutorials ----

std::optional<std::string_view> PlayerData::TutorialName(Tutorials key) {
    // The null pointer only selects the enum by its type and is not read through. The enumerator's
    // name is the key under which completions are stored, so renaming an enumerator detaches it
    // from completions already saved. A value outside the enum yields no name.
    const engine::EnumEntry* entry =
        KilnEnumInfo(static_cast<Tutorials*>(nullptr)).FindValue(static_cast<std::int64_t>(key));
    return entry != nullptr ? std::optional<std::string_view>(entry->Name) : std::nullopt;
}

// An invalid key, data that has not arrived and an entry stored as false all give false.
bool PlayerData::HasCompletedTutorial(Tutorials key) const {
    const std::optional<std::string_view> name = TutorialName(key);
    if (!name || !mCompletedTutorials) {
        return false;
    }
    const auto found = mCompletedTutorials->find(std::string(*name));
    return found != mCompletedTutorials->end() && found->second;
}

// Takes effect in memory at once. The name is also remembered in mLocalTutorialCompletions so that
// OnRefreshed can apply it again; no server call is made here.
void PlayerData::CompleteTutorial(Tutorials key) {
    const std::optional<std::string_view> name = TutorialName(key);
    if (!name) {
        Logger::LogError("{0} is not a valid Tutorial key.", {static_cast<std::int32_t>(key)});
        return;
    }
    if (!mCompletedTutorials) {
        mCompletedTutorials.emplace();
    }
    (*mCompletedTutorials)[std::string(*name)] = true;
    // Completing the same tutorial twice keeps a single entry in the list.
    if (std::find(mLocalTutorialCompletions.begin(), mLocalTutorialCompletions.end(), *name) ==
        mLocalTutorialCompletions.end()) {
        mLocalTutorialCompletions.emplace_back(*name);
    }
}

// ---- Track results ----

const PlayerData::TrackResult* PlayerData::FindTrackResult(const std::string& trackId) const {
    const auto found = mResolvedTrackResults.find(trackId);
    return found == mResolvedTrackResults.end() ? nullptr : found->second.get();
}

PlayerData::TrackResult* PlayerData::FindTrackResult(const std::string& trackId) {
    const auto found = mResolvedTrackResults.find(trackId);
    return found == mResolvedTrackResults.end() ? nullptr : found->second.get();
}

// Returns -1 for a track without a result, while a stored record returns whatever time it holds.
std::int32_t PlayerData::GetTrackFinishTime(const std::string& trackId) const {
    const TrackResult* result = FindTrackResult(trackId);
    return result != nullptr ? result->Time() : -1;
}

GhostStatus PlayerData::GetTrackGhostStatus(const std::string& trackId) const {
    const TrackResult* result = FindTrackResult(trackId);
    return result != nullptr ? result->Status() : GhostStatus::None;
}

void PlayerData::GetTrackResultGhostStatus(std::int32_t& localCount, std::int32_t& missingCount,
                                           std::int32_t& otherDeviceCount) const {
    // The outputs are zeroed first, so the caller's old values do not leak into the counts.
    // Results with another status, such as Cloud or Removed, are not counted.
    localCount = missingCount = otherDeviceCount = 0;
    for (const auto& [id, result] : mResolvedTrackResults) {
        switch (result->Status()) {
            case GhostStatus::Local: ++localCount; break;
            case GhostStatus::Missing: ++missingCount; break;
            case GhostStatus::OtherDevice: ++otherDeviceCount; break;
            default: break;
        }
    }
}

bool PlayerData::HasAnyMissingTrackResults() const {
    return std::any_of(mResolvedTrackResults.begin(), mResolvedTrackResults.end(),
                       [](const auto& entry) { return entry.second->Status() == GhostStatus::Missing; });
}

// Picks the locked tier that needs the fewest further medals. On equal deficits the lower medal
// type wins, and if that is equal too, the tier met first in the map stays. With deficits 4, 2 and
// 2, one of the last two is chosen by medal type. The string is empty when no tier is locked.
std::string PlayerData::NextUnlockTierId() const {
    const std::string* keptId = nullptr;
    const TierResult* kept = nullptr;
    for (const auto& [id, tier] : mTierResults) {
        if (tier->Unlocked()) {
            continue;
        }
        if (kept == nullptr || tier->UnlockMedalDeficit() < kept->UnlockMedalDeficit() ||
            (tier->UnlockMedalDeficit() == kept->UnlockMedalDeficit() &&
             static_cast<int>(tier->MedalLockType) < static_cast<int>(kept->MedalLockType))) {
            kept = tier.get();
            keptId = &id;
        }
    }
    return keptId != nullptr ? *keptId : std::string();
}

// Must run before each OnTrackDataResolved, since that method adds to the tier, region and medal
// counts without zeroing them; a second pass without this call would count each medal twice.
void PlayerData::OnBeforeTrackDataResolve() {
    for (auto& [id, region] : mRegionResults) {
        region->Clear();
    }
    for (auto& [id, tier] : mTierResults) {
        tier->Clear();
    }
    mMedalTally.fill(0);
    mCombinedMedalTally.fill(0);
}

void PlayerData::OnTrackDataResolved() {
    // Points restart here and not in OnBeforeTrackDataResolve, so they hold the previous total
    // until this pass.
    mPoints = 0;
    std::int32_t count = 0;
    std::int32_t sum = 0;
    for (const auto& [id, result] : mResolvedTrackResults) {
        // Until ResolveData has run for the current record, the race type and tier are unknown or
        // outdated, so the result is left out.
        if (!result->Resolved()) {
            continue;
        }
        // Points count for every race type; the rating, tier and medal steps below take campaign
        // races only.
        mPoints += result->XPEarnedFromMedals() + result->XPEarnedFromRaceTime();
        if (result->RaceType() != RaceType::Campaign) {
            continue;
        }
        // A negative rating means there is none, and it must not pull the mean down.
        if (result->SkillRating() >= 0) {
            ++count;
            sum += result->SkillRating();
        }
        const auto tier = mTierResults.find(result->TierId());
        // A result whose tier is unknown has already added its points and rating but gives no
        // medal.
        if (tier == mTierResults.end()) {
            continue;
        }
        tier->second->SetResult(tier->first, *result);
        const int slot = MedalSlot(result->Medal());
        // A record without a time wins nothing, whatever medal it names.
        if (slot >= 0 && result->Time() > 0) {
            // The tally holds the exact medal at this stage; better medals are added to the lower
            // slots once the loop is done.
            ++mMedalTally[static_cast<std::size_t>(slot)];
            const auto region = mRegionResults.find(tier->second->RegionId);
            if (region != mRegionResults.end()) {
                region->second->AddMedal(result->Medal());
            }
        }
    }
    // Each slot becomes "this medal or better". Exact counts of 2, 1 and 1 turn into 4, 2 and 1.
    mCombinedMedalTally = {mMedalTally[0] + mMedalTally[1] + mMedalTally[2], mMedalTally[1] + mMedalTally[2],
                           mMedalTally[2]};
    // Progress towards a tier comes from the player's medals across all tiers, so it can only be
    // filled in after the tally is complete. A tier with no lock medal gets 0.
    for (auto& [id, tier] : mTierResults) {
        const int slot = MedalSlot(tier->MedalLockType);
        tier->MedalLockProgress = slot < 0 ? 0 : mCombinedMedalTally[static_cast<std::size_t>(slot)];
    }
    // Without any rated result the division is skipped and the previous average stays.
    if (count > 0) {
        // The mean rounded down to a tenth, in single precision throughout.
        const float mean = static_cast<float>(sum) / static_cast<float>(count);
        // Ratings with a sum of 7 over 3 results have a mean of about 2.33, which becomes 23
        // tenths and then 2.3.
        mAverageSkillRating = std::floor(mean / 0.1f) * 0.1f;
    }
}

// ---- Cars and looks ----

std::string PlayerData::GetEquippedVehicleForClassId(const std::string& vehicleClassId) const {
    if (!mEquippedVehicleIds) {
        return {};
    }
    const auto found = mEquippedVehicleIds->find(vehicleClassId);
    return found == mEquippedVehicleIds->end() ? std::string() : found->second;
}

// Changes the working copy only; SyncVisualCustomisation sends it to the server. Ownership of the
// car is not checked here.
void PlayerData::EquipVehicle(const std::string& vehicleClassId, const std::string& vehicleId) {
    if (!mEquippedVehicleIds) {
        mEquippedVehicleIds.emplace();
    }
    (*mEquippedVehicleIds)[vehicleClassId] = vehicleId;
}

bool PlayerData::TryGetPlayerSetupDataForVehicle(const std::string& vehicleId,
                                                 kiln::VehicleSetupData& vehicleSetupData) const {
    // On false the output argument is left as the caller passed it.
    if (!mVehicleSetupData) {
        return false;
    }
    const auto found = mVehicleSetupData->find(vehicleId);
    if (found == mVehicleSetupData->end()) {
        return false;
    }
    vehicleSetupData = found->second;
    return true;
}

void PlayerData::SyncVehicleSetupData(const EditableVehicleSetup& editableVehicleSetup) {
    // A setup without a vehicle id has no entry to be written to and is ignored.
    if (!editableVehicleSetup.VehicleId()) {
        return;
    }
    if (!mVehicleSetupData) {
        mVehicleSetupData.emplace();
    }
    // Indexing creates the entry for a car that has no saved setup yet, and CopyTo then fills it.
    editableVehicleSetup.CopyTo((*mVehicleSetupData)[*editableVehicleSetup.VehicleId()]);
}

// Returns null for an empty id or a car without a saved setup. Otherwise the setup is shared
// through the cache, and repeated calls with unchanged data return the same object.
std::shared_ptr<const ReadOnlyVehicleSetup> PlayerData::CreateVehicleSetupForVehicleId(
    const std::string& vehicleId, const std::string& vehicleClassId) {
    if (vehicleId.empty() || !mVehicleSetupData) {
        return nullptr;
    }
    const auto found = mVehicleSetupData->find(vehicleId);
    if (found == mVehicleSetupData->end()) {
        return nullptr;
    }
    // The key also covers the setup values, so an edited setup leads to a new read-only object
    // while holders of the earlier one keep it unchanged.
    const std::int32_t key = VehicleSetup::GetHashCode(vehicleId, vehicleClassId, found->second);
    std::shared_ptr<const ReadOnlyVehicleSetup>& cached = mVehicleSetupCache[key];
    if (!cached) {
        cached = std::make_shared<const ReadOnlyVehicleSetup>(vehicleId, vehicleClassId, found->second);
    }
    return cached;
}

std::shared_ptr<const ReadOnlyVehicleSetup> PlayerData::CreateVehicleSetupForEquippedClassId(
    const std::string& vehicleClassId) {
    // A class with no equipped car passes an empty id on, which ends as null.
    return CreateVehicleSetupForVehicleId(GetEquippedVehicleForClassId(vehicleClassId), vehicleClassId);
}

// ---- Game summary ----

void PlayerData::RestoreGameSummaryFromCache(GameSummary& destination) const {
    // Without a cached summary the destination keeps its present contents.
    if (mGameSummaryCache) {
        mGameSummaryCache->CopyTo(destination);
    }
}

void PlayerData::UpdateGameSummaryCache(const GameSummary& source) {
    if (!mGameSummaryCache) {
        mGameSummaryCache.emplace();
    }
    source.CopyTo(*mGameSummaryCache);
}

// ---- Server functions ----

void PlayerData::RunRetry(std::string_view functionName, const engine::Json& parameter, RetryCallback onComplete) {
    // Shared route for the functions that answer with a RetryResult. The wrapper lets callers pass
    // an empty callback, and it hands over an empty optional as it arrives, so callbacks have to
    // check the result before reading Retry.
    Run<std::optional<RetryResult>>(std::string(functionName), parameter,
                                    std::function<void(std::optional<RetryResult>)>(
                                        [onComplete = std::move(onComplete)](std::optional<RetryResult> result) {
                                            if (onComplete) {
                                                onComplete(std::move(result));
                                            }
                                        }));
}

// An absent country code is kept absent in the arguments rather than turned into an empty string.
void PlayerData::ResetCountryCode(const std::optional<std::string>& countryCode, std::function<void(bool)> onComplete) {
    ResetCountryCodeArguments arguments;
    arguments.CountryCode = countryCode;
    Run(std::string(ResetCountryCodeFunctionName), engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

void PlayerData::ClaimEventReward(std::function<void(std::optional<ProCupClaimResult>)> onComplete) {
    Run<std::optional<ProCupClaimResult>>(std::string(ClaimEventRewardFunctionName), engine::Json(),
                                          std::move(onComplete));
}

// Sends the complete working copies, not just the latest change, so several edits can share one
// call. A copy that does not exist yet leaves its argument at the default.
void PlayerData::SyncVisualCustomisation(RetryCallback onComplete) {
    SyncVisualCustomisationArguments arguments;
    if (mEquippedVehicleIds) {
        arguments.EquippedVehicleIds = *mEquippedVehicleIds;
    }
    if (mVehicleSetupData) {
        arguments.VehicleSetupData = *mVehicleSetupData;
    }
    RunRetry(SyncVisualCustomisationFunctionName, engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

// Only sends the run. The bound records and TrackResult objects are not changed here and follow
// with a later refresh.
void PlayerData::SubmitTrackResult(const std::string& trackId, std::int32_t raceFinishTime,
                                   const std::string& deviceId, RetryCallback onComplete) {
    SubmitTrackResultArguments arguments;
    arguments.TrackId = trackId;
    arguments.FinishTime = raceFinishTime;
    arguments.DeviceId = deviceId;
    RunRetry(SubmitTrackResultFunctionName, engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

void PlayerData::RollbackCampaignTrackTimes(const std::vector<std::string>& trackIds, RetryCallback onComplete) {
    RollbackTrackTimesArguments arguments;
    arguments.TrackIds = trackIds;
    RunRetry(RollbackTrackTimesFunctionName, engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

void PlayerData::ResolveTrackResults(RetryCallback onComplete) {
    RunRetry(ResolveTrackResultsFunctionName, engine::Json(), std::move(onComplete));
}

// An absent list and an empty list are passed on as different values, so callers must choose
// between them deliberately.
void PlayerData::EvaluateChallenges(const std::optional<std::vector<std::string>>& rewardSetUniqueIds,
                                    std::function<void(bool)> onComplete) {
    EvaluateChallengesArguments arguments;
    arguments.RewardSetUniqueIds = rewardSetUniqueIds;
    Run(std::string(EvaluateChallengesFunctionName), engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

void PlayerData::UpdateDisplayName(bool moderation, std::function<void(bool)> onComplete) {
    UpdateDisplayNameArguments arguments;
    arguments.RequiresModeration = moderation;
    Run(std::string(UpdateDisplayNameFunctionName), engine::ClientJsonPlugin::ToJson(arguments), std::move(onComplete));
}

// ---- Track result ----

void PlayerData::TrackResult::SetData(const std::string& trackId, std::int32_t statisticTime,
                                      const TrackResultData& record) {
    // The record and statistic time are stored on every call, but the resolved flag drops only for
    // a first or changed record. That keeps an unchanged result counted in OnTrackDataResolved
    // between refreshes.
    const std::int32_t hash = record.Hash();
    mRecord = record;
    mTrackId = trackId;
    mStatisticTime = statisticTime;
    if (!mHasHash || hash != mHash) {
        mHash = hash;
        mHasHash = true;
        mResolved = false;
    }
}

void PlayerData::TrackResult::ResolveData(std::int32_t skillRating, std::int32_t expectedXPForTime, std::int32_t index,
                                          const std::string& tierId, std::int32_t tierIndex, kiln::RaceType raceType,
                                          const std::string& statisticName, std::int32_t statisticVersion) {
    mTierId = tierId;
    mIndex = index;
    mTierIndex = tierIndex;
    mExpectedXPForTime = expectedXPForTime;
    mRaceType = raceType;
    mSkillRating = skillRating;
    mResolved = true;
    // The order of these tests matters: a missing time and an outdated statistic are ruled out
    // before times are compared. For a record of 60000, a statistic of 60000 gives Cloud, 59000
    // gives Missing because the server knows a faster run, and 61000 or no statistic gives Local.
    if (mRecord.Time <= 0) {
        mStatus = GhostStatus::None;
    } else if (mRecord.StatisticName != statisticName || mRecord.StatisticVersion != statisticVersion) {
        mStatus = GhostStatus::Removed;
    } else if (mRecord.Time == mStatisticTime) {
        mStatus = GhostStatus::Cloud;
    } else if (mStatisticTime > 0 && mStatisticTime < mRecord.Time) {
        mStatus = GhostStatus::Missing;
    } else {
        mStatus = GhostStatus::Local;
    }
}

// ---- Tier and region results ----

PlayerData::TierResult::TierResult(std::string regionId, std::int32_t trackCount) : RegionId(std::move(regionId)) {
    // A negative track count is treated as zero. The three lists are sized together and stay
    // parallel, and this must precede Clear, which only overwrites existing elements.
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(0, trackCount));
    Medals.resize(count);
    SkillRatings.resize(count);
    LockStates.resize(count);
    Clear();
}

std::int32_t PlayerData::TierResult::UnlockMedalDeficit() const {
    // Never negative: a lock of 10 with progress 7 leaves 3, and with progress 12 leaves 0.
    return std::max<std::int32_t>(0, MedalLockCount - MedalLockProgress);
}

void PlayerData::TierResult::Clear() {
    // Sets each track to no medal, no rating (-1) and locked. MedalLockProgress is not touched, as
    // OnTrackDataResolved overwrites it.
    std::fill(Medals.begin(), Medals.end(), kiln::Medal::None);
    std::fill(SkillRatings.begin(), SkillRatings.end(), -1);
    std::fill(LockStates.begin(), LockStates.end(), true);
    CombinedMedals.fill(0);
}

// Records one track and opens it; any medal also opens the next track. At index 2 of 5, a medal in
// slot 1 raises slots 0 and 1 by one and unlocks indices 2 and 3, whereas a run without a medal
// unlocks index 2 only. Counts add up, so a track may be set once between two calls of Clear.
void PlayerData::TierResult::SetResult(const std::string& tierId, const std::string& trackId, std::int32_t index,
                                       std::int32_t time, kiln::Medal medal, std::int32_t skillRating) {
    if (time <= 0) {
        return;
    }
    if (index < 0 || index >= TrackCount()) {
        Logger::LogWarning("TierResult " + tierId + " - " + trackId + " exceeds available track count.");
        return;
    }
    const int slot = MedalSlot(medal);
    // A medal also counts for each lower one. With slot -1 the loop does not run.
    for (int m = 0; m <= slot; ++m) {
        ++CombinedMedals[static_cast<std::size_t>(m)];
    }
    const auto i = static_cast<std::size_t>(index);
    Medals[i] = medal;
    SkillRatings[i] = skillRating;
    LockStates[i] = false;
    // The last track has no successor, so the bound is checked before the write.
    if (slot >= 0 && i + 1 < LockStates.size()) {
        LockStates[i + 1] = false;
    }
}

// Counts tracks with this medal or a better one; None gives 0.
std::int32_t PlayerData::TierResult::GetMedalTypeCount(kiln::Medal medal) const {
    const int slot = MedalSlot(medal);
    return slot < 0 ? 0 : CombinedMedals[static_cast<std::size_t>(slot)];
}

bool PlayerData::TierResult::HasCompletedTierMedals(kiln::Medal medal) const {
    const int slot = MedalSlot(medal);
    // Better medals count as well, so a tier with the top medal on each track is complete for the
    // lower medals too.
    return slot >= 0 && CombinedMedals[static_cast<std::size_t>(slot)] >= TrackCount();
}

// Counts in the same cumulative way as TierResult::SetResult, so region and tier numbers can be
// compared. OnTrackDataResolved calls it only for results with a time.
void PlayerData::RegionResult::AddMedal(kiln::Medal medal) {
    const int slot = MedalSlot(medal);
    for (int m = 0; m <= slot; ++m) {
        ++CombinedMedals[static_cast<std::size_t>(m)];
    }
}

}  // namespace kiln
