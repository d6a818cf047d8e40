/*
 * Runs a cloud function through the PlayFab client library and keeps one list, shared by all
 * wrappers, of the function names in flight, so that a second call can be turned away while
 * AbortDuplicates is set. Call registers the name before handing over to the base class; the reply
 * handlers or the destructor take it off again. A reply that carries an execution error is
 * reported as a failure.
 */
#include "core/backend/PlayFabFunctionRequestWrapper.h"

#include "core/backend/PlayFabClientLibrary.h"

#include <algorithm>
#include <stdexcept>

namespace kiln {

namespace {

// Built on first use. A name appears once per call in flight, so it can be listed twice when
// AbortDuplicates is off.
std::vector<std::string>& ActiveFunctions() {
    static std::vector<std::string> names;
    return names;
}

backend::ExecuteFunctionRequest MakeRequest(std::string functionName, engine::Json functionParameter,
                                            bool generatePlayStreamEvent) {
    backend::ExecuteFunctionRequest request;
    // Read while the wrapper is being constructed, not when Call runs, so a player must be signed
    // in by then.
    request.Entity = PlayFabClientLibrary::SignedInEntity();
    request.FunctionName = std::move(functionName);
    request.FunctionParameter = std::move(functionParameter);
    request.GeneratePlayStreamEvent = generatePlayStreamEvent;
    return request;
}

backend::PlayFabError MakeFunctionError() {
    backend::PlayFabError error;
    error.Error = backend::PlayFabErrorCode::CloudScriptAPIRequestError;
    // Status 0 alone would rate as Always, but this error code has no case in CodePolicy, so
    // RetryPolicy gives Never.
    error.HttpCode = 0;
    error.ErrorMessage = "KilnPlayFab: An error occurred during execution. See Log.";
    return error;
}

}  // namespace

const backend::PlayFabError PlayFabFunctionRequestWrapper::sKilnPlayFabFunctionError = MakeFunctionError();

const PlayFabFunctionRequestWrapper::Operation& PlayFabFunctionRequestWrapper::sFunctionRequestDelegate() {
    static const Operation target = [](const backend::ExecuteFunctionRequest& request,
                                       backend::ResultCallback<backend::ExecuteFunctionResult> onSuccess,
                                       backend::ErrorCallback onFailure, std::any customData,
                                       const backend::ExtraHeaders& extraHeaders) {
        PlayFabClientLibrary::CloudScript().ExecuteFunction(request, std::move(onSuccess), std::move(onFailure),
                                                            std::move(customData), extraHeaders);
    };
    return target;
}

const std::vector<std::string>& PlayFabFunctionRequestWrapper::sActiveFunctions() { return ActiveFunctions(); }

PlayFabFunctionRequestWrapper::PlayFabFunctionRequestWrapper(std::string functionName, engine::Json functionParameter,
                                                             bool generatePlayStreamEvent, std::any customData)
    : Base(sFunctionRequestDelegate(),
           MakeRequest(std::move(functionName), std::move(functionParameter), generatePlayStreamEvent),
           std::move(customData)) {}

PlayFabFunctionRequestWrapper::~PlayFabFunctionRequestWrapper() {
    // Calls still out when the wrapper goes never report back to it; their
    // names must not block the function for good.
    while (!mRegisteredNames.empty()) {
        ReleaseFunctionName();
    }
}

const engine::Json& PlayFabFunctionRequestWrapper::FunctionResult() const {
    // Must come first, since the next check dereferences the result.
    if (Result() == nullptr) {
        throw std::logic_error("PlayFabFunctionRequestWrapper: no successful run of " + Request().FunctionName);
    }
    if (!Result()->FunctionResult.is_object()) {
        throw std::logic_error("PlayFabFunctionRequestWrapper: " + Request().FunctionName +
                               " did not return a JSON object");
    }
    return Result()->FunctionResult;
}

void PlayFabFunctionRequestWrapper::Call() {
    const std::string& name = Request().FunctionName;
    std::vector<std::string>& active = ActiveFunctions();
    // Goes straight to the base handler, because this class's own override would release a name
    // that the rejected call never registered.
    if (AbortDuplicates && std::find(active.begin(), active.end(), name) != active.end()) {
        // The name stays: it belongs to the call in flight.
        Base::OnPlayFabAPIRequestError(sAbortDuplicatesError);
        return;
    }
    // Registered before the call goes out, so that a reply finds the name to release however soon
    // it comes.
    active.push_back(name);
    mRegisteredNames.push_back(name);
    Base::Call();
}

void PlayFabFunctionRequestWrapper::OnPlayFabAPIRequestSuccess(
    std::shared_ptr<const backend::ExecuteFunctionResult> result) {
    PlayFabErrorHelper::Log(*result);
    // Released before the base handler runs, so that code reacting to the reply can call the same
    // function again without being rejected as a duplicate.
    ReleaseFunctionName();
    if (result->Error.has_value()) {
        Base::OnPlayFabAPIRequestError(sKilnPlayFabFunctionError);
    } else {
        Base::OnPlayFabAPIRequestSuccess(std::move(result));
    }
}

void PlayFabFunctionRequestWrapper::OnPlayFabAPIRequestError(const backend::PlayFabError& error) {
    ReleaseFunctionName();
    Base::OnPlayFabAPIRequestError(error);
}

// Takes off the oldest name this wrapper registered, and just one matching entry: with A listed
// twice, one A stays for the other call. The name leaves the wrapper's own queue even if the
// shared list lacks it, which lets the destructor's loop end.
void PlayFabFunctionRequestWrapper::ReleaseFunctionName() {
    if (mRegisteredNames.empty()) {
        return;
    }
    std::vector<std::string>& active = ActiveFunctions();
    const auto found = std::find(active.begin(), active.end(), mRegisteredNames.front());
    if (found != active.end()) {
        active.erase(found);
    }
    mRegisteredNames.pop_front();
}

}  // namespace kiln
