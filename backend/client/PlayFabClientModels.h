#pragma once

// The request and result records of the client operations, and the models
// they carry. Every record has a field table, so the game's bindings and data
// connection read them by field name, and the wire form is the client JSON
// style of their public fields (engine/json/ClientJsonPlugin.h). Fields are
// in alphabetical order. A value that may be absent is an std::optional
// (written as null, and null or a missing member reads as absent).

#include "backend/client/PlayFabBaseModels.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/EnumInfo.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backend {

using StringList = std::vector<std::string>;
template <typename T>
using StringMap = engine::OrderedMap<std::string, T>;

// ---- Shared models ----

enum class UserDataPermission { Private = 0, Public = 1 };
KILN_ENUM(UserDataPermission, Private, Public)

// The ways an account can be signed in to.
enum class LoginIdentityProvider {
    Unknown = 0,
    PlayFab = 1,  // the service's own user name and password
    Custom = 2,
    Facebook = 3,
    IOSDevice = 4,
    AndroidDevice = 5,
};
KILN_ENUM(LoginIdentityProvider, Unknown, PlayFab, Custom, Facebook, IOSDevice, AndroidDevice)

// The countries the service knows: the ISO 3166-1 alpha-2 codes, in
// alphabetical order. The game tests a country text against these names.
enum class CountryCode {
    AD, AE, AF, AG, AI, AL, AM, AO, AQ, AR, AS, AT, AU, AW, AX, AZ, BA, BB, BD, BE, BF, BG, BH, BI, BJ, BL,
    BM, BN, BO, BQ, BR, BS, BT, BV, BW, BY, BZ, CA, CC, CD, CF, CG, CH, CI, CK, CL, CM, CN, CO, CR, CU, CV,
    CW, CX, CY, CZ, DE, DJ, DK, DM, DO, DZ, EC, EE, EG, EH, ER, ES, ET, FI, FJ, FK, FM, FO, FR, GA, GB, GD,
    GE, GF, GG, GH, GI, GL, GM, GN, GP, GQ, GR, GS, GT, GU, GW, GY, HK, HM, HN, HR, HT, HU, ID, IE, IL, IM,
    IN, IO, IQ, IR, IS, IT, JE, JM, JO, JP, KE, KG, KH, KI, KM, KN, KP, KR, KW, KY, KZ, LA, LB, LC, LI, LK,
    LR, LS, LT, LU, LV, LY, MA, MC, MD, ME, MF, MG, MH, MK, ML, MM, MN, MO, MP, MQ, MR, MS, MT, MU, MV, MW,
    MX, MY, MZ, NA, NC, NE, NF, NG, NI, NL, NO, NP, NR, NU, NZ, OM, PA, PE, PF, PG, PH, PK, PL, PM, PN, PR,
    PS, PT, PW, PY, QA, RE, RO, RS, RU, RW, SA, SB, SC, SD, SE, SG, SH, SI, SJ, SK, SL, SM, SN, SO, SR, SS,
    ST, SV, SX, SY, SZ, TC, TD, TF, TG, TH, TJ, TK, TL, TM, TN, TO, TR, TT, TV, TW, TZ, UA, UG, UM, US, UY,
    UZ, VA, VC, VE, VG, VI, VN, VU, WF, WS, YE, YT, ZA, ZM, ZW
};
KILN_ENUM(CountryCode, AD, AE, AF, AG, AI, AL, AM, AO, AQ, AR, AS, AT, AU, AW, AX, AZ, BA, BB, BD, BE, BF, BG,
          BH, BI, BJ, BL, BM, BN, BO, BQ, BR, BS, BT, BV, BW, BY, BZ, CA, CC, CD, CF, CG, CH, CI, CK, CL, CM,
          CN, CO, CR, CU, CV, CW, CX, CY, CZ, DE, DJ, DK, DM, DO, DZ, EC, EE, EG, EH, ER, ES, ET, FI, FJ, FK,
          FM, FO, FR, GA, GB, GD, GE, GF, GG, GH, GI, GL, GM, GN, GP, GQ, GR, GS, GT, GU, GW, GY, HK, HM, HN,
          HR, HT, HU, ID, IE, IL, IM, IN, IO, IQ, IR, IS, IT, JE, JM, JO, JP, KE, KG, KH, KI, KM, KN, KP, KR,
          KW, KY, KZ, LA, LB, LC, LI, LK, LR, LS, LT, LU, LV, LY, MA, MC, MD, ME, MF, MG, MH, MK, ML, MM, MN,
          MO, MP, MQ, MR, MS, MT, MU, MV, MW, MX, MY, MZ, NA, NC, NE, NF, NG, NI, NL, NO, NP, NR, NU, NZ, OM,
          PA, PE, PF, PG, PH, PK, PL, PM, PN, PR, PS, PT, PW, PY, QA, RE, RO, RS, RU, RW, SA, SB, SC, SD, SE,
          SG, SH, SI, SJ, SK, SL, SM, SN, SO, SR, SS, ST, SV, SX, SY, SZ, TC, TD, TF, TG, TH, TJ, TK, TL, TM,
          TN, TO, TR, TT, TV, TW, TZ, UA, UG, UM, US, UY, UZ, VA, VC, VE, VG, VI, VN, VU, WF, WS, YE, YT, ZA,
          ZM, ZW)

// Which optional parts of a player profile the service returns.
struct PlayerProfileViewConstraints : engine::Reflected {
    KILN_REFLECT(PlayerProfileViewConstraints)
    bool ShowDisplayName = false;
    bool ShowStatistics = false;
    bool ShowTags = false;
};

struct TagModel : engine::Reflected {
    KILN_REFLECT(TagModel)
    std::string TagValue;
};

struct StatisticModel : engine::Reflected {
    KILN_REFLECT(StatisticModel)
    std::string Name;
    std::int32_t Value = 0;
    std::int32_t Version = 0;
};

struct PlayerProfileModel : engine::Reflected {
    KILN_REFLECT(PlayerProfileModel)
    std::string DisplayName;
    std::string PlayerId;
    std::optional<std::vector<StatisticModel>> Statistics;  // with ShowStatistics
    std::optional<std::vector<TagModel>> Tags;              // with ShowTags
};

struct UserCustomIdInfo : engine::Reflected {
    KILN_REFLECT(UserCustomIdInfo)
    std::string CustomId;
};

struct UserFacebookInfo : engine::Reflected {
    KILN_REFLECT(UserFacebookInfo)
    std::string FacebookId;
    std::string FullName;
};

struct UserPrivateAccountInfo : engine::Reflected {
    KILN_REFLECT(UserPrivateAccountInfo)
    std::string Email;
};

// An account's log-in identities; a record is absent when the account has no
// identity of that kind.
struct UserAccountInfo : engine::Reflected {
    KILN_REFLECT(UserAccountInfo)
    std::optional<UserCustomIdInfo> CustomIdInfo;
    std::optional<UserFacebookInfo> FacebookInfo;
    std::string PlayFabId;
    std::optional<UserPrivateAccountInfo> PrivateInfo;
    std::string Username;
};

struct UserDataRecord : engine::Reflected {
    KILN_REFLECT(UserDataRecord)
    engine::DateTime LastUpdated;
    std::optional<UserDataPermission> Permission;
    std::string Value;
};

// One owned item. The inventory binding copies these fields by name and type
// into the game's entry classes, so their order and types are fixed.
struct ItemInstance : engine::Reflected {
    KILN_REFLECT(ItemInstance)
    std::string Annotation;
    std::optional<StringList> BundleContents;
    std::string BundleParent;
    std::string CatalogVersion;
    std::optional<StringMap<std::string>> CustomData;
    std::string DisplayName;
    std::optional<engine::DateTime> Expiration;
    std::string ItemClass;
    std::string ItemId;
    std::string ItemInstanceId;
    std::optional<engine::DateTime> PurchaseDate;
    std::optional<std::int32_t> RemainingUses;
    std::string UnitCurrency;
    std::uint32_t UnitPrice = 0;
    std::optional<std::int32_t> UsesIncrementedBy;
};

struct VirtualCurrencyRechargeTime : engine::Reflected {
    KILN_REFLECT(VirtualCurrencyRechargeTime)
    std::int32_t RechargeMax = 0;
    engine::DateTime RechargeTime;
    std::int32_t SecondsToRecharge = 0;
};

struct StatisticValue : engine::Reflected {
    KILN_REFLECT(StatisticValue)
    std::string StatisticName;
    std::int32_t Value = 0;
    std::uint32_t Version = 0;
};

struct StatisticNameVersion : engine::Reflected {
    KILN_REFLECT(StatisticNameVersion)
    std::string StatisticName;
    std::uint32_t Version = 0;
};

struct PlayerLeaderboardEntry : engine::Reflected {
    KILN_REFLECT(PlayerLeaderboardEntry)
    std::string DisplayName;
    std::string PlayFabId;
    std::int32_t Position = 0;  // 0-based
    std::optional<PlayerProfileModel> Profile;
    std::int32_t StatValue = 0;
};

struct CatalogItem : engine::Reflected {
    KILN_REFLECT(CatalogItem)
    std::string CatalogVersion;
    std::string CustomData;  // the item's custom data as JSON text, or empty
    std::string DisplayName;
    std::string ItemClass;
    std::string ItemId;
    std::optional<StringMap<std::uint32_t>> VirtualCurrencyPrices;
};

struct StoreItem : engine::Reflected {
    KILN_REFLECT(StoreItem)
    engine::Json CustomData;  // any JSON value the store holds for the item; null when none
    std::string ItemId;
    std::optional<StringMap<std::uint32_t>> VirtualCurrencyPrices;
};

// What a combined read, or a log-in, returns besides its own result.
struct GetPlayerCombinedInfoRequestParams : engine::Reflected {
    KILN_REFLECT(GetPlayerCombinedInfoRequestParams)
    bool GetCharacterInventories = false;
    bool GetCharacterList = false;
    bool GetPlayerProfile = false;
    bool GetPlayerStatistics = false;
    bool GetTitleData = false;
    bool GetUserAccountInfo = false;
    bool GetUserData = false;
    bool GetUserInventory = false;
    bool GetUserReadOnlyData = false;
    bool GetUserVirtualCurrency = false;
    std::optional<StringList> PlayerStatisticNames;  // none: every statistic
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
    std::optional<StringList> TitleDataKeys;         // none: every key
    std::optional<StringList> UserDataKeys;          // none: every key
    std::optional<StringList> UserReadOnlyDataKeys;  // none: every key
};

// Each part is present when its flag was set in the parameters.
struct GetPlayerCombinedInfoResultPayload : engine::Reflected {
    KILN_REFLECT(GetPlayerCombinedInfoResultPayload)
    std::optional<UserAccountInfo> AccountInfo;
    std::optional<PlayerProfileModel> PlayerProfile;
    std::optional<std::vector<StatisticValue>> PlayerStatistics;
    std::optional<StringMap<std::string>> TitleData;
    std::optional<StringMap<UserDataRecord>> UserData;
    std::optional<std::vector<ItemInstance>> UserInventory;
    std::optional<StringMap<UserDataRecord>> UserReadOnlyData;
    std::optional<StringMap<std::int32_t>> UserVirtualCurrency;
    std::optional<StringMap<VirtualCurrencyRechargeTime>> UserVirtualCurrencyRechargeTimes;
};

// ---- Log-in ----

struct LoginWithAndroidDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LoginWithAndroidDeviceIDRequest)
    std::string AndroidDeviceId;
    bool CreateAccount = false;
    std::optional<GetPlayerCombinedInfoRequestParams> InfoRequestParameters;
    std::string TitleId;
};

struct LoginWithIOSDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LoginWithIOSDeviceIDRequest)
    bool CreateAccount = false;
    std::string DeviceId;
    std::optional<GetPlayerCombinedInfoRequestParams> InfoRequestParameters;
    std::string TitleId;
};

struct LoginWithCustomIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LoginWithCustomIDRequest)
    bool CreateAccount = false;
    std::string CustomId;
    std::optional<GetPlayerCombinedInfoRequestParams> InfoRequestParameters;
    std::string TitleId;
};

struct LoginWithEmailAddressRequest : PlayFabRequestCommon {
    KILN_REFLECT(LoginWithEmailAddressRequest)
    std::string Email;
    std::optional<GetPlayerCombinedInfoRequestParams> InfoRequestParameters;
    std::string Password;
    std::string TitleId;
};

// The answer to every log-in. The library keeps PlayFabId, SessionTicket and
// Entity as the signed-in player.
struct LoginResult : PlayFabResultCommon {
    KILN_REFLECT(LoginResult)
    EntityKey Entity;
    std::optional<GetPlayerCombinedInfoResultPayload> InfoResultPayload;  // when parameters were sent
    bool NewlyCreated = false;
    std::string PlayFabId;
    std::string SessionTicket;
};

// Needs no session: it is offered to a player who cannot sign in.
struct SendAccountRecoveryEmailRequest : PlayFabRequestCommon {
    KILN_REFLECT(SendAccountRecoveryEmailRequest)
    std::string Email;
    std::string TitleId;
};

struct SendAccountRecoveryEmailResult : PlayFabResultCommon {
    KILN_REFLECT(SendAccountRecoveryEmailResult)
};

// ---- Account links ----

struct AddUsernamePasswordRequest : PlayFabRequestCommon {
    KILN_REFLECT(AddUsernamePasswordRequest)
    std::string Email;
    std::string Password;
    std::string Username;
};

struct AddUsernamePasswordResult : PlayFabResultCommon {
    KILN_REFLECT(AddUsernamePasswordResult)
    std::string Username;
};

struct LinkCustomIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LinkCustomIDRequest)
    std::string CustomId;
    bool ForceLink = false;  // take the id over from another account that has it
};

struct LinkCustomIDResult : PlayFabResultCommon {
    KILN_REFLECT(LinkCustomIDResult)
};

struct LinkAndroidDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LinkAndroidDeviceIDRequest)
    std::string AndroidDeviceId;
    bool ForceLink = false;
};

struct LinkAndroidDeviceIDResult : PlayFabResultCommon {
    KILN_REFLECT(LinkAndroidDeviceIDResult)
};

struct LinkIOSDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(LinkIOSDeviceIDRequest)
    std::string DeviceId;
    bool ForceLink = false;
};

struct LinkIOSDeviceIDResult : PlayFabResultCommon {
    KILN_REFLECT(LinkIOSDeviceIDResult)
};

struct UnlinkAndroidDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(UnlinkAndroidDeviceIDRequest)
    std::string AndroidDeviceId;
};

struct UnlinkAndroidDeviceIDResult : PlayFabResultCommon {
    KILN_REFLECT(UnlinkAndroidDeviceIDResult)
};

struct UnlinkIOSDeviceIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(UnlinkIOSDeviceIDRequest)
    std::string DeviceId;
};

struct UnlinkIOSDeviceIDResult : PlayFabResultCommon {
    KILN_REFLECT(UnlinkIOSDeviceIDResult)
};

struct UnlinkCustomIDRequest : PlayFabRequestCommon {
    KILN_REFLECT(UnlinkCustomIDRequest)
    std::string CustomId;
};

struct UnlinkCustomIDResult : PlayFabResultCommon {
    KILN_REFLECT(UnlinkCustomIDResult)
};

// ---- Profile and account ----

struct GetAccountInfoRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetAccountInfoRequest)
    std::optional<std::string> PlayFabId;  // none: the signed-in player
};

struct GetAccountInfoResult : PlayFabResultCommon {
    KILN_REFLECT(GetAccountInfoResult)
    std::optional<UserAccountInfo> AccountInfo;
};

struct GetPlayerProfileRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetPlayerProfileRequest)
    std::optional<std::string> PlayFabId;  // none: the signed-in player
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
};

struct GetPlayerProfileResult : PlayFabResultCommon {
    KILN_REFLECT(GetPlayerProfileResult)
    std::optional<PlayerProfileModel> PlayerProfile;
};

struct GetPlayerCombinedInfoRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetPlayerCombinedInfoRequest)
    GetPlayerCombinedInfoRequestParams InfoRequestParameters;
    std::optional<std::string> PlayFabId;  // none: the signed-in player
};

struct GetPlayerCombinedInfoResult : PlayFabResultCommon {
    KILN_REFLECT(GetPlayerCombinedInfoResult)
    std::optional<GetPlayerCombinedInfoResultPayload> InfoResultPayload;
    std::string PlayFabId;
};

struct UpdateUserTitleDisplayNameRequest : PlayFabRequestCommon {
    KILN_REFLECT(UpdateUserTitleDisplayNameRequest)
    std::string DisplayName;
};

struct UpdateUserTitleDisplayNameResult : PlayFabResultCommon {
    KILN_REFLECT(UpdateUserTitleDisplayNameResult)
    std::string DisplayName;
};

struct AddOrUpdateContactEmailRequest : PlayFabRequestCommon {
    KILN_REFLECT(AddOrUpdateContactEmailRequest)
    std::string EmailAddress;
};

struct AddOrUpdateContactEmailResult : PlayFabResultCommon {
    KILN_REFLECT(AddOrUpdateContactEmailResult)
};

struct ReportPlayerClientRequest : PlayFabRequestCommon {
    KILN_REFLECT(ReportPlayerClientRequest)
    std::string Comment;
    std::string ReporteeId;
};

struct ReportPlayerClientResult : PlayFabResultCommon {
    KILN_REFLECT(ReportPlayerClientResult)
    std::int32_t SubmissionsRemaining = 0;
};

// ---- Title and player data ----

struct GetTitleDataRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetTitleDataRequest)
    std::optional<StringList> Keys;  // none: every key
};

struct GetTitleDataResult : PlayFabResultCommon {
    KILN_REFLECT(GetTitleDataResult)
    StringMap<std::string> Data;
};

// For all four kinds of user data: private, read-only, publisher and
// publisher read-only.
struct GetUserDataRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetUserDataRequest)
    std::optional<StringList> Keys;        // none: every key
    std::optional<std::string> PlayFabId;  // none: the signed-in player
};

struct GetUserDataResult : PlayFabResultCommon {
    KILN_REFLECT(GetUserDataResult)
    StringMap<UserDataRecord> Data;
    std::uint32_t DataVersion = 0;
};

// For private and publisher user data.
struct UpdateUserDataRequest : PlayFabRequestCommon {
    KILN_REFLECT(UpdateUserDataRequest)
    std::optional<StringMap<std::string>> Data;
    std::optional<StringList> KeysToRemove;
    std::optional<UserDataPermission> Permission;  // of the keys written; none: Private
};

struct UpdateUserDataResult : PlayFabResultCommon {
    KILN_REFLECT(UpdateUserDataResult)
    std::uint32_t DataVersion = 0;
};

// ---- Inventory and statistics ----

struct GetUserInventoryRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetUserInventoryRequest)
};

struct GetUserInventoryResult : PlayFabResultCommon {
    KILN_REFLECT(GetUserInventoryResult)
    std::vector<ItemInstance> Inventory;
    StringMap<std::int32_t> VirtualCurrency;
    StringMap<VirtualCurrencyRechargeTime> VirtualCurrencyRechargeTimes;
};

struct GetPlayerStatisticsRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetPlayerStatisticsRequest)
    std::optional<StringList> StatisticNames;  // none: every statistic
    std::optional<std::vector<StatisticNameVersion>> StatisticNameVersions;
};

struct GetPlayerStatisticsResult : PlayFabResultCommon {
    KILN_REFLECT(GetPlayerStatisticsResult)
    std::vector<StatisticValue> Statistics;
};

// ---- Leaderboards ----

struct GetLeaderboardRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetLeaderboardRequest)
    std::optional<std::int32_t> MaxResultsCount;
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
    std::int32_t StartPosition = 0;
    std::string StatisticName;
    std::optional<std::int32_t> Version;  // none: the current version
};

struct GetFriendLeaderboardRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetFriendLeaderboardRequest)
    std::optional<bool> IncludeFacebookFriends;
    std::optional<bool> IncludeSteamFriends;
    std::optional<std::int32_t> MaxResultsCount;
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
    std::int32_t StartPosition = 0;
    std::string StatisticName;
    std::optional<std::int32_t> Version;
};

// The answer of GetLeaderboard and of GetFriendLeaderboard.
struct GetLeaderboardResult : PlayFabResultCommon {
    KILN_REFLECT(GetLeaderboardResult)
    std::vector<PlayerLeaderboardEntry> Leaderboard;
    std::int32_t Version = 0;
};

struct GetLeaderboardAroundPlayerRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetLeaderboardAroundPlayerRequest)
    std::optional<std::int32_t> MaxResultsCount;
    std::optional<std::string> PlayFabId;  // none: the signed-in player
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
    std::string StatisticName;
    std::optional<std::int32_t> Version;
};

struct GetLeaderboardAroundPlayerResult : PlayFabResultCommon {
    KILN_REFLECT(GetLeaderboardAroundPlayerResult)
    std::vector<PlayerLeaderboardEntry> Leaderboard;
    std::int32_t Version = 0;
};

struct GetFriendLeaderboardAroundPlayerRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetFriendLeaderboardAroundPlayerRequest)
    std::optional<bool> IncludeFacebookFriends;
    std::optional<bool> IncludeSteamFriends;
    std::optional<std::int32_t> MaxResultsCount;
    std::optional<std::string> PlayFabId;
    std::optional<PlayerProfileViewConstraints> ProfileConstraints;
    std::string StatisticName;
    std::optional<std::int32_t> Version;
};

struct GetFriendLeaderboardAroundPlayerResult : PlayFabResultCommon {
    KILN_REFLECT(GetFriendLeaderboardAroundPlayerResult)
    std::vector<PlayerLeaderboardEntry> Leaderboard;
    std::int32_t Version = 0;
};

// ---- Catalogue, stores and purchases ----

struct GetCatalogItemsRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetCatalogItemsRequest)
    std::string CatalogVersion;
};

struct GetCatalogItemsResult : PlayFabResultCommon {
    KILN_REFLECT(GetCatalogItemsResult)
    std::vector<CatalogItem> Catalog;
};

struct GetStoreItemsRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetStoreItemsRequest)
    std::string CatalogVersion;
    std::string StoreId;
};

struct GetStoreItemsResult : PlayFabResultCommon {
    KILN_REFLECT(GetStoreItemsResult)
    std::string CatalogVersion;
    std::vector<StoreItem> Store;
    std::string StoreId;
};

struct PurchaseItemRequest : PlayFabRequestCommon {
    KILN_REFLECT(PurchaseItemRequest)
    std::string CatalogVersion;
    std::string ItemId;
    std::int32_t Price = 0;
    std::optional<std::string> StoreId;  // none: the catalogue price
    std::string VirtualCurrency;
};

struct PurchaseItemResult : PlayFabResultCommon {
    KILN_REFLECT(PurchaseItemResult)
    std::vector<ItemInstance> Items;
};

// ---- Player events and server time ----

struct WriteClientPlayerEventRequest : PlayFabRequestCommon {
    KILN_REFLECT(WriteClientPlayerEventRequest)
    engine::Json Body;  // a JSON object, or null
    std::string EventName;
    std::optional<engine::DateTime> Timestamp;  // none: when the service receives it
};

struct WriteEventResponse : PlayFabResultCommon {
    KILN_REFLECT(WriteEventResponse)
    std::string EventId;
};

struct GetTimeRequest : PlayFabRequestCommon {
    KILN_REFLECT(GetTimeRequest)
};

struct GetTimeResult : PlayFabResultCommon {
    KILN_REFLECT(GetTimeResult)
    engine::DateTime Time;  // UTC
};

}  // namespace backend
