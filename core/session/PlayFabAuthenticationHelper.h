#pragma once

#include <any>
#include <optional>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabError.h"

namespace kiln {

// How a session was opened. Travels with the login call as its custom data.
enum class Authenticator : int {
    Device = 0,
    PlayFab = 1,  // a custom id or an e-mail account
};

// The first argument of every login-failure callback. The Facebook codes are
// never raised.
enum class AuthenticationErrorCode : int {
    AuthenticationInProgress = 0,
    FacebookInitializationError = 1,
    FacebookLoginError = 2,
    PlayFabIdError = 3,
    PlayFabError = 4,
};

// Turns each way of signing in, linking and unlinking into the service's
// request after checking its arguments. A failed check calls the failure
// callback at once, inside the call, with one of the fixed errors below and
// sends nothing; so does the simulated-failure switch of PlayFabErrorHelper.
// Requests go straight to the installed client library (no retries), with the
// given callbacks and custom data; an absent callback is not called. The
// device forms pick the platform's request: Android and iOS device ids, and a
// custom id everywhere else. Main thread only.
class PlayFabAuthenticationHelper {
public:
    using LoginSuccess = backend::ResultCallback<backend::LoginResult>;
    using Failure = backend::ErrorCallback;

    PlayFabAuthenticationHelper() = delete;

    // Code and message only (no HTTP status).
    static const backend::PlayFabError EmailError;     // 1005 "KilnPlayFab: Invalid Email Address."
    static const backend::PlayFabError PasswordError;  // 1008 "KilnPlayFab: Invalid Password."
    static const backend::PlayFabError UsernameError;  // 1007 "KilnPlayFab: Invalid Username."
    static const backend::PlayFabError DeviceIdError;  // 1060 "KilnPlayFab: No ID specified."
    static const backend::PlayFabError ParamsError;    // 1000 "KilnPlayFab: Bad Request."

    // An absent id or one of length 0 is DeviceIdError.
    static void LoginWithPlatformId(const std::optional<std::string>& id, bool createAccount, LoginSuccess onSuccess,
                                    Failure onFailure, std::any customData = {},
                                    std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters = {});
    static void LoginWithCustomID(const std::optional<std::string>& id, bool createAccount, LoginSuccess onSuccess,
                                  Failure onFailure, std::any customData = {},
                                  std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters = {});
    static void LoginWithEmail(const std::string& email, const std::string& password, LoginSuccess onSuccess,
                               Failure onFailure, std::any customData = {},
                               std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters = {});
    static void AddUsernamePassword(const std::string& email, const std::string& password, const std::string& username,
                                    backend::ResultCallback<backend::AddUsernamePasswordResult> onSuccess,
                                    Failure onFailure);
    static void LinkCustomID(const std::string& customId, bool forceLink,
                             backend::ResultCallback<backend::LinkCustomIDResult> onSuccess, Failure onFailure);
    // The success callback hears that the link was made, whatever request
    // the platform needed.
    static void LinkDeviceId(const std::optional<std::string>& id, bool forceLink, std::function<void()> onSuccess,
                             Failure onFailure);
    static void UnlinkDeviceId(const std::optional<std::string>& id, std::function<void()> onSuccess,
                               Failure onFailure);
    // The client library forgets the signed-in player.
    static void Logout();
};

}  // namespace kiln
