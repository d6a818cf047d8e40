#pragma once

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"

namespace kiln {

class LocalisationData;
class MenuState;
class PlayFabPlayerProfile;
class PlayerData;
class ResourceManager;
class TitleData;
class UIViewController;

// What the event screens read and write. Whoever places a screen may set
// these; anything left unset is taken from the signed-in player's session
// and the application when the screen needs it.
struct EventScreenSources {
    TitleData* Title = nullptr;
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    PlayFabPlayerProfile* Profile = nullptr;
    LocalisationData* Localisation = nullptr;
    const ResourceManager* Resources = nullptr;
    std::string PlayerId;

    // A copy with the unset sources filled from the controller's application.
    EventScreenSources Resolve(const UIViewController& controller) const;
    // The picture at a resource path as a sprite; none when it is not loaded.
    std::shared_ptr<const engine::Sprite> Sprite(const std::string& path) const;
    // Saves the menu state when there is one.
    void SaveMenuState() const;
};

}  // namespace kiln
