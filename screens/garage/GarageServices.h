#pragma once

#include <memory>
#include <string>

#include "core/resources/ResourceManager.h"
#include "engine/math/Rect.h"

namespace kiln {

class DatabaseResolver;
class LocalisationData;
class MenuState;
class PlayFabStoreManager;
class PlayerData;
class RectTransformCollection;
class ThumbnailRenderer;
class TitleData;
class VehicleCustomisationData;
class VehicleSetup;

// What the garage and store screens ask of the menu scene's preview car and
// camera. The menu scene implements it; tests record the calls.
class IGarageMenuScene {
public:
    virtual ~IGarageMenuScene() = default;
    virtual void LoadVehicle(const VehicleSetup& vehicleSetup) = 0;
    virtual void ApplyVehicleSetup(const VehicleSetup& vehicleSetup) = 0;
    virtual bool IsLoadingVehicle() const = 0;
    virtual void SetCameraEnabled(bool enabled) = 0;
    virtual void SetCameraViewport(const engine::Rect& viewport) = 0;
    virtual void SetCameraTouchArea(RectTransformCollection* touchArea) = 0;
    virtual void SetDefaultCameraPivot() = 0;
};

// The per-login objects the garage and store screens read and change; set
// by whoever places the screens (the menu root). Any may be null, and a
// screen then leaves that part out.
struct GarageServices {
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    TitleData* Title = nullptr;
    VehicleCustomisationData* Catalogue = nullptr;
    PlayFabStoreManager* Store = nullptr;
    ThumbnailRenderer* Thumbnails = nullptr;
    DatabaseResolver* Resolver = nullptr;
    LocalisationData* Localisation = nullptr;
    IGarageMenuScene* MenuScene = nullptr;
    // Thumbnails of items and offers: where they are kept, and what loads them.
    ResourceManager* Resources = nullptr;
    ResourceManager::ResourceInterface* AssetLoader = nullptr;
};

}  // namespace kiln
