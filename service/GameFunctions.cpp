#include "service/GameFunctions.h"

#include "service/GhostService.h"
#include "service/ServedTitleData.h"
#include "service/ServiceOperations.h"
#include "data/Challenge.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/random/Random.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

namespace backend {

KILN_FIELD_TABLE(TrackResultData, engine::Reflected, KILN_FIELD(DeviceId), KILN_FIELD(StatisticName), KILN_FIELD(Time),
                 KILN_FIELD(XPEarnedFromRaceTime), KILN_FIELD(XPEarnedFromMedals), KILN_FIELD(StatisticVersion),
                 KILN_FIELD(Medal))
KILN_FIELD_TABLE(ChallengeReward, engine::Reflected, KILN_FIELD(UniqueId), KILN_FIELD(Id), KILN_FIELD(Claimed))
KILN_FIELD_TABLE(ChallengeRewardsCollection, engine::Reflected, KILN_FIELD(RewardSets), KILN_FIELD(UTCResetTime),
                 KILN_FIELD(Version))
KILN_FIELD_TABLE(VisualCustomisationState, engine::Reflected, KILN_FIELD(EquippedVehicleIds),
                 KILN_FIELD(VehicleSetupData))
KILN_FIELD_TABLE(RetryResult, engine::Reflected, KILN_FIELD(Retry))
KILN_FIELD_TABLE(ClaimedDailyReward, engine::Reflected, KILN_FIELD(CurrencyId), KILN_FIELD(RatingReward),
                 KILN_FIELD(RankCurrencyId), KILN_FIELD(RankReward), KILN_FIELD(Rank), KILN_FIELD(SkillRating))
KILN_FIELD_TABLE(ProCupClaimResult, RetryResult, KILN_FIELD(ClaimedUniqueIds))
KILN_FIELD_TABLE(SubmitTrackResultArguments, engine::Reflected, KILN_FIELD(TrackId), KILN_FIELD(FinishTime),
                 KILN_FIELD(DeviceId))
KILN_FIELD_TABLE(RollbackTrackTimesArguments, engine::Reflected, KILN_FIELD(TrackIds))
KILN_FIELD_TABLE(EvaluateChallengesArguments, engine::Reflected, KILN_FIELD(RewardSetUniqueIds))
KILN_FIELD_TABLE(ResetCountryCodeArguments, engine::Reflected, KILN_FIELD(CountryCode))
KILN_FIELD_TABLE(UpdateDisplayNameArguments, engine::Reflected, KILN_FIELD(RequiresModeration))

namespace {

using engine::Json;
using kiln::Globals;
using kiln::TitleData;
using TrackResults = engine::OrderedMap<std::string, TrackResultData>;

constexpr const char* InvalidArguments = "InvalidArguments";
// Device ids are opaque to the service; this bounds what one record may hold.
constexpr std::size_t MaximumDeviceIdBytes = 256;

// ---- Arguments and answers ----

template <typename T>
T ReadArguments(const Json& parameter) {
    if (!parameter.is_object()) {
        throw FunctionError(InvalidArguments, "The parameter must be an object.");
    }
    try {
        return engine::ClientJsonPlugin::FromJson<T>(parameter);
    } catch (const engine::JsonError& error) {
        throw FunctionError(InvalidArguments, error.what());
    }
}

// The functions that take no argument accept none, or an empty object.
void RequireNoArguments(const Json& parameter) {
    if (!parameter.is_null() && !(parameter.is_object() && parameter.empty())) {
        throw FunctionError(InvalidArguments, "The function takes no argument.");
    }
}

Json Retry(bool retry = false) {
    RetryResult result;
    result.Retry = retry;
    return engine::ClientJsonPlugin::ToJson(result);
}

// The answer of the functions whose caller looks only at success.
Json Succeeded() { return Json::object(); }

std::string JsonText(const std::string& text) { return engine::DumpJson(Json(text)); }

// ---- The player's read-only data ----

std::optional<std::string> FindReadOnly(ServiceStore::Transaction& tx, std::string_view playerId,
                                        std::string_view key) {
    const StringMap<UserDataRecord> data =
        ReadUserData(tx, playerId, UserDataKind::ReadOnly, StringList{std::string(key)}, false);
    const auto found = data.find(std::string(key));
    if (found == data.end() || found->second.Value.empty()) {
        return std::nullopt;
    }
    return found->second.Value;
}

// A stored record is the service's own writing: one that does not read is
// the store's fault, not the caller's.
template <typename T>
std::optional<T> ReadRecord(ServiceStore::Transaction& tx, std::string_view playerId, std::string_view key) {
    const std::optional<std::string> text = FindReadOnly(tx, playerId, key);
    if (!text.has_value()) {
        return std::nullopt;
    }
    try {
        return engine::ClientJsonPlugin::DeserializeObject<T>(*text);
    } catch (const std::exception& error) {
        throw std::runtime_error("The stored " + std::string(key) + " of " + std::string(playerId) +
                                 " does not read: " + error.what());
    }
}

void WriteReadOnly(ServiceStore::Transaction& tx, const ServiceCall& call, std::string_view key, std::string value,
                   UserDataPermission permission = UserDataPermission::Private) {
    StringMap<std::string> values;
    values.insert_or_assign(std::string(key), std::move(value));
    WriteUserData(tx, call.PlayerId, UserDataKind::ReadOnly, values, {}, permission, call.Now);
}

void RemoveReadOnly(ServiceStore::Transaction& tx, const ServiceCall& call, std::string_view key) {
    WriteUserData(tx, call.PlayerId, UserDataKind::ReadOnly, {}, StringList{std::string(key)},
                  UserDataPermission::Private, call.Now);
}

template <typename T>
void WriteRecord(ServiceStore::Transaction& tx, const ServiceCall& call, std::string_view key, const T& record,
                 UserDataPermission permission = UserDataPermission::Private) {
    WriteReadOnly(tx, call, key, engine::ClientJsonPlugin::SerializeObject(record), permission);
}

// ---- Currencies ----

// Pays a reward into a currency the service keeps; a title that names
// another refuses the whole call, so nothing is marked paid that was not.
void Credit(ServiceStore::Transaction& tx, std::string_view playerId, const std::string& currency,
            std::int64_t amount) {
    if (amount <= 0) {
        return;
    }
    const std::optional<std::int64_t> balance = FindBalance(tx, playerId, currency);
    if (!balance.has_value()) {
        throw FunctionError("InvalidTitleData", "The service keeps no currency " + currency + ".");
    }
    SetBalance(tx, playerId, currency, std::min<std::int64_t>(*balance + amount, std::numeric_limits<std::int32_t>::max()));
}

// ---- Title ----

float XPPerMillisecond(const TitleData& title) {
    return title.Parameters().has_value() ? title.Parameters()->XPPerMillisecond : 0.0f;
}

std::string BenchmarkId(const TitleData& title) {
    return title.Parameters().has_value() ? title.Parameters()->BenchmarkId : std::string();
}

// ---- Track statistics ----

struct BoardEntry {
    std::string PlayerId;
    std::string Name;
    std::int32_t Time = 0;
};

// The times on a statistic's current version, fastest first; of equal
// times the one reached first.
std::vector<BoardEntry> ReadTimeBoard(ServiceStore::Transaction& tx, const std::string& statisticName,
                                      std::uint32_t version) {
    SqliteStatement statement = tx.Prepare(
        "SELECT s.player_id, COALESCE(a.display_name, ''), s.value FROM statistics s "
        "JOIN accounts a ON a.player_id = s.player_id "
        "WHERE s.name = ?1 AND s.version = ?2 AND s.value > 0 ORDER BY s.value DESC, s.reached_at, s.player_id");
    statement.Bind(1, statisticName).Bind(2, static_cast<std::int64_t>(version));
    std::vector<BoardEntry> board;
    while (statement.Step()) {
        board.push_back({statement.Text(0), statement.Text(1),
                         Globals::LeaderboardTimeToRaceTime(static_cast<std::int32_t>(statement.Int64(2)))});
    }
    return board;
}

bool HasVerifiedGhost(ServiceStore::Transaction& tx, const std::string& trackId, const std::string& playerId,
                      std::int32_t time) {
    SqliteStatement statement =
        tx.Prepare("SELECT 1 FROM ghosts WHERE track_id = ?1 AND player_id = ?2 AND time_ms = ?3");
    statement.Bind(1, trackId).Bind(2, playerId).Bind(3, time);
    return statement.Step();
}

// A track's percentile table and rated ghosts from the verified times on its
// statistic. Percentile index i holds the time at board position
// floor(i × n / 100); the ghosts are the top ten and the holder of each
// percentile time, each rated by the first index whose time it reaches
// (0, the legend, is the fastest) and ranked by board position. An empty
// board answers no table and no ghosts, so the client keeps the seed's.
TitleData::TrackStatisticsResult TrackStatistics(ServiceStore::Transaction& tx, const std::string& trackId,
                                                 const std::string& statisticName) {
    TitleData::TrackStatisticsResult result;
    result.TrackId = trackId;
    const std::uint32_t version = CurrentStatisticVersion(tx, statisticName);
    const std::vector<BoardEntry> board = ReadTimeBoard(tx, statisticName, version);
    if (board.empty()) {
        return result;
    }
    const std::size_t count = board.size();
    TitleData::StatisticData statistic;
    statistic.Name = statisticName;
    statistic.Size = static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
    statistic.Version = static_cast<std::int32_t>(version);
    std::vector<std::int32_t> percentiles;
    std::set<std::size_t> ghostPositions;
    for (std::size_t i = 0; i < static_cast<std::size_t>(Globals::PercentileSize); ++i) {
        const std::size_t position = i * count / static_cast<std::size_t>(Globals::PercentileSize);
        percentiles.push_back(board[position].Time);
        ghostPositions.insert(position);
    }
    for (std::size_t position = 0; position < std::min<std::size_t>(count, 10); ++position) {
        ghostPositions.insert(position);
    }
    std::vector<TitleData::GhostData> ghosts;
    for (const std::size_t position : ghostPositions) {
        const BoardEntry& entry = board[position];
        TitleData::GhostData ghost;
        ghost.Id = entry.PlayerId;
        ghost.Name = entry.Name;
        ghost.Time = entry.Time;
        ghost.Rating = static_cast<std::int32_t>(
            std::find_if(percentiles.begin(), percentiles.end(), [&](std::int32_t time) { return time >= entry.Time; }) -
            percentiles.begin());
        ghost.Rank = static_cast<std::int32_t>(position);
        ghost.StatisticName = statisticName;
        ghost.StatisticVersion = statistic.Version;
        ghost.VerifiedGhost = HasVerifiedGhost(tx, trackId, entry.PlayerId, entry.Time);
        ghosts.push_back(std::move(ghost));
    }
    statistic.Percentiles = std::move(percentiles);
    result.StatisticsData = std::move(statistic);
    result.TrackSkillGhosts = std::move(ghosts);
    return result;
}

// The player's time on a statistic's current version, -1 for none.
std::int32_t PlayerTime(ServiceStore::Transaction& tx, std::string_view playerId, const std::string& statisticName) {
    const std::vector<StatisticValue> values = ReadStatistics(tx, playerId, StringList{statisticName});
    return values.empty() ? -1 : Globals::LeaderboardTimeToRaceTime(values.front().Value);
}

// ---- Track records, experience and level rewards ----

// The record of a time by the title's rules: what the client's consistency
// check expects (experience for the time, for the medals, the medal).
TrackResultData RecordForTime(ServiceStore::Transaction& tx, const TitleData& title, const TitleData::Track& track,
                              std::int32_t time, std::string deviceId) {
    TrackResultData record;
    record.DeviceId = std::move(deviceId);
    record.StatisticName = TrackStatisticName(tx, track.Id());
    record.StatisticVersion = static_cast<std::int32_t>(CurrentStatisticVersion(tx, record.StatisticName));
    record.Time = time;
    const float xpPerMillisecond = XPPerMillisecond(title);
    record.XPEarnedFromRaceTime = track.PointsForTrackTime(time, xpPerMillisecond);
    record.XPEarnedFromMedals = track.PointsForTrackTimeMedals(time, xpPerMillisecond) - record.XPEarnedFromRaceTime;
    record.Medal = track.MedalForTime(time);
    return record;
}

std::int32_t EarnedExperience(const TrackResults& results) {
    std::int64_t total = 0;
    for (const auto& [trackId, record] : results) {
        total += static_cast<std::int64_t>(record.XPEarnedFromRaceTime) + record.XPEarnedFromMedals;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 0, std::numeric_limits<std::int32_t>::max()));
}

// Each level is rewarded once: a level lost with a rollback and won again
// pays nothing the second time.
void GrantLevelRewards(ServiceStore::Transaction& tx, const ServiceCall& call, const TitleData& title,
                       std::int32_t experience) {
    const std::int32_t level = title.LevelForPoints(experience);
    const std::optional<std::string> stored = FindReadOnly(tx, call.PlayerId, RewardedPlayerLevelKey);
    std::int32_t rewarded = 1;
    if (stored.has_value()) {
        try {
            rewarded = std::max(1, std::stoi(*stored));
        } catch (const std::exception&) {
            throw std::runtime_error("The stored RewardedPlayerLevel of " + call.PlayerId + " does not read.");
        }
    }
    if (level <= rewarded) {
        return;
    }
    const std::int32_t perLevel = title.Parameters().has_value() ? title.Parameters()->ECPerLevel : 0;
    Credit(tx, call.PlayerId, std::string(Globals::CurrencyId_Premium),
           static_cast<std::int64_t>(perLevel) * (level - rewarded));
    WriteReadOnly(tx, call, RewardedPlayerLevelKey, std::to_string(level));
}

// The records, the "XP" statistic (their sum) and the level rewards, together.
void SaveTrackResults(ServiceStore::Transaction& tx, const ServiceCall& call, const TitleData& title,
                      const TrackResults& results) {
    WriteRecord(tx, call, TrackResultsKey, results);
    const std::int32_t experience = EarnedExperience(results);
    UpdateStatistic(tx, call.PlayerId, Globals::Statistic_XP, experience, StatisticUpdate::Replace, call.Now);
    GrantLevelRewards(tx, call, title, experience);
}

const TitleData::Track& RequireTrack(const TitleData& title, const std::string& trackId) {
    const TitleData::Track* track = trackId.empty() ? nullptr : title.FindTrack(trackId);
    if (track == nullptr) {
        throw FunctionError(InvalidArguments, "There is no track " + trackId + ".");
    }
    return *track;
}

// ---- FetchTrackStatistics ----

Json FetchTrackStatistics(ServiceCall& call, const Json& parameter) {
    const auto arguments = ReadArguments<TitleData::FetchTrackStatisticsArguments>(parameter);
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    const TitleData::Track& track = RequireTrack(*title, arguments.TrackId);
    if (track.RaceType() != kiln::RaceType::Campaign && track.RaceType() != kiln::RaceType::Daily) {
        throw FunctionError(InvalidArguments, "The track " + arguments.TrackId + " has no leaderboard.");
    }
    return engine::ClientJsonPlugin::ToJson(TrackStatistics(tx, track.Id(), TrackStatisticName(tx, track.Id())));
}

// ---- SubmitTrackResult ----

// The record of a campaign time; the leaderboard takes the time only when
// its ghost is verified (the ghost service), since only the lap proves it.
Json SubmitTrackResult(ServiceCall& call, const Json& parameter) {
    const auto arguments = ReadArguments<SubmitTrackResultArguments>(parameter);
    if (arguments.DeviceId.empty() || arguments.DeviceId.size() > MaximumDeviceIdBytes ||
        std::any_of(arguments.DeviceId.begin(), arguments.DeviceId.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        throw FunctionError(InvalidArguments, "DeviceId must be 1 to 256 bytes without control characters.");
    }
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    const TitleData::Track& track = RequireTrack(*title, arguments.TrackId);
    if (track.RaceType() != kiln::RaceType::Campaign) {
        throw FunctionError(InvalidArguments, "Only campaign times are submitted; " + arguments.TrackId + " is not one.");
    }
    if (arguments.FinishTime <= 0 || arguments.FinishTime > track.QualifyingTime()) {
        throw FunctionError(InvalidArguments, "The time " + std::to_string(arguments.FinishTime) +
                                                  " ms is not a qualifying finish of " + arguments.TrackId + ".");
    }
    TrackResults results = ReadRecord<TrackResults>(tx, call.PlayerId, TrackResultsKey).value_or(TrackResults());
    TrackResultData record = RecordForTime(tx, *title, track, arguments.FinishTime, arguments.DeviceId);
    const auto stored = results.find(arguments.TrackId);
    if (stored != results.end() && stored->second.Time > 0 && stored->second.Time <= arguments.FinishTime &&
        stored->second.StatisticName == record.StatisticName &&
        stored->second.StatisticVersion == record.StatisticVersion) {
        return Retry();  // no better than the record: nothing changes
    }
    results.insert_or_assign(arguments.TrackId, std::move(record));
    SaveTrackResults(tx, call, *title, results);
    tx.Commit();
    return Retry();
}

// ---- RollbackTrackTimes ----

// Gives up the caller's own records of those tracks (a function runs only as
// the signed-in player, so no one else's); the experience follows, the
// verified leaderboard times and the level rewards paid stay.
Json RollbackTrackTimes(ServiceCall& call, const Json& parameter) {
    const auto arguments = ReadArguments<RollbackTrackTimesArguments>(parameter);
    if (std::any_of(arguments.TrackIds.begin(), arguments.TrackIds.end(),
                    [](const std::string& id) { return id.empty(); })) {
        throw FunctionError(InvalidArguments, "A track id may not be empty.");
    }
    auto tx = call.Store.Begin();
    std::optional<TrackResults> results = ReadRecord<TrackResults>(tx, call.PlayerId, TrackResultsKey);
    if (!results.has_value()) {
        return Retry();
    }
    bool changed = false;
    for (const std::string& trackId : arguments.TrackIds) {
        changed = results->erase(trackId) > 0 || changed;
    }
    if (changed) {
        const auto title = LoadServedTitle(tx, call.Now);
        SaveTrackResults(tx, call, *title, *results);
        tx.Commit();
    }
    return Retry();
}

// ---- ResolveTrackResults ----

// Brings every record to the title's current rules: records of tracks that
// are gone, are not campaign tracks or hold no time are dropped; the rest
// get the experience and medal of their time and the track's current
// statistic (the ghost is then verified again on it).
Json ResolveTrackResults(ServiceCall& call, const Json& parameter) {
    RequireNoArguments(parameter);
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    const TrackResults stored = ReadRecord<TrackResults>(tx, call.PlayerId, TrackResultsKey).value_or(TrackResults());
    TrackResults resolved;
    for (const auto& [trackId, record] : stored) {
        const TitleData::Track* track = title->FindTrack(trackId);
        if (track == nullptr || track->RaceType() != kiln::RaceType::Campaign || record.Time <= 0) {
            continue;
        }
        resolved.insert_or_assign(trackId, RecordForTime(tx, *title, *track, record.Time, record.DeviceId));
    }
    SaveTrackResults(tx, call, *title, resolved);
    tx.Commit();
    return Retry();
}

// ---- ClaimEventReward ----

// Pays every schedule entry that is claimable now, not yet claimed, open to
// the player's country and raced by the player (a verified time on its
// statistic): the rating reward and the rank reward, rated against the board
// as it stands at the claim.
Json ClaimEventReward(ServiceCall& call, const Json& parameter) {
    RequireNoArguments(parameter);
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    std::vector<std::string> claimed =
        ReadRecord<std::vector<std::string>>(tx, call.PlayerId, ClaimedDailyRewardIdsKey).value_or(std::vector<std::string>());
    const std::string countryCode = ReadRecord<std::string>(tx, call.PlayerId, CountryCodeKey).value_or(std::string());
    using PaidRewards = engine::OrderedMap<std::string, ClaimedDailyReward>;
    PaidRewards paid = ReadRecord<PaidRewards>(tx, call.PlayerId, ClaimedDailyRewardsKey).value_or(PaidRewards());
    ProCupClaimResult result;
    for (const auto& item : title->DailyRaceSchedule()) {
        if (!item->CanClaimRewards(call.Now) || !item->ResolveData(countryCode) ||
            std::find(claimed.begin(), claimed.end(), item->UniqueId()) != claimed.end()) {
            continue;
        }
        TitleData::Track* track = title->FindTrack(item->TrackId());
        const std::int32_t time = PlayerTime(tx, call.PlayerId, item->StatisticName());
        if (track == nullptr || time <= 0) {
            continue;
        }
        const TitleData::TrackStatisticsResult statistics = TrackStatistics(tx, item->TrackId(), item->StatisticName());
        track->SetStatisticData(statistics.StatisticsData ? &*statistics.StatisticsData : nullptr);
        track->SetGhostData(BenchmarkId(*title), statistics.TrackSkillGhosts ? &*statistics.TrackSkillGhosts : nullptr);
        const std::int32_t rating = track->CalculateTrackSkillRating(call.PlayerId, time);
        ClaimedDailyReward reward;
        reward.SkillRating = rating;
        reward.CurrencyId = item->CurrencyId();
        reward.RatingReward = item->CalculateRewardForSkillRating(rating);
        Credit(tx, call.PlayerId, reward.CurrencyId, reward.RatingReward);
        reward.Rank = item->CalculateRank(track->TrackSkillGhosts(), time, rating, call.PlayerId, false);
        reward.RankCurrencyId = item->RankCurrencyId();
        reward.RankReward = item->GetRewardForRank(reward.Rank);
        Credit(tx, call.PlayerId, reward.RankCurrencyId, reward.RankReward);
        paid.insert_or_assign(item->UniqueId(), reward);
        claimed.push_back(item->UniqueId());
        result.ClaimedUniqueIds.push_back(item->UniqueId());
    }
    if (!result.ClaimedUniqueIds.empty()) {
        WriteRecord(tx, call, ClaimedDailyRewardIdsKey, claimed);
        WriteRecord(tx, call, ClaimedDailyRewardsKey, paid);
        tx.Commit();
    }
    return engine::ClientJsonPlugin::ToJson(result);
}

// ---- EvaluateChallenges ----

bool IsCurrent(const ChallengeRewardsCollection& collection, const TitleData::TitleParameters& parameters,
               const engine::DateTime& now) {
    return !collection.RewardSets.empty() && collection.Version == parameters.ChallengesVersion &&
           now < kiln::ParseServerDate(collection.UTCResetTime);
}

// A new period's sets: the first collection a player gets starts with the
// rewards placed on a fixed track (the guided first challenge); the rest are
// drawn without repeating a challenge, seeded by the period's reset time.
ChallengeRewardsCollection DrawCollection(const TitleData& title, const TitleData::TitleParameters& parameters,
                                          bool firstCollection, const engine::DateTime& now) {
    if (parameters.ChallengeRefreshDuration <= 0) {
        throw FunctionError("InvalidTitleData", "ChallengeRefreshDuration must be positive.");
    }
    const engine::DateTime reset = now + engine::TimeSpan::FromSeconds(parameters.ChallengeRefreshDuration);
    ChallengeRewardsCollection collection;
    collection.UTCResetTime = engine::ClientJsonPlugin::ToJson(reset).get<std::string>();
    collection.Version = parameters.ChallengesVersion;
    const auto wanted = static_cast<std::size_t>(std::max(0, parameters.MaximumActiveChallenges));
    std::vector<std::string> chosen;
    std::set<std::string> challenges;
    auto choose = [&](const std::string& rewardId, const TitleData::ChallengeReward& reward) {
        chosen.push_back(rewardId);
        challenges.insert(reward.Record().ChallengeId);
    };
    std::vector<std::pair<std::string, const TitleData::ChallengeReward*>> pool;
    for (const auto& [id, reward] : title.ChallengeRewards()) {
        if (reward->Challenge() == nullptr) {
            continue;  // a reward of no known challenge cannot be played
        }
        if (!reward->Override().empty()) {
            if (firstCollection && chosen.size() < wanted) {
                choose(id, *reward);
            }
            continue;
        }
        pool.emplace_back(id, reward.get());
    }
    engine::Random random(kiln::Challenge::RandomSeedForResetTime(reset));
    while (chosen.size() < wanted) {
        std::erase_if(pool, [&](const auto& entry) { return challenges.contains(entry.second->Record().ChallengeId); });
        if (pool.empty()) {
            break;
        }
        const auto index = static_cast<std::size_t>(random.Next(static_cast<std::int32_t>(pool.size())));
        choose(pool[index].first, *pool[index].second);
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        ChallengeReward set;
        set.UniqueId = std::to_string(reset.Ticks()) + "-" + std::to_string(i);
        set.Id = chosen[i];
        collection.RewardSets.push_back(std::move(set));
    }
    return collection;
}

// Without ids: draws the sets when the player has none that are current.
// With ids: claims those sets of the current collection (all or none), each
// paying its prize once. The server cannot see challenge progress, which
// lives on the device; it refuses what it can: unknown, expired or claimed.
Json EvaluateChallenges(ServiceCall& call, const Json& parameter) {
    const auto arguments =
        parameter.is_null() ? EvaluateChallengesArguments() : ReadArguments<EvaluateChallengesArguments>(parameter);
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    if (!title->Parameters().has_value()) {
        throw FunctionError("InvalidTitleData", "The title has no parameters.");
    }
    const TitleData::TitleParameters& parameters = *title->Parameters();
    std::optional<ChallengeRewardsCollection> collection =
        ReadRecord<ChallengeRewardsCollection>(tx, call.PlayerId, ChallengesKey);
    if (!arguments.RewardSetUniqueIds.has_value()) {
        if (!collection.has_value() || !IsCurrent(*collection, parameters, call.Now)) {
            WriteRecord(tx, call, ChallengesKey, DrawCollection(*title, parameters, !collection.has_value(), call.Now));
            tx.Commit();
        }
        return Succeeded();
    }
    if (arguments.RewardSetUniqueIds->empty()) {
        return Succeeded();
    }
    if (!collection.has_value() || !IsCurrent(*collection, parameters, call.Now)) {
        throw FunctionError(InvalidArguments, "The player holds no current challenge sets.");
    }
    for (const std::string& uniqueId : *arguments.RewardSetUniqueIds) {
        const auto set = std::find_if(collection->RewardSets.begin(), collection->RewardSets.end(),
                                      [&](const ChallengeReward& entry) { return entry.UniqueId == uniqueId; });
        if (set == collection->RewardSets.end()) {
            throw FunctionError(InvalidArguments, "There is no current challenge set " + uniqueId + ".");
        }
        if (set->Claimed) {
            throw FunctionError("AlreadyClaimed", "The challenge set " + uniqueId + " is already claimed.");
        }
        const auto reward = title->ChallengeRewards().find(set->Id);
        if (reward == title->ChallengeRewards().end()) {
            throw FunctionError("InvalidTitleData", "The title has no challenge reward " + set->Id + ".");
        }
        Credit(tx, call.PlayerId, std::string(Globals::CurrencyId_Premium), reward->second->PrizeStd());
        set->Claimed = true;
    }
    WriteRecord(tx, call, ChallengesKey, *collection);
    tx.Commit();
    return Succeeded();
}

// ---- ResetCountryCode ----

bool IsCountryCode(const std::string& code) {
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A code given is kept; none asks the service to derive one, which without a
// location service is the configured default (or no code at all).
Json ResetCountryCode(ServiceCall& call, const Json& parameter) {
    const auto arguments =
        parameter.is_null() ? ResetCountryCodeArguments() : ReadArguments<ResetCountryCodeArguments>(parameter);
    const std::string code = arguments.CountryCode.value_or(call.Settings.DefaultCountryCode);
    if (!code.empty() && !IsCountryCode(code)) {
        throw FunctionError(InvalidArguments, "CountryCode must be two capital letters (ISO 3166-1).");
    }
    auto tx = call.Store.Begin();
    if (code.empty()) {
        RemoveReadOnly(tx, call, CountryCodeKey);
    } else {
        WriteReadOnly(tx, call, CountryCodeKey, JsonText(code));
    }
    tx.Commit();
    return Succeeded();
}

// ---- SyncVisualCustomisation ----

// What the player may show: what they own, the regions' default cars, and
// catalogue items without a price.
class AllowedItems {
public:
    AllowedItems(ServiceStore::Transaction& tx, std::string_view playerId, const TitleData& title) : mTx(tx) {
        for (const ItemInstance& item : ReadInventory(tx, playerId)) {
            mAllowed.insert(item.ItemId);
        }
        for (const auto& [id, region] : title.Regions()) {
            if (!region->DefaultVehicleId().empty()) {
                mAllowed.insert(region->DefaultVehicleId());
            }
        }
    }

    bool Allows(const std::string& itemId) {
        if (itemId.empty()) {
            return false;
        }
        if (mAllowed.contains(itemId)) {
            return true;
        }
        SqliteStatement statement = mTx.Prepare("SELECT prices FROM catalog_items WHERE item_id = ?1");
        statement.Bind(1, itemId);
        while (statement.Step()) {
            const std::optional<Json> prices = engine::TryParseJson(statement.Text(0));
            const bool free = prices.has_value() && prices->is_object() &&
                              std::all_of(prices->begin(), prices->end(),
                                          [](const Json& price) { return price.is_number() && price.get<double>() <= 0; });
            if (free) {
                mAllowed.insert(itemId);
                return true;
            }
        }
        return false;
    }

private:
    ServiceStore::Transaction& mTx;
    std::set<std::string> mAllowed;
};

// Stores the state as the player's public look. What the player may not show
// is dropped rather than refused: the client retries a refusal for ever.
Json SyncVisualCustomisation(ServiceCall& call, const Json& parameter) {
    const auto state = ReadArguments<VisualCustomisationState>(parameter);
    auto tx = call.Store.Begin();
    const auto title = LoadServedTitle(tx, call.Now);
    AllowedItems allowed(tx, call.PlayerId, *title);
    VisualCustomisationState kept;
    for (const auto& [classId, vehicleId] : state.EquippedVehicleIds) {
        if (!classId.empty() && allowed.Allows(vehicleId)) {
            kept.EquippedVehicleIds.insert_or_assign(classId, vehicleId);
        }
    }
    for (const auto& [vehicleId, setup] : state.VehicleSetupData) {
        if (!allowed.Allows(vehicleId)) {
            continue;
        }
        kiln::VehicleSetupData checked = setup;
        for (const auto category :
             {kiln::VehicleCustomisationCategory::BodyPattern, kiln::VehicleCustomisationCategory::BodyPaint,
              kiln::VehicleCustomisationCategory::WheelRims, kiln::VehicleCustomisationCategory::WheelPaint,
              kiln::VehicleCustomisationCategory::DecalPattern, kiln::VehicleCustomisationCategory::DecalColour}) {
            kiln::NullableText& item = checked.Field(category);
            if (item.has_value() && !item->empty() && !allowed.Allows(*item)) {
                item.reset();
            }
        }
        kept.VehicleSetupData.insert_or_assign(vehicleId, std::move(checked));
    }
    WriteRecord(tx, call, VisualCustomisationStateKey, kept, UserDataPermission::Public);
    tx.Commit();
    return Retry();
}

// ---- UpdateDisplayName ----

// Marks the player's name for review, or clears the mark. The name itself
// changes through UpdateUserTitleDisplayName.
Json UpdateDisplayName(ServiceCall& call, const Json& parameter) {
    if (!parameter.is_object() || !parameter.contains("RequiresModeration") ||
        !parameter.at("RequiresModeration").is_boolean()) {
        throw FunctionError(InvalidArguments, "RequiresModeration must be true or false.");
    }
    const auto arguments = ReadArguments<UpdateDisplayNameArguments>(parameter);
    auto tx = call.Store.Begin();
    SqliteStatement statement = tx.Prepare(arguments.RequiresModeration
                                               ? "INSERT OR IGNORE INTO player_tags(player_id, tag) VALUES(?1, ?2)"
                                               : "DELETE FROM player_tags WHERE player_id = ?1 AND tag = ?2");
    statement.Bind(1, call.PlayerId).Bind(2, Globals::Tag_DisplayNameReview);
    statement.Run();
    tx.Commit();
    return Succeeded();
}

}  // namespace

void RegisterGameFunctions(CloudFunctionRegistry& registry) {
    registry.Register("FetchTrackStatistics", FetchTrackStatistics);
    registry.Register("ResetCountryCode", ResetCountryCode);
    registry.Register("ClaimEventReward", ClaimEventReward);
    registry.Register("SyncVisualCustomisation", SyncVisualCustomisation);
    registry.Register("SubmitTrackResult", SubmitTrackResult);
    registry.Register("RollbackTrackTimes", RollbackTrackTimes);
    registry.Register("ResolveTrackResults", ResolveTrackResults);
    registry.Register("EvaluateChallenges", EvaluateChallenges);
    registry.Register("UpdateDisplayName", UpdateDisplayName);
}

}  // namespace backend
