/*
 * Picks the car setup that stands for a region and turns its cached thumbnail into a texture
 * handle for the UI. The setup search starts with the player's own data and falls back to the
 * catalogue's defaults. The thumbnail lookup runs that search first, and a missing renderer, setup
 * or texture each comes out as a null handle.
 */
#include "screens/garage/VisualCustomisationHelpers.h"

#include "data/PlayerData.h"
#include "engine/rendering/Texture2D.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

std::shared_ptr<const ReadOnlyVehicleSetup> VisualCustomisationHelpers::VehicleSetupForRegion(
    const TitleData::Region& regionData, PlayerData& playerData,
    const VehicleCustomisationData& vehicleCustomisationData) {
    const std::string& classId = regionData.VehicleClassId();
    if (auto saved = playerData.CreateVehicleSetupForEquippedClassId(classId)) return saved;
    // Catalogue entries are never removed, so a setup they hold may be shared without owning it.
    const auto borrowed = [](const ReadOnlyVehicleSetup* setup) {
        // The empty owner makes an aliasing pointer: it points at the setup, but dropping the last
        // copy does not free the catalogue's object.
        return setup != nullptr ? std::shared_ptr<const ReadOnlyVehicleSetup>(std::shared_ptr<void>(), setup) : nullptr;
    };
    const std::string equipped = playerData.GetEquippedVehicleForClassId(classId);
    // An equipped id that the catalogue does not know is treated like no car at all, so the
    // region's default is used.
    if (!equipped.empty() && vehicleCustomisationData.FindVehicle(equipped) != nullptr) {
        return borrowed(vehicleCustomisationData.DefaultSetupForVehicleId(equipped));
    }
    return borrowed(vehicleCustomisationData.DefaultSetupForVehicleId(regionData.DefaultVehicleId()));
}

std::shared_ptr<const engine::Texture> VisualCustomisationHelpers::ThumbnailTextureForRegion(
    const TitleData::Region& regionData, PlayerData& playerData,
    const VehicleCustomisationData& vehicleCustomisationData, const ThumbnailRenderer* thumbnailRenderer) {
    if (thumbnailRenderer == nullptr) return nullptr;
    const auto setup = VehicleSetupForRegion(regionData, playerData, vehicleCustomisationData);
    if (!setup) return nullptr;
    return UITexture(thumbnailRenderer->GetThumbnailForVehicleSetup(*setup));
}

std::shared_ptr<const engine::Texture> VisualCustomisationHelpers::UITexture(const engine::Texture2D* texture) {
    if (texture == nullptr) return nullptr;
    return std::make_shared<const engine::Texture>(engine::Texture{texture->name(), texture->width(), texture->height()});
}

}  // namespace kiln
