/*
 * Forwards the cloud-script operation to the client's generic call, supplying the path, session
 * access and result type. This layer keeps no call state: callbacks and custom data move straight
 * on to the client.
 */
#include "backend/client/PlayFabCloudScriptAPI.h"

namespace backend {

void PlayFabCloudScriptAPI::ExecuteFunction(const ExecuteFunctionRequest& request,
                                            ResultCallback<ExecuteFunctionResult> onSuccess, ErrorCallback onFailure,
                                            std::any customData, const ExtraHeaders& extraHeaders) {
    mClient.Call<ExecuteFunctionResult>(ExecuteFunctionPath, PlayFabClientAPI::Access::Session, request,
                                        std::move(onSuccess), std::move(onFailure), std::move(customData),
                                        extraHeaders);
}

}  // namespace backend
