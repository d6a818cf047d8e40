#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/TitleData.h"

namespace kiln {

class GhostFileService;
class ITutorialSteps;
class LocalisationData;
class MenuState;
class PlayerData;
class VehicleCustomisationData;
class VehicleSetup;

// What the menu's race-selection screens read and write: the signed-in
// player's resolved data and the few services they call. Pointers the one
// who places the screens owns, alive while the screens are in the hierarchy.
struct MenuScreenServices {
    TitleData* Title = nullptr;
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    VehicleCustomisationData* Catalogue = nullptr;
    LocalisationData* Localisation = nullptr;
    ITutorialSteps* Tutorials = nullptr;
    GhostFileService* Ghosts = nullptr;
    std::string PlayerId;
    std::string DisplayName;

    // The car the player drives in a region; empty: the garage's choice for
    // the region's class, else the region's default car.
    std::function<std::shared_ptr<const VehicleSetup>(const TitleData::Region& region)> VehicleSetupForRegionHook;
    // Saves the menu state; empty: its own serializer.
    std::function<void()> SaveMenuStateHook;

    std::shared_ptr<const VehicleSetup> VehicleSetupForRegion(const TitleData::Region& region) const;
    void SaveMenuState() const;
    void FetchTrackStatistics(const std::string& trackId) const;
    bool TutorialComplete(std::int32_t step) const;
    // The string in the current language; the id itself without localisation.
    std::string Localise(const std::string& stringId) const;
};

}  // namespace kiln
