/*
 * Supplies the field tables for the record structs declared in the header, which is what lets
 * other code reach their members by name instead of by C++ type. Each table names a record, its
 * direct base and then its own fields, in the same order as the struct declares them. Tables nest
 * through the field types: a LoginResult leads through InfoResultPayload to UserInventory, whose
 * elements are described by the ItemInstance table. There is no run-time logic or call order here,
 * so the work of a change lies in keeping each table in step with its struct.
 */
#include "backend/client/PlayFabClientModels.h"

namespace backend {

// The second argument repeats the struct's base from the header: engine::Reflected for the plain
// models, PlayFabRequestCommon for requests and PlayFabResultCommon for results. Only the record's
// own fields are listed, so a record that adds none, such as GetTimeRequest, has a table that ends
// after the base. Field names double as the names used in the JSON, so renaming a member here and
// in the header also changes what is sent or read. A new member needs an entry at its alphabetical
// place in both, for example one called ShowLocations would go between ShowDisplayName and
// ShowStatistics.
KILN_FIELD_TABLE(PlayerProfileViewConstraints, engine::Reflected,
    KILN_FIELD(ShowDisplayName),
    KILN_FIELD(ShowStatistics),
    KILN_FIELD(ShowTags))
KILN_FIELD_TABLE(TagModel, engine::Reflected,
    KILN_FIELD(TagValue))
KILN_FIELD_TABLE(StatisticModel, engine::Reflected,
    KILN_FIELD(Name),
    KILN_FIELD(Value),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(PlayerProfileModel, engine::Reflected,
    KILN_FIELD(DisplayName),
    KILN_FIELD(PlayerId),
    KILN_FIELD(Statistics),
    KILN_FIELD(Tags))
KILN_FIELD_TABLE(UserCustomIdInfo, engine::Reflected,
    KILN_FIELD(CustomId))
KILN_FIELD_TABLE(UserFacebookInfo, engine::Reflected,
    KILN_FIELD(FacebookId),
    KILN_FIELD(FullName))
KILN_FIELD_TABLE(UserPrivateAccountInfo, engine::Reflected,
    KILN_FIELD(Email))
KILN_FIELD_TABLE(UserAccountInfo, engine::Reflected,
    KILN_FIELD(CustomIdInfo),
    KILN_FIELD(FacebookInfo),
    KILN_FIELD(PlayFabId),
    KILN_FIELD(PrivateInfo),
    KILN_FIELD(Username))
KILN_FIELD_TABLE(UserDataRecord, engine::Reflected,
    KILN_FIELD(LastUpdated),
    KILN_FIELD(Permission),
    KILN_FIELD(Value))
KILN_FIELD_TABLE(ItemInstance, engine::Reflected,
    KILN_FIELD(Annotation),
    KILN_FIELD(BundleContents),
    KILN_FIELD(BundleParent),
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(CustomData),
    KILN_FIELD(DisplayName),
    KILN_FIELD(Expiration),
    KILN_FIELD(ItemClass),
    KILN_FIELD(ItemId),
    KILN_FIELD(ItemInstanceId),
    KILN_FIELD(PurchaseDate),
    KILN_FIELD(RemainingUses),
    KILN_FIELD(UnitCurrency),
    KILN_FIELD(UnitPrice),
    KILN_FIELD(UsesIncrementedBy))
KILN_FIELD_TABLE(VirtualCurrencyRechargeTime, engine::Reflected,
    KILN_FIELD(RechargeMax),
    KILN_FIELD(RechargeTime),
    KILN_FIELD(SecondsToRecharge))
KILN_FIELD_TABLE(StatisticValue, engine::Reflected,
    KILN_FIELD(StatisticName),
    KILN_FIELD(Value),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(StatisticNameVersion, engine::Reflected,
    KILN_FIELD(StatisticName),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(PlayerLeaderboardEntry, engine::Reflected,
    KILN_FIELD(DisplayName),
    KILN_FIELD(PlayFabId),
    KILN_FIELD(Position),
    KILN_FIELD(Profile),
    KILN_FIELD(StatValue))
KILN_FIELD_TABLE(CatalogItem, engine::Reflected,
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(CustomData),
    KILN_FIELD(DisplayName),
    KILN_FIELD(ItemClass),
    KILN_FIELD(ItemId),
    KILN_FIELD(VirtualCurrencyPrices))
KILN_FIELD_TABLE(StoreItem, engine::Reflected,
    KILN_FIELD(CustomData),
    KILN_FIELD(ItemId),
    KILN_FIELD(VirtualCurrencyPrices))
KILN_FIELD_TABLE(GetPlayerCombinedInfoRequestParams, engine::Reflected,
    KILN_FIELD(GetCharacterInventories),
    KILN_FIELD(GetCharacterList),
    KILN_FIELD(GetPlayerProfile),
    KILN_FIELD(GetPlayerStatistics),
    KILN_FIELD(GetTitleData),
    KILN_FIELD(GetUserAccountInfo),
    KILN_FIELD(GetUserData),
    KILN_FIELD(GetUserInventory),
    KILN_FIELD(GetUserReadOnlyData),
    KILN_FIELD(GetUserVirtualCurrency),
    KILN_FIELD(PlayerStatisticNames),
    KILN_FIELD(ProfileConstraints),
    KILN_FIELD(TitleDataKeys),
    KILN_FIELD(UserDataKeys),
    KILN_FIELD(UserReadOnlyDataKeys))
KILN_FIELD_TABLE(GetPlayerCombinedInfoResultPayload, engine::Reflected,
    KILN_FIELD(AccountInfo),
    KILN_FIELD(PlayerProfile),
    KILN_FIELD(PlayerStatistics),
    KILN_FIELD(TitleData),
    KILN_FIELD(UserData),
    KILN_FIELD(UserInventory),
    KILN_FIELD(UserReadOnlyData),
    KILN_FIELD(UserVirtualCurrency),
    KILN_FIELD(UserVirtualCurrencyRechargeTimes))
KILN_FIELD_TABLE(LoginWithAndroidDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(AndroidDeviceId),
    KILN_FIELD(CreateAccount),
    KILN_FIELD(InfoRequestParameters),
    KILN_FIELD(TitleId))
KILN_FIELD_TABLE(LoginWithIOSDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(CreateAccount),
    KILN_FIELD(DeviceId),
    KILN_FIELD(InfoRequestParameters),
    KILN_FIELD(TitleId))
KILN_FIELD_TABLE(LoginWithCustomIDRequest, PlayFabRequestCommon,
    KILN_FIELD(CreateAccount),
    KILN_FIELD(CustomId),
    KILN_FIELD(InfoRequestParameters),
    KILN_FIELD(TitleId))
KILN_FIELD_TABLE(LoginWithEmailAddressRequest, PlayFabRequestCommon,
    KILN_FIELD(Email),
    KILN_FIELD(InfoRequestParameters),
    KILN_FIELD(Password),
    KILN_FIELD(TitleId))
KILN_FIELD_TABLE(LoginResult, PlayFabResultCommon,
    KILN_FIELD(Entity),
    KILN_FIELD(InfoResultPayload),
    KILN_FIELD(NewlyCreated),
    KILN_FIELD(PlayFabId),
    KILN_FIELD(SessionTicket))
KILN_FIELD_TABLE(SendAccountRecoveryEmailRequest, PlayFabRequestCommon,
    KILN_FIELD(Email),
    KILN_FIELD(TitleId))
KILN_FIELD_TABLE(SendAccountRecoveryEmailResult, PlayFabResultCommon)
KILN_FIELD_TABLE(AddUsernamePasswordRequest, PlayFabRequestCommon,
    KILN_FIELD(Email),
    KILN_FIELD(Password),
    KILN_FIELD(Username))
KILN_FIELD_TABLE(AddUsernamePasswordResult, PlayFabResultCommon,
    KILN_FIELD(Username))
KILN_FIELD_TABLE(LinkCustomIDRequest, PlayFabRequestCommon,
    KILN_FIELD(CustomId),
    KILN_FIELD(ForceLink))
KILN_FIELD_TABLE(LinkCustomIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(LinkAndroidDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(AndroidDeviceId),
    KILN_FIELD(ForceLink))
KILN_FIELD_TABLE(LinkAndroidDeviceIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(LinkIOSDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(DeviceId),
    KILN_FIELD(ForceLink))
KILN_FIELD_TABLE(LinkIOSDeviceIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(UnlinkAndroidDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(AndroidDeviceId))
KILN_FIELD_TABLE(UnlinkAndroidDeviceIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(UnlinkIOSDeviceIDRequest, PlayFabRequestCommon,
    KILN_FIELD(DeviceId))
KILN_FIELD_TABLE(UnlinkIOSDeviceIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(UnlinkCustomIDRequest, PlayFabRequestCommon,
    KILN_FIELD(CustomId))
KILN_FIELD_TABLE(UnlinkCustomIDResult, PlayFabResultCommon)
KILN_FIELD_TABLE(GetAccountInfoRequest, PlayFabRequestCommon,
    KILN_FIELD(PlayFabId))
KILN_FIELD_TABLE(GetAccountInfoResult, PlayFabResultCommon,
    KILN_FIELD(AccountInfo))
KILN_FIELD_TABLE(GetPlayerProfileRequest, PlayFabRequestCommon,
    KILN_FIELD(PlayFabId),
    KILN_FIELD(ProfileConstraints))
KILN_FIELD_TABLE(GetPlayerProfileResult, PlayFabResultCommon,
    KILN_FIELD(PlayerProfile))
KILN_FIELD_TABLE(GetPlayerCombinedInfoRequest, PlayFabRequestCommon,
    KILN_FIELD(InfoRequestParameters),
    KILN_FIELD(PlayFabId))
KILN_FIELD_TABLE(GetPlayerCombinedInfoResult, PlayFabResultCommon,
    KILN_FIELD(InfoResultPayload),
    KILN_FIELD(PlayFabId))
KILN_FIELD_TABLE(UpdateUserTitleDisplayNameRequest, PlayFabRequestCommon,
    KILN_FIELD(DisplayName))
KILN_FIELD_TABLE(UpdateUserTitleDisplayNameResult, PlayFabResultCommon,
    KILN_FIELD(DisplayName))
KILN_FIELD_TABLE(AddOrUpdateContactEmailRequest, PlayFabRequestCommon,
    KILN_FIELD(EmailAddress))
KILN_FIELD_TABLE(AddOrUpdateContactEmailResult, PlayFabResultCommon)
KILN_FIELD_TABLE(ReportPlayerClientRequest, PlayFabRequestCommon,
    KILN_FIELD(Comment),
    KILN_FIELD(ReporteeId))
KILN_FIELD_TABLE(ReportPlayerClientResult, PlayFabResultCommon,
    KILN_FIELD(SubmissionsRemaining))
KILN_FIELD_TABLE(GetTitleDataRequest, PlayFabRequestCommon,
    KILN_FIELD(Keys))
KILN_FIELD_TABLE(GetTitleDataResult, PlayFabResultCommon,
    KILN_FIELD(Data))
KILN_FIELD_TABLE(GetUserDataRequest, PlayFabRequestCommon,
    KILN_FIELD(Keys),
    KILN_FIELD(PlayFabId))
KILN_FIELD_TABLE(GetUserDataResult, PlayFabResultCommon,
    KILN_FIELD(Data),
    KILN_FIELD(DataVersion))
KILN_FIELD_TABLE(UpdateUserDataRequest, PlayFabRequestCommon,
    KILN_FIELD(Data),
    KILN_FIELD(KeysToRemove),
    KILN_FIELD(Permission))
KILN_FIELD_TABLE(UpdateUserDataResult, PlayFabResultCommon,
    KILN_FIELD(DataVersion))
KILN_FIELD_TABLE(GetUserInventoryRequest, PlayFabRequestCommon)
KILN_FIELD_TABLE(GetUserInventoryResult, PlayFabResultCommon,
    KILN_FIELD(Inventory),
    KILN_FIELD(VirtualCurrency),
    KILN_FIELD(VirtualCurrencyRechargeTimes))
KILN_FIELD_TABLE(GetPlayerStatisticsRequest, PlayFabRequestCommon,
    KILN_FIELD(StatisticNames),
    KILN_FIELD(StatisticNameVersions))
KILN_FIELD_TABLE(GetPlayerStatisticsResult, PlayFabResultCommon,
    KILN_FIELD(Statistics))
KILN_FIELD_TABLE(GetLeaderboardRequest, PlayFabRequestCommon,
    KILN_FIELD(MaxResultsCount),
    KILN_FIELD(ProfileConstraints),
    KILN_FIELD(StartPosition),
    KILN_FIELD(StatisticName),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetFriendLeaderboardRequest, PlayFabRequestCommon,
    KILN_FIELD(IncludeFacebookFriends),
    KILN_FIELD(IncludeSteamFriends),
    KILN_FIELD(MaxResultsCount),
    KILN_FIELD(ProfileConstraints),
    KILN_FIELD(StartPosition),
    KILN_FIELD(StatisticName),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetLeaderboardResult, PlayFabResultCommon,
    KILN_FIELD(Leaderboard),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetLeaderboardAroundPlayerRequest, PlayFabRequestCommon,
    KILN_FIELD(MaxResultsCount),
    KILN_FIELD(PlayFabId),
    KILN_FIELD(ProfileConstraints),
    KILN_FIELD(StatisticName),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetLeaderboardAroundPlayerResult, PlayFabResultCommon,
    KILN_FIELD(Leaderboard),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetFriendLeaderboardAroundPlayerRequest, PlayFabRequestCommon,
    KILN_FIELD(IncludeFacebookFriends),
    KILN_FIELD(IncludeSteamFriends),
    KILN_FIELD(MaxResultsCount),
    KILN_FIELD(PlayFabId),
    KILN_FIELD(ProfileConstraints),
    KILN_FIELD(StatisticName),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetFriendLeaderboardAroundPlayerResult, PlayFabResultCommon,
    KILN_FIELD(Leaderboard),
    KILN_FIELD(Version))
KILN_FIELD_TABLE(GetCatalogItemsRequest, PlayFabRequestCommon,
    KILN_FIELD(CatalogVersion))
KILN_FIELD_TABLE(GetCatalogItemsResult, PlayFabResultCommon,
    KILN_FIELD(Catalog))
KILN_FIELD_TABLE(GetStoreItemsRequest, PlayFabRequestCommon,
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(StoreId))
KILN_FIELD_TABLE(GetStoreItemsResult, PlayFabResultCommon,
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(Store),
    KILN_FIELD(StoreId))
KILN_FIELD_TABLE(PurchaseItemRequest, PlayFabRequestCommon,
    KILN_FIELD(CatalogVersion),
    KILN_FIELD(ItemId),
    KILN_FIELD(Price),
    KILN_FIELD(StoreId),
    KILN_FIELD(VirtualCurrency))
KILN_FIELD_TABLE(PurchaseItemResult, PlayFabResultCommon,
    KILN_FIELD(Items))
KILN_FIELD_TABLE(WriteClientPlayerEventRequest, PlayFabRequestCommon,
    KILN_FIELD(Body),
    KILN_FIELD(EventName),
    KILN_FIELD(Timestamp))
KILN_FIELD_TABLE(WriteEventResponse, PlayFabResultCommon,
    KILN_FIELD(EventId))
KILN_FIELD_TABLE(GetTimeRequest, PlayFabRequestCommon)
KILN_FIELD_TABLE(GetTimeResult, PlayFabResultCommon,
    KILN_FIELD(Time))

}  // namespace backend
