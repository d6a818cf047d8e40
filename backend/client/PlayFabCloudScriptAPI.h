#pragma once

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptModels.h"

namespace backend {

// The cloud-script operations. They go with the signed-in player of the
// client they are made from (its ticket, title id and transport), under the
// rules of PlayFabClientAPI. The client must outlive this object.
class PlayFabCloudScriptAPI {
public:
    explicit PlayFabCloudScriptAPI(PlayFabClientAPI& client) : mClient(client) {}

    // Runs a cloud function. A function that ran but raised is a success
    // whose result carries the Error record.
    void ExecuteFunction(const ExecuteFunctionRequest& request, ResultCallback<ExecuteFunctionResult> onSuccess,
                         ErrorCallback onFailure, std::any customData = {}, const ExtraHeaders& extraHeaders = {});

private:
    PlayFabClientAPI& mClient;
};

}  // namespace backend
