/*
 * Completes a screen's set of data sources from the running application and the signed-in player's
 * session. Resolve works on a copy, so a source set by hand wins and the original stays unchanged.
 * Sprite and SaveMenuState use the pointers as they stand, without resolving them first, and a
 * null Resources or Menu makes them return without doing anything.
 */
#include "screens/events/EventScreenSources.h"

#include "core/app/KilnApplication.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/resources/ResourceManager.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/rendering/Texture2D.h"
#include "ui/controllers/UIViewController.h"

namespace kiln {

EventScreenSources EventScreenSources::Resolve(const UIViewController& controller) const {
    EventScreenSources resolved = *this;
    KilnApplication* application = controller.Application();
    if (application == nullptr) return resolved;
    if (resolved.Localisation == nullptr) resolved.Localisation = application->GetSerializable<LocalisationData>();
    if (resolved.Resources == nullptr) resolved.Resources = application->GetObject<ResourceManager>();
    const std::shared_ptr<PlayFabPlayerSession>& session = application->PlayerSession();
    // Localisation and resources come from the application itself and are already filled here;
    // without a session the remaining sources keep what they had, null or empty included.
    if (!session) return resolved;
    if (resolved.Title == nullptr) resolved.Title = session->GetDatabase<TitleData>();
    if (resolved.Player == nullptr) resolved.Player = session->GetDatabase<PlayerData>();
    if (resolved.Menu == nullptr) resolved.Menu = session->GetSerializable<MenuState>();
    if (resolved.Profile == nullptr) resolved.Profile = session->Profile();
    if (resolved.PlayerId.empty()) resolved.PlayerId = session->Id();
    return resolved;
}

std::shared_ptr<const engine::Sprite> EventScreenSources::Sprite(const std::string& path) const {
    if (Resources == nullptr || path.empty()) return nullptr;
    engine::Texture2D* texture = nullptr;
    if (!Resources->TryGetResource(path, texture) || texture == nullptr) return nullptr;
    // Each call builds a new sprite from the texture's name, so two calls for one path return
    // different pointers.
    return std::make_shared<const engine::Sprite>(engine::Sprite{texture->name()});
}

void EventScreenSources::SaveMenuState() const {
    if (Menu != nullptr) Menu->Serialize();
}

}  // namespace kiln
