// Every operation over the in-process transport to a scripted endpoint: the
// path, the headers and the body it sends, and the result it reads back.

#include "PlayFabClientFixture.h"

#include "engine/json/ClientJsonPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace backend::testing {
namespace {

using engine::Json;

// Every member of `expected` is in `actual` with a matching value (objects
// compare member by member, recursively; arrays element by element).
::testing::AssertionResult Holds(const Json& actual, const Json& expected, const std::string& path = "") {
    // The check is one-sided: members that only `actual` has are ignored. A null in `expected` is
    // still a demand, since the member must be present and null; leaving it out fails as missing.
    if (expected.is_object()) {
        if (!actual.is_object()) {
            return ::testing::AssertionFailure() << path << " is " << actual.dump() << ", expected an object";
        }
        for (const auto& [name, value] : expected.items()) {
            auto found = actual.find(name);
            if (found == actual.end()) {
                return ::testing::AssertionFailure() << path << "." << name << " is missing in " << actual.dump();
            }
            // The path grows with each level, so a mismatch deep inside is reported as, say,
            // ".Entity.Id" or ".Tags[0].TagValue". The first failure ends the search.
            if (auto result = Holds(*found, value, path + "." + name); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.is_array()) {
        // Arrays must agree in length and order, unlike objects, where extras pass. Their elements
        // go through Holds again, so an object inside an array may still have members that are not
        // listed.
        if (!actual.is_array() || actual.size() != expected.size()) {
            return ::testing::AssertionFailure() << path << " is " << actual.dump() << ", expected " << expected.dump();
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (auto result = Holds(actual[i], expected[i], path + "[" + std::to_string(i) + "]"); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    if (actual != expected) {
        return ::testing::AssertionFailure() << path << " is " << actual.dump() << ", expected " << expected.dump();
    }
    return ::testing::AssertionSuccess();
}

using Invoke = std::function<void(PlayFabClientAPI&, PlayFabCloudScriptAPI&, Outcome&, std::any customData)>;

// Turns a member function of either API into one common Invoke type, so that operations with
// different request and result types fit in one table. TRequest is deduced from both arguments,
// which is why callers wrap their lambdas in std::function: a bare lambda would fail deduction.
template <typename Api, typename TRequest, typename TResult>
Invoke Op(void (Api::*operation)(const TRequest&, ResultCallback<TResult>, ErrorCallback, std::any,
                                 const ExtraHeaders&),
          std::function<void(TRequest&)> fill) {
    // Both captures are copies, because the returned function is called long after Op has
    // returned.
    return [operation, fill](PlayFabClientAPI& client, PlayFabCloudScriptAPI& cloudScript, Outcome& outcome,
                             std::any customData) {
        // Each call fills a fresh request that dies when the call returns. The callback comes
        // later, while the test pumps, so an operation has to take what it needs from the request
        // before returning.
        TRequest request;
        fill(request);
        Api* api = nullptr;
        // The choice must be made at compile time: a pointer to one API cannot be assigned to a
        // pointer to the other, so the branch that is not taken would not compile in an ordinary
        // if.
        if constexpr (std::is_same_v<Api, PlayFabClientAPI>) {
            api = &client;
        } else {
            api = &cloudScript;
        }
        (api->*operation)(request, Into<TResult>(outcome), ErrorInto(outcome), std::move(customData), {});
    };
}

// One row of the table. Rows are written as plain brace lists, so the order of these fields is the
// order of the values in Cases().
struct OperationCase {
    // Ends up in the test's name, so it must be unique and made of letters, digits and
    // underscores. It is kept apart from Path because two rows call
    // "/CloudScript/ExecuteFunction".
    std::string Name;
    std::string Path;
    // When true, the test signs in first and expects the ticket header; when false, it expects
    // that header to be absent.
    bool NeedsSession;
    Invoke Call;
    std::string Body;  // members the request body must hold
    std::string Data;  // the canned result; the decoded record must write these members back
};

// GoogleTest finds this through the type's namespace and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.Name; }

const std::string LoginData =
    R"({"PlayFabId":"P-9","SessionTicket":"t-9","NewlyCreated":true,
        "Entity":{"Id":"E-9","Type":"title_player_account"}})";
// Results are compared as text after a round trip, so a decoded date must be written back in
// exactly this form, with its three fraction digits and the Z. Strings at this level are
// initialised in order of definition, so Date has to stay above Item, which is built from it.
const std::string Date = "2024-05-06T07:08:09.123Z";
// The Colour value includes its own quotation marks: it is the text "red" with quotes, and it must
// come back as that string and not be unwrapped. RemainingUses must come back as null, not as 0.
const std::string Item = R"({"ItemId":"car-1","ItemInstanceId":"I1","ItemClass":"Car","UnitPrice":100,
    "UnitCurrency":"CR","CustomData":{"Colour":"\"red\""},"PurchaseDate":")" +
                         Date + R"(","RemainingUses":null,"BundleContents":["wheel-1"]})";
const std::string Entries = R"([{"PlayFabId":"P-2","DisplayName":"Two","Position":10,"StatValue":900,
    "Profile":{"PlayerId":"P-2","DisplayName":"Two","Tags":[{"TagValue":"DisplayNameBan"}]}}])";

// Builds the whole table. Body names members the row sets as well as ones it leaves alone, which
// pins down how unset values are sent: optional ones as null, plain flags as false. An empty list
// that was set is different from an unset one: GetUserPublisherReadOnlyData sends [] where
// GetUserReadOnlyData sends null.
std::vector<OperationCase> Cases() {
    using C = PlayFabClientAPI;
    return {
        {"LoginWithAndroidDeviceID", "/Client/LoginWithAndroidDeviceID", false,
         Op(&C::LoginWithAndroidDeviceID, std::function<void(LoginWithAndroidDeviceIDRequest&)>([](auto& r) {
             r.AndroidDeviceId = "and-1";
             r.CreateAccount = true;
             r.TitleId = "K1LN";
             // The parameters are optional in a login request, so emplace has to create them
             // before -> may be used. Only UserDataKeys is filled; the untouched TitleDataKeys
             // goes out as null.
             r.InfoRequestParameters.emplace();
             r.InfoRequestParameters->GetUserData = true;
             r.InfoRequestParameters->UserDataKeys = StringList{"UserData-Tutorial"};
         })),
         R"({"AndroidDeviceId":"and-1","CreateAccount":true,"TitleId":"K1LN",
             "InfoRequestParameters":{"GetUserData":true,"UserDataKeys":["UserData-Tutorial"],"TitleDataKeys":null}})",
         R"({"PlayFabId":"P-9","SessionTicket":"t-9","Entity":{"Id":"E-9","Type":"title_player_account"},
             "InfoResultPayload":{"UserData":{"UserData-Tutorial":{"Value":"{}","Permission":"Public",
             "LastUpdated":")" +
             Date + R"("}},"TitleData":null}})"},
        {"LoginWithIOSDeviceID", "/Client/LoginWithIOSDeviceID", false,
         Op(&C::LoginWithIOSDeviceID, std::function<void(LoginWithIOSDeviceIDRequest&)>([](auto& r) {
             // CreateAccount and InfoRequestParameters are left alone here, so the body must show
             // false and null for them.
             r.DeviceId = "ios-1";
             r.TitleId = "K1LN";
         })),
         R"({"DeviceId":"ios-1","CreateAccount":false,"TitleId":"K1LN","InfoRequestParameters":null})", LoginData},
        {"LoginWithCustomID", "/Client/LoginWithCustomID", false,
         Op(&C::LoginWithCustomID, std::function<void(LoginWithCustomIDRequest&)>([](auto& r) {
             r.CustomId = "c-1";
             r.CreateAccount = true;
             r.TitleId = "K1LN";
         })),
         R"({"CustomId":"c-1","CreateAccount":true,"TitleId":"K1LN"})", LoginData},
        {"LoginWithEmailAddress", "/Client/LoginWithEmailAddress", false,
         Op(&C::LoginWithEmailAddress, std::function<void(LoginWithEmailAddressRequest&)>([](auto& r) {
             r.Email = "racer@example.org";
             r.Password = "correct horse";
             r.TitleId = "K1LN";
         })),
         R"({"Email":"racer@example.org","Password":"correct horse","TitleId":"K1LN"})", LoginData},
        {"SendAccountRecoveryEmail", "/Client/SendAccountRecoveryEmail", false,
         Op(&C::SendAccountRecoveryEmail, std::function<void(SendAccountRecoveryEmailRequest&)>([](auto& r) {
             // The expected result is "{}", which any object satisfies, so for rows like this the
             // test shows that a result arrives but says nothing about its members.
             r.Email = "racer@example.org";
             r.TitleId = "K1LN";
         })),
         R"({"Email":"racer@example.org","TitleId":"K1LN"})", "{}"},
        {"AddUsernamePassword", "/Client/AddUsernamePassword", true,
         Op(&C::AddUsernamePassword, std::function<void(AddUsernamePasswordRequest&)>([](auto& r) {
             r.Email = "racer@example.org";
             r.Password = "pw-123456";
             r.Username = "racer";
         })),
         R"({"Email":"racer@example.org","Password":"pw-123456","Username":"racer"})", R"({"Username":"racer"})"},
        {"LinkCustomID", "/Client/LinkCustomID", true,
         Op(&C::LinkCustomID, std::function<void(LinkCustomIDRequest&)>([](auto& r) {
             r.CustomId = "c-2";
             // Set to true here and left alone in the Android row below, where it must still be
             // sent, as false.
             r.ForceLink = true;
         })),
         R"({"CustomId":"c-2","ForceLink":true})", "{}"},
        {"LinkAndroidDeviceID", "/Client/LinkAndroidDeviceID", true,
         Op(&C::LinkAndroidDeviceID,
            std::function<void(LinkAndroidDeviceIDRequest&)>([](auto& r) { r.AndroidDeviceId = "and-2"; })),
         R"({"AndroidDeviceId":"and-2","ForceLink":false})", "{}"},
        {"LinkIOSDeviceID", "/Client/LinkIOSDeviceID", true,
         Op(&C::LinkIOSDeviceID, std::function<void(LinkIOSDeviceIDRequest&)>([](auto& r) {
             r.DeviceId = "ios-2";
             r.ForceLink = true;
         })),
         R"({"DeviceId":"ios-2","ForceLink":true})", "{}"},
        {"UnlinkAndroidDeviceID", "/Client/UnlinkAndroidDeviceID", true,
         Op(&C::UnlinkAndroidDeviceID,
            std::function<void(UnlinkAndroidDeviceIDRequest&)>([](auto& r) { r.AndroidDeviceId = "and-2"; })),
         R"({"AndroidDeviceId":"and-2"})", "{}"},
        {"UnlinkIOSDeviceID", "/Client/UnlinkIOSDeviceID", true,
         Op(&C::UnlinkIOSDeviceID,
            std::function<void(UnlinkIOSDeviceIDRequest&)>([](auto& r) { r.DeviceId = "ios-2"; })),
         R"({"DeviceId":"ios-2"})", "{}"},
        {"UnlinkCustomID", "/Client/UnlinkCustomID", true,
         Op(&C::UnlinkCustomID, std::function<void(UnlinkCustomIDRequest&)>([](auto& r) { r.CustomId = "c-2"; })),
         R"({"CustomId":"c-2"})", "{}"},
        {"GetAccountInfo", "/Client/GetAccountInfo", true,
         Op(&C::GetAccountInfo, std::function<void(GetAccountInfoRequest&)>([](auto&) {})), R"({"PlayFabId":null})",
         R"({"AccountInfo":{"PlayFabId":"P-1","Username":"racer","PrivateInfo":{"Email":"racer@example.org"},
             "CustomIdInfo":{"CustomId":"c-1"},"FacebookInfo":null}})"},
        {"GetPlayerProfile", "/Client/GetPlayerProfile", true,
         Op(&C::GetPlayerProfile, std::function<void(GetPlayerProfileRequest&)>([](auto& r) {
             // Optional as well, hence the emplace. ShowStatistics is not set and must appear as
             // false beside the two flags that are.
             r.ProfileConstraints.emplace();
             r.ProfileConstraints->ShowDisplayName = true;
             r.ProfileConstraints->ShowTags = true;
         })),
         R"({"ProfileConstraints":{"ShowDisplayName":true,"ShowStatistics":false,"ShowTags":true}})",
         R"({"PlayerProfile":{"PlayerId":"P-1","DisplayName":"Racer","Tags":[{"TagValue":"Tag_RegisterAccount"}],
             "Statistics":[{"Name":"XP","Version":2,"Value":1500}]}})"},
        {"GetPlayerCombinedInfo", "/Client/GetPlayerCombinedInfo", true,
         Op(&C::GetPlayerCombinedInfo, std::function<void(GetPlayerCombinedInfoRequest&)>([](auto& r) {
             // In this request the parameters are a plain member, not an optional, so they exist
             // without an emplace. GetUserData and UserDataKeys stay unset and go out as false and
             // null.
             r.InfoRequestParameters.GetTitleData = true;
             r.InfoRequestParameters.TitleDataKeys = StringList{"TitleData-All"};
             r.InfoRequestParameters.GetUserInventory = true;
             r.InfoRequestParameters.GetUserVirtualCurrency = true;
             r.InfoRequestParameters.GetPlayerStatistics = true;
             r.InfoRequestParameters.PlayerStatisticNames = StringList{"XP"};
         })),
         R"({"InfoRequestParameters":{"GetTitleData":true,"TitleDataKeys":["TitleData-All"],"GetUserInventory":true,
             "GetUserVirtualCurrency":true,"GetPlayerStatistics":true,"PlayerStatisticNames":["XP"],
             "GetUserData":false,"UserDataKeys":null},"PlayFabId":null})",
         R"({"PlayFabId":"P-1","InfoResultPayload":{"TitleData":{"TitleData-All":"{}"},"UserInventory":[)" + Item +
             R"(],"UserVirtualCurrency":{"CR":250,"TK":3},"UserVirtualCurrencyRechargeTimes":{"TK":{"RechargeMax":5,
             "RechargeTime":")" +
             Date + R"(","SecondsToRecharge":60}},
             "PlayerStatistics":[{"StatisticName":"XP","Value":1500,"Version":2}],"AccountInfo":null}})"},
        {"UpdateUserTitleDisplayName", "/Client/UpdateUserTitleDisplayName", true,
         Op(&C::UpdateUserTitleDisplayName,
            std::function<void(UpdateUserTitleDisplayNameRequest&)>([](auto& r) { r.DisplayName = "Ra\u00e7er"; })),
         R"({"DisplayName":"Ra\u00e7er"})", R"({"DisplayName":"Ra\u00e7er"})"},
        {"AddOrUpdateContactEmail", "/Client/AddOrUpdateContactEmail", true,
         Op(&C::AddOrUpdateContactEmail, std::function<void(AddOrUpdateContactEmailRequest&)>(
                                             [](auto& r) { r.EmailAddress = "racer@example.org"; })),
         R"({"EmailAddress":"racer@example.org"})", "{}"},
        {"ReportPlayer", "/Client/ReportPlayer", true,
         Op(&C::ReportPlayer, std::function<void(ReportPlayerClientRequest&)>([](auto& r) {
             r.ReporteeId = "P-2";
             r.Comment = "DriverName: Two";
         })),
         R"({"ReporteeId":"P-2","Comment":"DriverName: Two"})", R"({"SubmissionsRemaining":4})"},
        {"GetTitleData", "/Client/GetTitleData", true,
         Op(&C::GetTitleData,
            std::function<void(GetTitleDataRequest&)>([](auto& r) { r.Keys = StringList{"TitleData-All"}; })),
         R"({"Keys":["TitleData-All"]})", R"({"Data":{"TitleData-All":"{\"Global\":{}}"}})"},
        {"GetUserData", "/Client/GetUserData", true,
         Op(&C::GetUserData,
            std::function<void(GetUserDataRequest&)>([](auto& r) { r.Keys = StringList{"UserData-Tutorial"}; })),
         R"({"Keys":["UserData-Tutorial"],"PlayFabId":null})",
         R"({"Data":{"UserData-Tutorial":{"Value":"{\"Step\":3}","Permission":"Private","LastUpdated":")" + Date +
             R"("}},"DataVersion":7})"},
        {"GetUserReadOnlyData", "/Client/GetUserReadOnlyData", true,
         Op(&C::GetUserReadOnlyData, std::function<void(GetUserDataRequest&)>([](auto& r) { r.PlayFabId = "P-2"; })),
         R"({"Keys":null,"PlayFabId":"P-2"})",
         R"({"Data":{"UserReadOnlyData-Tracks":{"Value":"[]","Permission":null}},"DataVersion":1})"},
        {"GetUserPublisherData", "/Client/GetUserPublisherData", true,
         Op(&C::GetUserPublisherData,
            std::function<void(GetUserDataRequest&)>([](auto& r) { r.Keys = StringList{"VisualCustomisationState"}; })),
         R"({"Keys":["VisualCustomisationState"]})",
         R"({"Data":{"VisualCustomisationState":{"Value":"{}","Permission":"Public"}}})"},
        {"GetUserPublisherReadOnlyData", "/Client/GetUserPublisherReadOnlyData", true,
         Op(&C::GetUserPublisherReadOnlyData,
            std::function<void(GetUserDataRequest&)>([](auto& r) { r.Keys = StringList{}; })),
         R"({"Keys":[]})", R"({"Data":{},"DataVersion":0})"},
        {"UpdateUserData", "/Client/UpdateUserData", true,
         Op(&C::UpdateUserData, std::function<void(UpdateUserDataRequest&)>([](auto& r) {
             // The value is JSON held in a string, and it must travel as that string, with its
             // quotes escaped, and not as a nested object.
             r.Data = StringMap<std::string>{{"UserData-Tutorial", "{\"Step\":4}"}};
             r.KeysToRemove = StringList{"UserData-Old"};
             // The enum is sent by name, as "Public". The UpdateUserPublisherData row leaves it
             // unset and expects null.
             r.Permission = UserDataPermission::Public;
         })),
         R"({"Data":{"UserData-Tutorial":"{\"Step\":4}"},"KeysToRemove":["UserData-Old"],"Permission":"Public"})",
         R"({"DataVersion":8})"},
        {"UpdateUserPublisherData", "/Client/UpdateUserPublisherData", true,
         Op(&C::UpdateUserPublisherData, std::function<void(UpdateUserDataRequest&)>([](auto& r) {
             // Only Data is set, so this row covers the null forms of KeysToRemove and Permission.
             r.Data = StringMap<std::string>{{"VisualCustomisationState", ""}};
         })),
         R"({"Data":{"VisualCustomisationState":""},"KeysToRemove":null,"Permission":null})", R"({"DataVersion":3})"},
        {"GetUserInventory", "/Client/GetUserInventory", true,
         Op(&C::GetUserInventory, std::function<void(GetUserInventoryRequest&)>([](auto&) {})), "{}",
         R"({"Inventory":[)" + Item + R"(],"VirtualCurrency":{"CR":-5},"VirtualCurrencyRechargeTimes":{}})"},
        {"GetPlayerStatistics", "/Client/GetPlayerStatistics", true,
         Op(&C::GetPlayerStatistics, std::function<void(GetPlayerStatisticsRequest&)>([](auto& r) {
             // The vector is created with one default element, because front() on an empty one is
             // undefined behaviour.
             r.StatisticNameVersions = std::vector<StatisticNameVersion>(1);
             r.StatisticNameVersions->front().StatisticName = "XP";
             r.StatisticNameVersions->front().Version = 2;
         })),
         R"({"StatisticNames":null,"StatisticNameVersions":[{"StatisticName":"XP","Version":2}]})",
         R"({"Statistics":[{"StatisticName":"XP","Value":1500,"Version":2}]})"},
        {"GetLeaderboard", "/Client/GetLeaderboard", true,
         Op(&C::GetLeaderboard, std::function<void(GetLeaderboardRequest&)>([](auto& r) {
             // Version is left unset and is sent as null; GetFriendLeaderboard sets it to 3 and
             // expects the number.
             r.StatisticName = "XP";
             r.StartPosition = 10;
             r.MaxResultsCount = 20;
         })),
         R"({"StatisticName":"XP","StartPosition":10,"MaxResultsCount":20,"Version":null})",
         R"({"Leaderboard":)" + Entries + R"(,"Version":2})"},
        {"GetFriendLeaderboard", "/Client/GetFriendLeaderboard", true,
         Op(&C::GetFriendLeaderboard, std::function<void(GetFriendLeaderboardRequest&)>([](auto& r) {
             r.StatisticName = "XP";
             // A false that was set must be sent as false. GetFriendLeaderboardAroundPlayer leaves
             // the same flag unset and expects null, so the two states have to stay distinct.
             // StartPosition is not set here and goes out as 0.
             r.IncludeFacebookFriends = false;
             r.IncludeSteamFriends = false;
             r.Version = 3;
         })),
         R"({"StatisticName":"XP","StartPosition":0,"IncludeFacebookFriends":false,"IncludeSteamFriends":false,
             "Version":3})",
         R"({"Leaderboard":)" + Entries + R"(,"Version":3})"},
        {"GetLeaderboardAroundPlayer", "/Client/GetLeaderboardAroundPlayer", true,
         Op(&C::GetLeaderboardAroundPlayer, std::function<void(GetLeaderboardAroundPlayerRequest&)>([](auto& r) {
             r.StatisticName = "XP";
             r.PlayFabId = "P-2";
             r.MaxResultsCount = 5;
         })),
         R"({"StatisticName":"XP","PlayFabId":"P-2","MaxResultsCount":5})", R"({"Leaderboard":)" + Entries + "}"},
        {"GetFriendLeaderboardAroundPlayer", "/Client/GetFriendLeaderboardAroundPlayer", true,
         Op(&C::GetFriendLeaderboardAroundPlayer,
            std::function<void(GetFriendLeaderboardAroundPlayerRequest&)>([](auto& r) {
                r.StatisticName = "XP";
                r.IncludeSteamFriends = true;
            })),
         R"({"StatisticName":"XP","PlayFabId":null,"IncludeSteamFriends":true,"IncludeFacebookFriends":null})",
         R"({"Leaderboard":[],"Version":0})"},
        {"GetCatalogItems", "/Client/GetCatalogItems", true,
         Op(&C::GetCatalogItems,
            std::function<void(GetCatalogItemsRequest&)>([](auto& r) { r.CatalogVersion = "DefaultVersion"; })),
         R"({"CatalogVersion":"DefaultVersion"})",
         R"({"Catalog":[{"ItemId":"car-1","ItemClass":"Car","CatalogVersion":"DefaultVersion",
             "CustomData":"{\"Tier\":1}","VirtualCurrencyPrices":{"CR":100}}]})"},
        {"GetStoreItems", "/Client/GetStoreItems", true,
         Op(&C::GetStoreItems, std::function<void(GetStoreItemsRequest&)>([](auto& r) {
             // The canned store gives one item a CustomData object and the other a null, and both
             // must survive. In the catalogue row above, CustomData is a string that contains JSON
             // and must stay a string.
             r.CatalogVersion = "DefaultVersion";
             r.StoreId = "Customisation";
         })),
         R"({"CatalogVersion":"DefaultVersion","StoreId":"Customisation"})",
         R"({"StoreId":"Customisation","CatalogVersion":"DefaultVersion","Store":[{"ItemId":"car-1",
             "VirtualCurrencyPrices":{"CR":90},"CustomData":{"Sale":"true"}},{"ItemId":"car-2","CustomData":null}]})"},
        {"PurchaseItem", "/Client/PurchaseItem", true,
         Op(&C::PurchaseItem, std::function<void(PurchaseItemRequest&)>([](auto& r) {
             r.CatalogVersion = "DefaultVersion";
             r.ItemId = "car-1";
             r.VirtualCurrency = "CR";
             // The price is only checked in the request. The canned reply is fixed and reuses Item
             // with its UnitPrice of 100, so the two need not agree.
             r.Price = 90;
             r.StoreId = "Customisation";
         })),
         R"({"CatalogVersion":"DefaultVersion","ItemId":"car-1","VirtualCurrency":"CR","Price":90,
             "StoreId":"Customisation"})",
         R"({"Items":[)" + Item + "]}"},
        {"WritePlayerEvent", "/Client/WritePlayerEvent", true,
         Op(&C::WritePlayerEvent, std::function<void(WriteClientPlayerEventRequest&)>([](auto& r) {
             r.EventName = "player_error_report";
             // The event body is free-form JSON and is nested in the request as it stands, with
             // its numbers still numbers. Timestamp is left unset and is sent as null.
             r.Body = Json::parse(R"({"Version":"1.0","Platform":11,"Error":{"Error":"[t] x | y","InstanceCount":3}})");
         })),
         R"({"EventName":"player_error_report","Timestamp":null,
             "Body":{"Version":"1.0","Platform":11,"Error":{"Error":"[t] x | y","InstanceCount":3}}})",
         R"({"EventId":"ev-1"})"},
        {"GetTime", "/Client/GetTime", true, Op(&C::GetTime, std::function<void(GetTimeRequest&)>([](auto&) {})), "{}",
         R"({"Time":")" + Date + R"("})"},
        {"ExecuteFunction", "/CloudScript/ExecuteFunction", true,
         Op(&PlayFabCloudScriptAPI::ExecuteFunction, std::function<void(ExecuteFunctionRequest&)>([](auto& r) {
             // Entity is optional, so it is created before its members are set. The row after this
             // one leaves it out and expects null, as it does for FunctionParameter and
             // GeneratePlayStreamEvent.
             r.Entity.emplace();
             r.Entity->Id = "E-1";
             r.Entity->Type = "title_player_account";
             r.FunctionName = "Heartbeat";
             r.FunctionParameter = Json::parse(R"({"SessionTicket":"t","DeviceId":"d","ClientVersion":1})");
             // An explicit false has to reach the body as false, since null is what an unset value
             // sends.
             r.GeneratePlayStreamEvent = false;
         })),
         R"({"Entity":{"Id":"E-1","Type":"title_player_account"},"FunctionName":"Heartbeat",
             "FunctionParameter":{"SessionTicket":"t","DeviceId":"d","ClientVersion":1},"GeneratePlayStreamEvent":false})",
         R"({"FunctionName":"Heartbeat","FunctionResult":{"HeartbeatResult":"Valid","UTCExpireTime":")" + Date +
             R"("},"ExecutionTimeMilliseconds":12,"Error":null})"},
        {"ExecuteFunctionThatRaised", "/CloudScript/ExecuteFunction", true,
         Op(&PlayFabCloudScriptAPI::ExecuteFunction,
            std::function<void(ExecuteFunctionRequest&)>([](auto& r) { r.FunctionName = "ClaimEventReward"; })),
         R"({"Entity":null,"FunctionName":"ClaimEventReward","FunctionParameter":null,"GeneratePlayStreamEvent":null})",
         R"({"FunctionName":"ClaimEventReward","FunctionResult":null,
             "Error":{"Error":"ScriptError","Message":"no such event","StackTrace":"at ClaimEventReward"}})"},
    };
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class PlayFabOperationsTest : public PlayFabClientFixture, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(PlayFabOperationsTest, SendsItsRequestAndReadsItsResult) {
    const OperationCase& c = GetParam();
    if (c.NeedsSession) {
        // This must come before the Calls list is cleared, so that the sign-in is not counted
        // against the single call expected below.
        SignInThroughScript("P-1", "ticket-1");
    }
    mEndpoint.Calls.clear();
    // The canned result is wrapped in a success envelope and put in place before the operation
    // runs.
    mEndpoint.AnswerWith(EncodeSuccessReply(engine::ParseJson(c.Data)));

    Outcome outcome;
    c.Call(*mClient, *mCloudScript, outcome, std::string("custom-" + c.Name));
    // Callbacks are delivered only when the dispatcher is pumped, never from inside the operation,
    // so a caller can rely on its own code finishing first.
    EXPECT_FALSE(outcome.Done()) << "called back inside the call";
    ASSERT_TRUE(PumpUntilDone(outcome));

    ASSERT_EQ(mEndpoint.Calls.size(), 1u);
    const PlayFabCall& call = mEndpoint.Calls.front();
    EXPECT_EQ(call.Path, c.Path);
    EXPECT_EQ(call.FindHeader("content-type"), "application/json");
    EXPECT_EQ(call.FindHeader("X-TitleId"), TitleId);
    if (c.NeedsSession) {
        EXPECT_EQ(call.FindHeader("X-Authorization"), "ticket-1");
    } else {
        // The header has to be absent altogether; an empty value would not equal nullopt.
        EXPECT_EQ(call.FindHeader("X-Authorization"), std::nullopt);
    }
    EXPECT_TRUE(Holds(engine::ParseJson(call.Body), engine::ParseJson(c.Body))) << call.Body;

    // This holds for ExecuteFunctionThatRaised too: an error raised by the function is a member of
    // a successful result, not a failed call.
    ASSERT_FALSE(outcome.Error.has_value()) << outcome.Error->ErrorMessage;
    ASSERT_NE(outcome.Result, nullptr);
    EXPECT_EQ(outcome.Callbacks, 1);
    // The decoded record is written back to JSON and compared with what the endpoint sent, so a
    // member lost or altered in decoding shows up here, such as the negative balance CR -5 in the
    // inventory row. Members the record adds on its own are ignored.
    EXPECT_TRUE(Holds(engine::ClientJsonPlugin::ToJson(*outcome.Result), engine::ParseJson(c.Data)));
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the
    // assertion below can report it. The text includes the row's name, which ties the result to
    // this very call.
    const auto* customData = std::any_cast<std::string>(&outcome.Result->CustomData);
    ASSERT_NE(customData, nullptr);
    EXPECT_EQ(*customData, "custom-" + c.Name);
}

// Names each test after its row instead of its index, so a failure reads ".../GetTime" and adding
// a row in the middle renames no other test.
INSTANTIATE_TEST_SUITE_P(EveryOperation, PlayFabOperationsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OperationCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace backend::testing
