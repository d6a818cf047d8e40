/*
 * Gives the race-selection screens one place to ask for data whose sources may be absent. The
 * methods prefer a hook or service that has been set, and otherwise use the player's data, the
 * catalogue or a plain default. They keep nothing between calls, so an answer follows whatever the
 * pointers refer to at that moment.
 */
#include "frontend/menu/screens/MenuScreenServices.h"

#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "race/modes/RaceModeServices.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

// Tries the hook, then the dressed car, then a setup from the catalogue. A hook that is set is
// final: its null result is returned without trying the others.
std::shared_ptr<const VehicleSetup> MenuScreenServices::VehicleSetupForRegion(const TitleData::Region& region) const {
    if (VehicleSetupForRegionHook) return VehicleSetupForRegionHook(region);
    // The equipped car as the player dressed it (the garage saves its look with the player's data).
    if (Player != nullptr) {
        if (auto dressed = Player->CreateVehicleSetupForEquippedClassId(region.VehicleClassId())) return dressed;
    }
    if (Catalogue == nullptr) return nullptr;
    std::string vehicleId = region.DefaultVehicleId();
    if (Player != nullptr && Player->VisualCustomisationStateCache()) {
        const auto& equipped = Player->VisualCustomisationStateCache()->EquippedVehicleIds;
        auto chosen = equipped.find(region.VehicleClassId());
        // The region's default id stays when there is no cache or no entry for the class.
        if (chosen != equipped.end()) vehicleId = chosen->second;
    }
    const ReadOnlyVehicleSetup* setup = Catalogue->DefaultSetupForVehicleId(vehicleId);
    // Copied, so that the returned pointer owns its setup instead of pointing into the catalogue.
    return setup != nullptr ? std::make_shared<ReadOnlyVehicleSetup>(*setup) : nullptr;
}

void MenuScreenServices::SaveMenuState() const {
    if (SaveMenuStateHook) {
        SaveMenuStateHook();
    } else if (Menu != nullptr) {
        Menu->Serialize();
    }
}

void MenuScreenServices::FetchTrackStatistics(const std::string& trackId) const {
    if (Title != nullptr) Title->FetchTrackStatistics(trackId, false);
}

bool MenuScreenServices::TutorialComplete(std::int32_t step) const {
    const auto key = static_cast<PlayerData::Tutorials>(step);
    // When this service is set its answer stands, even a no; the player's data is then not asked.
    if (Tutorials != nullptr) return Tutorials->IsComplete(key);
    return Player != nullptr && Player->HasCompletedTutorial(key);
}

std::string MenuScreenServices::Localise(const std::string& stringId) const {
    if (Localisation == nullptr) return stringId;
    return Localisation->GetLocalisedText(stringId, false);
}

}  // namespace kiln
