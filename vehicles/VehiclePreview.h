#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "engine/ui/ImmediateGui.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class Vehicle;
class VehicleLoader;

// Shows one customised car outside a race through the vehicle loader; its
// operations are wired to controls or events of the preview scene.
class VehiclePreview : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehiclePreview)

public:
    struct VehicleEntry : engine::Reflected {
        KILN_REFLECT(VehicleEntry)

    public:
        std::string VehicleId;
        std::string VehicleClassId;
    };

    VehiclePreview() = default;
    VehiclePreview(const VehiclePreview& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehiclePreview>(*this); }

    engine::Ref<VehicleLoader> Loader;
    // The cars offered; read by whoever builds the scene's controls.
    std::vector<VehicleEntry> Vehicles;

    Vehicle* LoadedVehicle() const;

    // Only with a loader and no car shown. A load still running is not
    // tracked: a second LoadCar starts a second load, and the later completion wins.
    void LoadCar(const VehicleSetup& vehicleSetup);
    void OnVehicleLoaded(Vehicle* vehicle);
    // Only with a loader and a car shown.
    void Apply(const VehicleSetup& vehicleSetup);
    void UnloadCar();

private:
    engine::Ref<engine::Component> mLoadedVehicle;
};

// The authors' car review scene: car templates instantiated directly (no
// loader, no customisation), a column of buttons to switch between them, and
// the in-game sound bank kept loaded so the cars' sounds play.
class VehicleReview : public engine::Component, public engine::Reflected, public engine::IImmediateGuiClient {
    KILN_REFLECT(VehicleReview)

public:
    VehicleReview() = default;
    VehicleReview(const VehicleReview& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleReview>(*this); }

    engine::Ref<engine::Transform> SpawnPoint;
    std::vector<engine::Ref<engine::GameObject>> VehicleTemplates;

    // By template name (the buttons' order).
    const std::map<std::string, engine::Ref<engine::GameObject>>& Vehicles() const { return mVehicles; }
    engine::GameObject* ShownVehicle() const { return mVehicle.Get(); }
    const std::string& ShownVehicleId() const { return mVehicleId; }

    void DebugLoadVehiclePreview(engine::GameObject& vehicleTemplate);
    void OnGUI() override;

protected:
    // Two templates of one name throw std::invalid_argument.
    void Awake() override;
    void OnEnable() override { engine::ImmediateGui::Register(*this); }
    void OnDisable() override { engine::ImmediateGui::Unregister(*this); }
    void OnDestroy() override;

private:
    std::map<std::string, engine::Ref<engine::GameObject>> mVehicles;
    engine::Ref<engine::GameObject> mVehicle;
    std::string mVehicleId;
    bool mBankLoaded = false;
};

}  // namespace kiln
