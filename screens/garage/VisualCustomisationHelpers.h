#pragma once

#include <memory>

#include "data/TitleData.h"
#include "engine/ui/Graphic.h"

namespace engine {
class Texture2D;
}

namespace kiln {

class PlayerData;
class ReadOnlyVehicleSetup;
class ThumbnailRenderer;
class VehicleCustomisationData;

// Which car setup, and which cached thumbnail, stands for a region.
class VisualCustomisationHelpers {
public:
    // The player's setup of the car equipped for the region's class; else the
    // catalogue default of the equipped car; else of the region's default car
    // (null when the catalogue lacks that too).
    static std::shared_ptr<const ReadOnlyVehicleSetup> VehicleSetupForRegion(
        const TitleData::Region& regionData, PlayerData& playerData,
        const VehicleCustomisationData& vehicleCustomisationData);

    // Null until the renderer has that setup's thumbnail.
    static std::shared_ptr<const engine::Texture> ThumbnailTextureForRegion(
        const TitleData::Region& regionData, PlayerData& playerData,
        const VehicleCustomisationData& vehicleCustomisationData, const ThumbnailRenderer* thumbnailRenderer);

    // The canvas handle of a rendered thumbnail; null for null.
    static std::shared_ptr<const engine::Texture> UITexture(const engine::Texture2D* texture);
};

}  // namespace kiln
