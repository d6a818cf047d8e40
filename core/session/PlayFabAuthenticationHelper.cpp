/*
 * Guards and dispatches account requests to the PlayFab client library. The methods that send a
 * request run the same steps: the simulated-failure switch, the argument checks, then one request
 * filled and handed over with the callbacks moved into it. A refusal therefore ends the method
 * before the client is fetched, and the failure callback is still intact at that point. No state
 * is kept here between calls; the outcome of a sent request reaches the caller through the
 * callbacks alone.
 */
#include "core/session/PlayFabAuthenticationHelper.h"

#include <utility>

#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "engine/device/Device.h"

namespace kiln {

namespace {

// An HttpCode of 0 marks an error raised locally, with no response behind it.
backend::PlayFabError FixedError(backend::PlayFabErrorCode code, std::string message) {
    backend::PlayFabError error;
    error.HttpCode = 0;
    error.Error = code;
    error.ErrorMessage = std::move(message);
    return error;
}

// Folds an absent id and a zero-length one into the same refusal. The methods taking an optional
// id dereference it without another test, so this check has to come first. Whitespace is not
// trimmed: an id of one space passes.
bool IsEmpty(const std::optional<std::string>& text) { return !text.has_value() || text->empty(); }

// A refused check or a simulated failure: the caller hears it inside the call.
void Fail(const PlayFabAuthenticationHelper::Failure& onFailure, const backend::PlayFabError& error) {
    if (onFailure) {
        onFailure(error);
    }
}

// Returns true after it has already reported the failure, so the caller must return at once;
// carrying on would send a request whose failure was announced beforehand.
bool Simulated(const PlayFabAuthenticationHelper::Failure& onFailure) {
    if (!PlayFabErrorHelper::SimulateFailure) {
        return false;
    }
    Fail(onFailure, PlayFabErrorHelper::SimulatedFailureError());
    return true;
}

// Adapts a callback without arguments to the typed result callback a request expects, dropping the
// result. TResult cannot be deduced from the argument, so callers name it. The returned wrapper is
// non-empty even when onSuccess is empty, which is why the test sits inside the lambda and runs
// when the result arrives.
template <typename TResult>
backend::ResultCallback<TResult> Done(std::function<void()> onSuccess) {
    return [onSuccess = std::move(onSuccess)](const std::shared_ptr<const TResult>&) {
        if (onSuccess) {
            onSuccess();
        }
    };
}

}  // namespace

// These constants are built during static initialization and then handed by const reference to the
// failure callbacks, so one instance of each serves all refusals.
const backend::PlayFabError PlayFabAuthenticationHelper::EmailError =
    FixedError(backend::PlayFabErrorCode::InvalidEmailAddress, "KilnPlayFab: Invalid Email Address.");
const backend::PlayFabError PlayFabAuthenticationHelper::PasswordError =
    FixedError(backend::PlayFabErrorCode::InvalidPassword, "KilnPlayFab: Invalid Password.");
const backend::PlayFabError PlayFabAuthenticationHelper::UsernameError =
    FixedError(backend::PlayFabErrorCode::InvalidUsername, "KilnPlayFab: Invalid Username.");
const backend::PlayFabError PlayFabAuthenticationHelper::DeviceIdError =
    FixedError(backend::PlayFabErrorCode::InvalidDeviceID, "KilnPlayFab: No ID specified.");
const backend::PlayFabError PlayFabAuthenticationHelper::ParamsError =
    FixedError(backend::PlayFabErrorCode::InvalidParams, "KilnPlayFab: Bad Request.");

// The simulated failure is tested ahead of the id, so with the switch on an empty id reports the
// simulated error and not DeviceIdError.
void PlayFabAuthenticationHelper::LoginWithPlatformId(
    const std::optional<std::string>& id, bool createAccount, LoginSuccess onSuccess, Failure onFailure,
    std::any customData, std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters) {
    if (Simulated(onFailure)) {
        return;
    }
    if (IsEmpty(id)) {
        Fail(onFailure, DeviceIdError);
        return;
    }
    // Fetched after the checks, so a refused login does not need the client library.
    backend::PlayFabClientAPI& client = PlayFabClientLibrary::Client();
    // The branches differ in request type and in the field that carries the id. Exactly one of
    // them runs, so moving the parameters, callbacks and custom data in each branch consumes them
    // once.
    switch (engine::Device::platform()) {
        case engine::RuntimePlatform::Android: {
            backend::LoginWithAndroidDeviceIDRequest request;
            request.AndroidDeviceId = *id;
            request.TitleId = client.TitleId();
            request.CreateAccount = createAccount;
            request.InfoRequestParameters = std::move(infoRequestParameters);
            client.LoginWithAndroidDeviceID(request, std::move(onSuccess), std::move(onFailure), std::move(customData));
            return;
        }
        case engine::RuntimePlatform::IOS: {
            backend::LoginWithIOSDeviceIDRequest request;
            request.DeviceId = *id;
            request.TitleId = client.TitleId();
            request.CreateAccount = createAccount;
            request.InfoRequestParameters = std::move(infoRequestParameters);
            client.LoginWithIOSDeviceID(request, std::move(onSuccess), std::move(onFailure), std::move(customData));
            return;
        }
        // Any platform other than Android and iOS lands here and sends the same request as
        // LoginWithCustomID.
        default: {
            backend::LoginWithCustomIDRequest request;
            request.CustomId = *id;
            request.TitleId = client.TitleId();
            request.CreateAccount = createAccount;
            request.InfoRequestParameters = std::move(infoRequestParameters);
            client.LoginWithCustomID(request, std::move(onSuccess), std::move(onFailure), std::move(customData));
            return;
        }
    }
}

// Sends a custom id on every platform, including Android and iOS, where LoginWithPlatformId would
// present the same text as a device id. The two are therefore not interchangeable on those
// platforms.
void PlayFabAuthenticationHelper::LoginWithCustomID(
    const std::optional<std::string>& id, bool createAccount, LoginSuccess onSuccess, Failure onFailure,
    std::any customData, std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters) {
    if (Simulated(onFailure)) {
        return;
    }
    if (IsEmpty(id)) {
        Fail(onFailure, DeviceIdError);
        return;
    }
    backend::PlayFabClientAPI& client = PlayFabClientLibrary::Client();
    backend::LoginWithCustomIDRequest request;
    request.CustomId = *id;
    request.TitleId = client.TitleId();
    request.CreateAccount = createAccount;
    request.InfoRequestParameters = std::move(infoRequestParameters);
    client.LoginWithCustomID(request, std::move(onSuccess), std::move(onFailure), std::move(customData));
}

// There is no createAccount choice here, unlike in the id logins. The checks cover emptiness
// alone: a malformed address such as "abc" is still sent, and judging it is left to the service.
void PlayFabAuthenticationHelper::LoginWithEmail(
    const std::string& email, const std::string& password, LoginSuccess onSuccess, Failure onFailure,
    std::any customData, std::optional<backend::GetPlayerCombinedInfoRequestParams> infoRequestParameters) {
    if (Simulated(onFailure)) {
        return;
    }
    // The address is checked before the password, so when both are empty the caller hears
    // EmailError and nothing about the password.
    if (email.empty()) {
        Fail(onFailure, EmailError);
        return;
    }
    if (password.empty()) {
        Fail(onFailure, PasswordError);
        return;
    }
    backend::PlayFabClientAPI& client = PlayFabClientLibrary::Client();
    backend::LoginWithEmailAddressRequest request;
    request.Email = email;
    request.Password = password;
    request.TitleId = client.TitleId();
    request.InfoRequestParameters = std::move(infoRequestParameters);
    client.LoginWithEmailAddress(request, std::move(onSuccess), std::move(onFailure), std::move(customData));
}

// Reports at most one refusal, in the order email, password, username: an empty password together
// with an empty username gives PasswordError. No login is made here, and neither a title id nor
// custom data goes along with the request.
void PlayFabAuthenticationHelper::AddUsernamePassword(
    const std::string& email, const std::string& password, const std::string& username,
    backend::ResultCallback<backend::AddUsernamePasswordResult> onSuccess, Failure onFailure) {
    if (Simulated(onFailure)) {
        return;
    }
    if (email.empty()) {
        Fail(onFailure, EmailError);
        return;
    }
    if (password.empty()) {
        Fail(onFailure, PasswordError);
        return;
    }
    if (username.empty()) {
        Fail(onFailure, UsernameError);
        return;
    }
    backend::AddUsernamePasswordRequest request;
    request.Email = email;
    request.Password = password;
    request.Username = username;
    PlayFabClientLibrary::Client().AddUsernamePassword(request, std::move(onSuccess), std::move(onFailure));
}

// An empty id is answered with ParamsError here, whereas the methods taking an optional id answer
// with DeviceIdError. The typed success callback is passed on as it is, without the Done adapter.
void PlayFabAuthenticationHelper::LinkCustomID(const std::string& customId, bool forceLink,
                                               backend::ResultCallback<backend::LinkCustomIDResult> onSuccess,
                                               Failure onFailure) {
    if (Simulated(onFailure)) {
        return;
    }
    if (customId.empty()) {
        Fail(onFailure, ParamsError);
        return;
    }
    backend::LinkCustomIDRequest request;
    request.CustomId = customId;
    request.ForceLink = forceLink;
    PlayFabClientLibrary::Client().LinkCustomID(request, std::move(onSuccess), std::move(onFailure));
}

// Each platform's request has its own result type, so Done wraps the plain onSuccess to fit
// whichever branch runs.
void PlayFabAuthenticationHelper::LinkDeviceId(const std::optional<std::string>& id, bool forceLink,
                                               std::function<void()> onSuccess, Failure onFailure) {
    if (Simulated(onFailure)) {
        return;
    }
    if (IsEmpty(id)) {
        Fail(onFailure, DeviceIdError);
        return;
    }
    backend::PlayFabClientAPI& client = PlayFabClientLibrary::Client();
    switch (engine::Device::platform()) {
        case engine::RuntimePlatform::Android: {
            backend::LinkAndroidDeviceIDRequest request;
            request.AndroidDeviceId = *id;
            request.ForceLink = forceLink;
            client.LinkAndroidDeviceID(request, Done<backend::LinkAndroidDeviceIDResult>(std::move(onSuccess)),
                                       std::move(onFailure));
            return;
        }
        case engine::RuntimePlatform::IOS: {
            backend::LinkIOSDeviceIDRequest request;
            request.DeviceId = *id;
            request.ForceLink = forceLink;
            client.LinkIOSDeviceID(request, Done<backend::LinkIOSDeviceIDResult>(std::move(onSuccess)),
                                   std::move(onFailure));
            return;
        }
        // Same request as LinkCustomID, but the caller gets the plain callback and an empty id was
        // refused with DeviceIdError.
        default: {
            backend::LinkCustomIDRequest request;
            request.CustomId = *id;
            request.ForceLink = forceLink;
            client.LinkCustomID(request, Done<backend::LinkCustomIDResult>(std::move(onSuccess)),
                                std::move(onFailure));
            return;
        }
    }
}

// Chooses the kind of id by the same platform split as LinkDeviceId. Keep the two switches in
// step: if one platform were moved to another request in just one of them, unlinking would name a
// different kind of id than the one that was linked.
void PlayFabAuthenticationHelper::UnlinkDeviceId(const std::optional<std::string>& id,
                                                 std::function<void()> onSuccess, Failure onFailure) {
    if (Simulated(onFailure)) {
        return;
    }
    if (IsEmpty(id)) {
        Fail(onFailure, DeviceIdError);
        return;
    }
    backend::PlayFabClientAPI& client = PlayFabClientLibrary::Client();
    switch (engine::Device::platform()) {
        case engine::RuntimePlatform::Android: {
            backend::UnlinkAndroidDeviceIDRequest request;
            request.AndroidDeviceId = *id;
            client.UnlinkAndroidDeviceID(request, Done<backend::UnlinkAndroidDeviceIDResult>(std::move(onSuccess)),
                                         std::move(onFailure));
            return;
        }
        case engine::RuntimePlatform::IOS: {
            backend::UnlinkIOSDeviceIDRequest request;
            request.DeviceId = *id;
            client.UnlinkIOSDeviceID(request, Done<backend::UnlinkIOSDeviceIDResult>(std::move(onSuccess)),
                                     std::move(onFailure));
            return;
        }
        default: {
            backend::UnlinkCustomIDRequest request;
            request.CustomId = *id;
            client.UnlinkCustomID(request, Done<backend::UnlinkCustomIDResult>(std::move(onSuccess)),
                                  std::move(onFailure));
            return;
        }
    }
}

// Does nothing when no client library is installed, so Client() is not asked for in that case. No
// callback is involved: the call returns once the credentials are dropped.
void PlayFabAuthenticationHelper::Logout() {
    if (PlayFabClientLibrary::IsInstalled()) {
        PlayFabClientLibrary::Client().ForgetAllCredentials();
    }
}

}  // namespace kiln
