#pragma once

// The game's nine cloud functions. Each checks its argument, trusts nothing
// the client cannot prove, computes with the game's own rules (data/: medals,
// experience, levels, ratings, rewards) over the title as served at the
// server's time, and changes the player's data, statistics and currencies in
// one transaction. A refused call raises FunctionError and changes nothing:
//   "InvalidArguments"  the parameter is malformed or names what is not there
//   "AlreadyClaimed"    a reward set claimed before (or twice in one call)
//   "InvalidTitleData"  the title names a currency the service does not keep
// The player's records and their server keys are in docs/backend-protocol.md.

#include "service/CloudFunctions.h"
#include "data/Enumerations.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "vehicles/VehicleSetupData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// The player's server keys: read-only user data, written only here.
inline constexpr std::string_view TrackResultsKey = "TrackResults";
inline constexpr std::string_view ClaimedDailyRewardIdsKey = "ClaimedDailyRewardIds";
inline constexpr std::string_view ClaimedDailyRewardsKey = "ClaimedDailyRewards";
inline constexpr std::string_view RewardedPlayerLevelKey = "RewardedPlayerLevel";
inline constexpr std::string_view ChallengesKey = "Challenges";
inline constexpr std::string_view CountryCodeKey = "CountryCode";
inline constexpr std::string_view ContactEmailKey = "ContactEmail";  // written with the account's contact e-mail
inline constexpr std::string_view VisualCustomisationStateKey = "VisualCustomisationState";  // public

// The server's record of the player's best run on one track.
struct TrackResultData : engine::Reflected {
    KILN_REFLECT(TrackResultData)
    std::string DeviceId;
    std::string StatisticName;
    std::int32_t Time = -1;  // ms
    std::int32_t XPEarnedFromRaceTime = 0;
    std::int32_t XPEarnedFromMedals = 0;
    std::int32_t StatisticVersion = 0;
    kiln::Medal Medal = kiln::Medal::None;
};

// One reward set of the player's challenges.
struct ChallengeReward : engine::Reflected {
    KILN_REFLECT(ChallengeReward)
    std::string UniqueId;
    std::string Id;  // the title's ChallengeRewardData id
    bool Claimed = false;
};

struct ChallengeRewardsCollection : engine::Reflected {
    KILN_REFLECT(ChallengeRewardsCollection)
    std::vector<ChallengeReward> RewardSets;
    std::string UTCResetTime;
    std::int32_t Version = 0;
};

// The equipped cars and their looks, readable by every player.
struct VisualCustomisationState : engine::Reflected {
    KILN_REFLECT(VisualCustomisationState)
    engine::OrderedMap<std::string, std::string> EquippedVehicleIds;  // class id → vehicle id
    engine::OrderedMap<std::string, kiln::VehicleSetupData> VehicleSetupData;  // vehicle id → looks
};

struct RetryResult : engine::Reflected {
    KILN_REFLECT(RetryResult)
    bool Retry = false;
};

// What the claim of one event paid, kept beside the claimed ids so the game
// shows the amounts the claim granted.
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

// Argument records.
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

struct ResetCountryCodeArguments : engine::Reflected {
    KILN_REFLECT(ResetCountryCodeArguments)
    std::optional<std::string> CountryCode;
};

struct UpdateDisplayNameArguments : engine::Reflected {
    KILN_REFLECT(UpdateDisplayNameArguments)
    bool RequiresModeration = false;
};

// Registers the nine functions in place of their stubs.
void RegisterGameFunctions(CloudFunctionRegistry& registry);

}  // namespace backend
