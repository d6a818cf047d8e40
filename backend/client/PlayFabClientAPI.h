#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabError.h"
#include "backend/client/PlayFabTransport.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/tasks/MainThreadDispatcher.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace backend {

// Every operation calls back exactly one of these, on the main thread, in a
// later dispatcher pump than the call (never inside it). A result or error
// carries the call's custom data.
template <typename TResult>
using ResultCallback = std::function<void(std::shared_ptr<const TResult> result)>;
using ErrorCallback = std::function<void(const PlayFabError& error)>;
// Further headers of one call. They cannot replace the library's own
// (Content-Type, X-TitleId, X-Authorization).
using ExtraHeaders = std::map<std::string, std::string>;

// An operation as a value: (request, onSuccess, onFailure, customData,
// extraHeaders). Request wrappers hold their target this way.
template <typename TRequest, typename TResult>
using PlayFabOperation =
    std::function<void(const TRequest&, ResultCallback<TResult>, ErrorCallback, std::any, const ExtraHeaders&)>;

// BindOperation(client, &PlayFabClientAPI::GetTime): the operation of that
// object as a value; the object must outlive it.
template <typename Api, typename TRequest, typename TResult>
PlayFabOperation<TRequest, TResult> BindOperation(Api& api,
                                                  void (Api::*operation)(const TRequest&, ResultCallback<TResult>,
                                                                         ErrorCallback, std::any,
                                                                         const ExtraHeaders&)) {
    return [&api, operation](const TRequest& request, ResultCallback<TResult> onSuccess, ErrorCallback onFailure,
                             std::any customData, const ExtraHeaders& extraHeaders) {
        (api.*operation)(request, std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
    };
}

// The client operations of the back-end service, and the library's state: the
// title id and the signed-in player (id, session ticket, entity).
//
// Main thread only. A call encodes its request at once (later changes to the
// record do not travel). Whatever keeps a call from being sent is reported
// the same way as a service error, in a later pump: a call that needs a
// session without one is NotAuthenticated, a request or header that cannot be
// written is InvalidParams, both with HttpCode 0. A call that got no reply is
// ConnectionError (HttpCode 0); a reply that cannot be read is
// ServiceUnavailable (see MalformedReplyError). Nothing is logged here: the
// caller decides what an error means.
//
// Destroying the client abandons the calls in flight: their callbacks never
// run. The dispatcher must outlive the client.
class PlayFabClientAPI {
public:
    PlayFabClientAPI(engine::MainThreadDispatcher& dispatcher, std::unique_ptr<IPlayFabTransport> transport,
                     std::string titleId = {});
    ~PlayFabClientAPI();
    PlayFabClientAPI(const PlayFabClientAPI&) = delete;
    PlayFabClientAPI& operator=(const PlayFabClientAPI&) = delete;

    const std::string& TitleId() const;
    void SetTitleId(std::string titleId);

    // Signed in: a log-in succeeded since the last ForgetAllCredentials.
    bool IsClientLoggedIn() const;
    const std::string& PlayFabId() const;      // empty when signed out
    const std::string& SessionTicket() const;  // empty when signed out
    const EntityKey& Entity() const;           // empty Id and Type when signed out
    // Signs out locally: the player, the ticket and the entity are dropped
    // (the title id stays). Calls in flight still complete, and a log-in in
    // flight signs its player in when it succeeds.
    void ForgetAllCredentials();
    // Makes a player this library signed in before the signed-in one again,
    // with the ticket and entity of that log-in (a later log-in of another
    // player replaced them). std::invalid_argument for an empty id or a
    // ticket that cannot travel in a header.
    void ResumeSession(const std::string& playFabId, const std::string& sessionTicket, const EntityKey& entity);

    // Log-in. Need no session; a success makes the result's player the signed-in one.
    void LoginWithAndroidDeviceID(const LoginWithAndroidDeviceIDRequest& request, ResultCallback<LoginResult> onSuccess,
                                  ErrorCallback onFailure, std::any customData = {},
                                  const ExtraHeaders& extraHeaders = {});
    void LoginWithIOSDeviceID(const LoginWithIOSDeviceIDRequest& request, ResultCallback<LoginResult> onSuccess,
                              ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void LoginWithCustomID(const LoginWithCustomIDRequest& request, ResultCallback<LoginResult> onSuccess,
                           ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void LoginWithEmailAddress(const LoginWithEmailAddressRequest& request, ResultCallback<LoginResult> onSuccess,
                               ErrorCallback onFailure, std::any customData = {},
                               const ExtraHeaders& extraHeaders = {});

    // Account recovery. Needs no session.
    void SendAccountRecoveryEmail(const SendAccountRecoveryEmailRequest& request,
                                  ResultCallback<SendAccountRecoveryEmailResult> onSuccess, ErrorCallback onFailure,
                                  std::any customData = {}, const ExtraHeaders& extraHeaders = {});

    // Account links.
    void AddUsernamePassword(const AddUsernamePasswordRequest& request,
                             ResultCallback<AddUsernamePasswordResult> onSuccess, ErrorCallback onFailure,
                             std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void LinkCustomID(const LinkCustomIDRequest& request, ResultCallback<LinkCustomIDResult> onSuccess,
                      ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void LinkAndroidDeviceID(const LinkAndroidDeviceIDRequest& request,
                             ResultCallback<LinkAndroidDeviceIDResult> onSuccess, ErrorCallback onFailure,
                             std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void LinkIOSDeviceID(const LinkIOSDeviceIDRequest& request, ResultCallback<LinkIOSDeviceIDResult> onSuccess,
                         ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void UnlinkAndroidDeviceID(const UnlinkAndroidDeviceIDRequest& request,
                               ResultCallback<UnlinkAndroidDeviceIDResult> onSuccess, ErrorCallback onFailure,
                               std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void UnlinkIOSDeviceID(const UnlinkIOSDeviceIDRequest& request, ResultCallback<UnlinkIOSDeviceIDResult> onSuccess,
                           ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void UnlinkCustomID(const UnlinkCustomIDRequest& request, ResultCallback<UnlinkCustomIDResult> onSuccess,
                        ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});

    // Profile, account and reports.
    void GetAccountInfo(const GetAccountInfoRequest& request, ResultCallback<GetAccountInfoResult> onSuccess,
                        ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetPlayerProfile(const GetPlayerProfileRequest& request, ResultCallback<GetPlayerProfileResult> onSuccess,
                          ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetPlayerCombinedInfo(const GetPlayerCombinedInfoRequest& request,
                               ResultCallback<GetPlayerCombinedInfoResult> onSuccess, ErrorCallback onFailure,
                               std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void UpdateUserTitleDisplayName(const UpdateUserTitleDisplayNameRequest& request,
                                    ResultCallback<UpdateUserTitleDisplayNameResult> onSuccess, ErrorCallback onFailure,
                                    std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void AddOrUpdateContactEmail(const AddOrUpdateContactEmailRequest& request,
                                 ResultCallback<AddOrUpdateContactEmailResult> onSuccess, ErrorCallback onFailure,
                                 std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void ReportPlayer(const ReportPlayerClientRequest& request, ResultCallback<ReportPlayerClientResult> onSuccess,
                      ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});

    // Title data and the four kinds of user data.
    void GetTitleData(const GetTitleDataRequest& request, ResultCallback<GetTitleDataResult> onSuccess,
                      ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetUserData(const GetUserDataRequest& request, ResultCallback<GetUserDataResult> onSuccess,
                     ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetUserReadOnlyData(const GetUserDataRequest& request, ResultCallback<GetUserDataResult> onSuccess,
                             ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetUserPublisherData(const GetUserDataRequest& request, ResultCallback<GetUserDataResult> onSuccess,
                              ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetUserPublisherReadOnlyData(const GetUserDataRequest& request, ResultCallback<GetUserDataResult> onSuccess,
                                      ErrorCallback onFailure, std::any customData = {},
                                      const ExtraHeaders& extraHeaders = {});
    void UpdateUserData(const UpdateUserDataRequest& request, ResultCallback<UpdateUserDataResult> onSuccess,
                        ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void UpdateUserPublisherData(const UpdateUserDataRequest& request, ResultCallback<UpdateUserDataResult> onSuccess,
                                 ErrorCallback onFailure, std::any customData = {},
                                 const ExtraHeaders& extraHeaders = {});

    // Inventory, currencies and statistics.
    void GetUserInventory(const GetUserInventoryRequest& request, ResultCallback<GetUserInventoryResult> onSuccess,
                          ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetPlayerStatistics(const GetPlayerStatisticsRequest& request,
                             ResultCallback<GetPlayerStatisticsResult> onSuccess, ErrorCallback onFailure,
                             std::any customData = {}, const ExtraHeaders& extraHeaders = {});

    // Leaderboards.
    void GetLeaderboard(const GetLeaderboardRequest& request, ResultCallback<GetLeaderboardResult> onSuccess,
                        ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetFriendLeaderboard(const GetFriendLeaderboardRequest& request,
                              ResultCallback<GetLeaderboardResult> onSuccess, ErrorCallback onFailure,
                              std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetLeaderboardAroundPlayer(const GetLeaderboardAroundPlayerRequest& request,
                                    ResultCallback<GetLeaderboardAroundPlayerResult> onSuccess, ErrorCallback onFailure,
                                    std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetFriendLeaderboardAroundPlayer(const GetFriendLeaderboardAroundPlayerRequest& request,
                                          ResultCallback<GetFriendLeaderboardAroundPlayerResult> onSuccess,
                                          ErrorCallback onFailure, std::any customData = {},
                                          const ExtraHeaders& extraHeaders = {});

    // Catalogue, stores and purchases.
    void GetCatalogItems(const GetCatalogItemsRequest& request, ResultCallback<GetCatalogItemsResult> onSuccess,
                         ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetStoreItems(const GetStoreItemsRequest& request, ResultCallback<GetStoreItemsResult> onSuccess,
                       ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void PurchaseItem(const PurchaseItemRequest& request, ResultCallback<PurchaseItemResult> onSuccess,
                      ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});

    // Player events and server time.
    void WritePlayerEvent(const WriteClientPlayerEventRequest& request, ResultCallback<WriteEventResponse> onSuccess,
                          ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});
    void GetTime(const GetTimeRequest& request, ResultCallback<GetTimeResult> onSuccess, ErrorCallback onFailure,
                 std::any customData = {}, const ExtraHeaders& extraHeaders = {});

private:
    friend class PlayFabCloudScriptAPI;
    struct State;

    // Who may make a call: log-ins and account recovery go without a session
    // ticket; a log-in that succeeds signs its player in.
    enum class Access { LogIn, Anonymous, Session };

    using Decoder = std::shared_ptr<PlayFabResultCommon> (*)(const engine::Json& data);

    template <typename TResult>
    static std::shared_ptr<PlayFabResultCommon> Decode(const engine::Json& data) {
        auto result = std::make_shared<TResult>();
        engine::ClientJsonPlugin::FromJson(engine::TypeOf<TResult>(), data, result.get());
        return result;
    }

    template <typename TResult>
    void Call(std::string_view path, Access access, const PlayFabRequestCommon& request,
              ResultCallback<TResult> onSuccess, ErrorCallback onFailure, std::any customData,
              const ExtraHeaders& extraHeaders) {
        Send(
            path, access, request, &Decode<TResult>,
            [onSuccess = std::move(onSuccess)](std::shared_ptr<const PlayFabResultCommon> result) {
                if (onSuccess) {
                    onSuccess(std::static_pointer_cast<const TResult>(std::move(result)));
                }
            },
            std::move(onFailure), std::move(customData), extraHeaders);
    }

    void Send(std::string_view path, Access access, const PlayFabRequestCommon& request, Decoder decode,
              std::function<void(std::shared_ptr<const PlayFabResultCommon>)> onSuccess, ErrorCallback onFailure,
              std::any customData, const ExtraHeaders& extraHeaders);

    std::shared_ptr<State> mState;
};

}  // namespace backend
