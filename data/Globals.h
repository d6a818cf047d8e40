/*
 * Gathers the fixed names, keys, limits and rates that the game shares, along with static
 * functions for string ids, the ghost service address and leaderboard times. The constants are
 * compile-time values, apart from the thumbnail map, which is built at run time. The state that
 * changes while the program runs is the service address and the three caches, all reached through
 * static functions.
 */
#pragma once

#include "data/Enumerations.h"
#include "engine/containers/OrderedMap.h"
#include "vehicles/VehicleSetupData.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kiln {

// Game-wide constants and the three cached string-id builders. Main thread
// only: the caches are not guarded.
class Globals {
public:
    // Everything here is static, so an instance would have no use.
    Globals() = delete;

    static constexpr std::int32_t FunnelVersion = 5;
    // Multiply kilometres by this to get miles, and divide to go back: 100 km is about 62.14
    // miles.
    static constexpr float MiPerKm = 0.621371f;

    static constexpr std::string_view SoundBank_Application = "Application";
    static constexpr std::string_view SoundBank_InGame = "In_Game";
    static constexpr std::string_view SoundBank_Music = "Music";
    static constexpr std::string_view Volume_Master = "Volume";
    static constexpr std::string_view Volume_SFX = "SFXVolume";
    static constexpr std::string_view Volume_Music = "MusicVolume";

    // The ids nest by prefix: "usa", "usa_easy", "usa_easy_01". They are lower case, and comparing
    // them is case-sensitive.
    static constexpr std::string_view USA = "usa";
    static constexpr std::string_view USA_Easy = "usa_easy";
    static constexpr std::string_view USA_Easy_01 = "usa_easy_01";
    static constexpr std::string_view USA_Easy_02 = "usa_easy_02";
    static constexpr std::string_view USA_Easy_03 = "usa_easy_03";
    static constexpr std::string_view USA_Easy_04 = "usa_easy_04";
    static constexpr std::string_view Alpine = "alpine";

    // The braces belong to each token. The closing one keeps "{medal}" from matching inside
    // "{medal_name}", so either can be replaced without touching the other. These are named
    // tokens, unlike the numbered {0} that the string id formats use.
    static constexpr std::string_view RegionTokenString = "{region_name}";
    static constexpr std::string_view TierTokenString = "{tier_name}";
    static constexpr std::string_view TrackTokenString = "{track_name}";
    static constexpr std::string_view MedalTokenString = "{medal}";
    static constexpr std::string_view MedalNameTokenString = "{medal_name}";
    static constexpr std::string_view ItemNameTokenString = "{item_name}";
    static constexpr std::string_view ItemCategoryTokenString = "{item_category}";

    static constexpr std::string_view UITrackMenuDataResourceKey = "UI-TrackMenu";
    static constexpr std::string_view UITrackCommonDataResourceKey = "UI-TrackCommon";
    static constexpr std::string_view UIRewardDataResourceKey = "UI-Rewards";
    // This key stands apart from the map below, so a lookup there does not return it. The map is
    // const: read it with find or at, since operator[] would need to insert.
    static constexpr std::string_view CarCustomisationCategoryResourceKey = "UI-Customisation_CarModel";
    // The resource group of each customisation category's item pictures.
    static inline const std::map<VehicleCustomisationCategory, std::string> UIVehicleThumbnailsResourceKeys = {
        {VehicleCustomisationCategory::BodyPattern, "UI-Customisation_BodyPattern"},
        {VehicleCustomisationCategory::BodyPaint, "UI-Customisation_BodyPaint"},
        {VehicleCustomisationCategory::WheelRims, "UI-Customisation_WheelRims"},
        {VehicleCustomisationCategory::WheelPaint, "UI-Customisation_WheelPaint"},
        {VehicleCustomisationCategory::DecalPattern, "UI-Customisation_DecalPattern"},
        {VehicleCustomisationCategory::DecalColour, "UI-Customisation_DecalColour"},
    };

    static constexpr std::string_view CustomIdKey = "CustomId";
    static constexpr std::int32_t MinPasswordLength = 6;
    static constexpr std::int32_t MaxPasswordLength = 100;

    static constexpr std::string_view GlobalLanguageKey = "Global";
    static constexpr std::string_view TitleDataKey_All = "TitleData-All";
    static constexpr std::string_view PlayerPublicKey_VisualCustomisationData = "VisualCustomisationState";
    // The texts do not always follow the constants' names: the currency key reads
    // "VirtualCurrency". The prefix is part of a key and can be all that separates two of them, as
    // with "Inventory-VisualCustomisation" and "UserData-VisualCustomisation".
    static constexpr std::string_view PlayerDataKey_Statistics = "Statistics";
    static constexpr std::string_view PlayerDataKey_Currency = "VirtualCurrency";
    static constexpr std::string_view PlayerDataKey_VisualCustomisationInventory = "Inventory-VisualCustomisation";
    static constexpr std::string_view PlayerDataKey_Tutorial = "UserData-Tutorial";
    static constexpr std::string_view PlayerDataKey_GameSummary = "UserData-GameSummary";
    static constexpr std::string_view PlayerDataKey_VisualCustomisation = "UserData-VisualCustomisation";
    static constexpr std::string_view PlayerDataKey_Tracks = "UserReadOnlyData-Tracks";
    static constexpr std::string_view PlayerDataKey_Rewards = "UserReadOnlyData-Rewards";
    static constexpr std::string_view PlayerDataKey_Challenges = "UserReadOnlyData-Challenges";
    static constexpr std::string_view PlayerDataKey_Details = "UserReadOnlyData-Details";

    static constexpr std::string_view Tag_DisplayNameReview = "DisplayNameReviewTag";
    static constexpr std::string_view Tag_DisplayNameBan = "DisplayNameBanTag";
    static constexpr std::string_view Tag_RegisterAccount = "RegisterAccountTag";

    static constexpr std::string_view StoreId_VisualCustomisation = "VisualCustomisationItemStore";
    static constexpr std::string_view CurrencyId_Real = "RM";
    static constexpr std::string_view CurrencyId_Premium = "EC";
    // In these three formats {0} receives the key in upper case, so CurrencyId_Premium gives
    // "CURRENCY_EC_X". A changed format does not reach ids that are already cached.
    static constexpr std::string_view CurrencyStringFormat = "CURRENCY_{0}_X";
    static constexpr std::string_view MedalStringFormat = "MEDAL_{0}";
    static constexpr std::string_view VehicleClassStringFormat = "VEHICLE_{0}";

    static constexpr std::string_view Statistic_XP = "XP";
    // At this rate 60,000 milliseconds come to 6,000 points.
    static constexpr float XP_PerMillisecond = 0.1f;
    // The daily interval is a fifth of the league one: one minute against five.
    static constexpr float LeagueTrackStatisticSyncInterval = 300.0f;  // seconds
    static constexpr float DailyTrackStatisticSyncInterval = 60.0f;    // seconds
    static constexpr std::int32_t Top10SkillRating = 90;
    // Both bucket sizes divide PercentileSize without a remainder: 100 / 5 makes 20 buckets and
    // 100 / 10 makes 10.
    static constexpr std::int32_t CampaignRaceSkillRatingBucketSize = 5;
    static constexpr std::int32_t DailyRaceSkillRatingBucketSize = 10;
    static constexpr std::int32_t SkillRatingWidgetBucketSize = 10;
    static constexpr std::int32_t PercentileSize = 100;
    static constexpr std::int32_t TrackLegendSkillRating = 100;
    // The largest 32-bit signed integer, so taking a positive value from it stays between 0 and
    // 2147483646. Times already stored are encoded against it, and another number here would
    // decode them wrongly.
    static constexpr std::int32_t LeaderboardMaxValue = 2147483647;

    // The paths have no leading slash because the base address has to end with one; joined, they
    // have exactly one between them.
    static constexpr std::string_view FetchPlayerGhost = "FetchPlayerGhost";
    static constexpr std::string_view FetchTrackGhost = "FetchTrackGhost";
    static constexpr std::string_view VerifyGhost = "VerifyGhost";

    // The ghost web service's base address, a setting; the three paths above
    // are appended to it. std::invalid_argument unless it ends with "/".
    static const std::string& ConnectionString();
    // Assigns into the same string that ConnectionString refers to, so a reference obtained
    // earlier shows the new address. Copy it where the old one must be kept.
    static void SetConnectionString(std::string baseAddress);

    // Each of the three returns a reference to the text in its cache, built on the first request
    // for that key and reused afterwards. No empty result marks an unknown id: whatever key comes
    // in is formatted.
    static const std::string& StringIdForCurrencyId(const std::string& currencyId);
    static const std::string& StringIdForMedal(Medal medal);
    static const std::string& StringIdForVehicleClassId(const std::string& vehicleClassId);

    // A leaderboard time statistic holds LeaderboardMaxValue - time, so the
    // fastest time is the highest value. 0 or less is no time: -1.
    static std::int32_t LeaderboardTimeToRaceTime(std::int32_t leaderboardTime);

private:
    // These hand out the caches for changing. They start empty, the lookups above add to them, and
    // nothing here removes an entry, so they grow with the number of different keys asked for.
    static engine::OrderedMap<std::string, std::string>& CurrencyIdToStringId();
    static std::map<Medal, std::string>& MedalToStringId();
    static engine::OrderedMap<std::string, std::string>& VehicleClassIdToStringId();
};

}  // namespace kiln
