/*
 * Keeps file-wide pointers to client API objects that live elsewhere and hands them out as
 * references. Install has to run before either accessor, since both throw std::logic_error on a
 * null pointer; the entity lookup answers with an empty key instead.
 */
#include "core/backend/PlayFabClientLibrary.h"

#include <stdexcept>

namespace kiln {

namespace {

backend::PlayFabClientAPI* sClient = nullptr;
backend::PlayFabCloudScriptAPI* sCloudScript = nullptr;

}  // namespace

void PlayFabClientLibrary::Install(backend::PlayFabClientAPI& client, backend::PlayFabCloudScriptAPI& cloudScript) {
    sClient = &client;
    sCloudScript = &cloudScript;
}

void PlayFabClientLibrary::Uninstall() {
    sClient = nullptr;
    sCloudScript = nullptr;
}

// One pointer stands for both, because Install and Uninstall change the two together.
bool PlayFabClientLibrary::IsInstalled() { return sClient != nullptr; }

backend::PlayFabClientAPI& PlayFabClientLibrary::Client() {
    if (sClient == nullptr) {
        throw std::logic_error("PlayFabClientLibrary: no client library installed");
    }
    return *sClient;
}

backend::PlayFabCloudScriptAPI& PlayFabClientLibrary::CloudScript() {
    if (sCloudScript == nullptr) {
        throw std::logic_error("PlayFabClientLibrary: no client library installed");
    }
    return *sCloudScript;
}

backend::EntityKey PlayFabClientLibrary::SignedInEntity() {
    return sClient != nullptr ? sClient->Entity() : backend::EntityKey{};
}

}  // namespace kiln
