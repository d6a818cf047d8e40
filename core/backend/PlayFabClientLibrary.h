#pragma once

#include "backend/client/PlayFabBaseModels.h"
#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"

namespace kiln {

// The client library objects that the game's back-end adapters call: the
// published library is reached through static entry points, ours is an
// object the application makes at start-up and installs here for the run.
// Main thread only; nothing is owned here.
class PlayFabClientLibrary {
public:
    // Both objects must stay alive until Uninstall.
    static void Install(backend::PlayFabClientAPI& client, backend::PlayFabCloudScriptAPI& cloudScript);
    static void Uninstall();
    static bool IsInstalled();

    // std::logic_error when nothing is installed.
    static backend::PlayFabClientAPI& Client();
    static backend::PlayFabCloudScriptAPI& CloudScript();

    // The signed-in player's entity; empty when signed out or when nothing
    // is installed.
    static backend::EntityKey SignedInEntity();
};

}  // namespace kiln
