#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/DataAsset.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Material.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "vehicles/RaceBehaviourBase.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class Vehicle;
class WheelVisuals;

// How a load or apply of a car ended, polled once per frame by its callers.
class VehicleLoadTask {
public:
    enum class TaskStatus { Running, RanToCompletion, Faulted };

    // True once the operation has ended, whatever the outcome.
    bool IsCompleted() const { return mStatus != TaskStatus::Running; }
    bool IsFaulted() const { return mStatus == TaskStatus::Faulted; }
    TaskStatus Status() const { return mStatus; }
    // The failure of a faulted task.
    std::exception_ptr Exception() const { return mException; }

private:
    friend class VehicleLoader;
    TaskStatus mStatus = TaskStatus::Running;
    std::exception_ptr mException;
};

// A car being loaded (or re-dressed). Result is the car once done, none on failure.
class VehicleLoadHandle {
public:
    using CompletedListener = std::function<void(Vehicle*)>;

    virtual ~VehicleLoadHandle() = default;
    virtual Vehicle* Result() const = 0;
    // Gives an id for RemoveOnCompleted.
    virtual int AddOnCompleted(CompletedListener listener) = 0;
    virtual void RemoveOnCompleted(int id) = 0;
    virtual const VehicleLoadTask& Task() const = 0;
    virtual void Cancel() = 0;
};

// Told about every car the loader makes, re-dresses and unloads.
class IVehicleLoadSubscriber {
public:
    virtual ~IVehicleLoadSubscriber() = default;
    virtual void OnVehicleWillUnload(Vehicle& vehicle) = 0;
    virtual void OnVehicleLoaded(Vehicle& vehicle) = 0;
    virtual void OnVehicleSetupApplied(Vehicle& vehicle) = 0;
};

// Turns a setup into a car in the scene: instantiates the car's template by
// its vehicle id, prepares it for its use, dresses it with the setup's items,
// adds its nitro effects and announces it. All asset work is asynchronous;
// the steps run as routines on a host object the loader keeps across scene
// loads. Main thread only.
class VehicleLoader : public engine::DataAsset {
    KILN_REFLECT(VehicleLoader)

public:
    enum class VehicleTypes { Player = 0, Ghost = 1, Preview = 2, MarketingGhost = 3 };

    static constexpr const char* PrimaryPaintMaterialName = "mat_paint_primary";
    static constexpr const char* AccentPaintMaterialName = "mat_paint_accent";
    static constexpr const char* PrimaryWheelPaintMaterialName = "mat_paint_rim_primary";
    static constexpr const char* AccentWheelPaintMaterialName = "mat_paint_rim_accent";
    static constexpr const char* WheelBlurMaterialSuffix = "_blur";
    static constexpr const char* DecalMaterialName = "mat_decals_customisation";
    static constexpr const char* CarSpecificAssetIdentifier = "unique";
    static constexpr const char* CarWindowMaterialName = "mat_glass_window_clear";
    static constexpr const char* CarPaintMaterialKeyword = "_CAR_PAINT";
    static constexpr engine::Vector3 WheelLoadPosition{5000.0f, 5000.0f, 5000.0f};

    // Per class of car. Only ClassId and the control settings are read at run time.
    class DefaultSettings : public engine::Reflected {
        KILN_REFLECT(DefaultSettings)

    public:
        std::string ClassId;
        engine::Ref<engine::DataAsset> ControlSchemeCommonSettings;
        std::string DefaultVehicleId;
        std::string DefaultPaintId;
        std::string DefaultPatternId;
        std::string DefaultWheelId;
        std::string DefaultWheelPaintId;
    };

    // How the decal materials are set up from their own surface and blend
    // properties after painting. The track code's material helpers install
    // the real one; without it the materials are left as painted.
    using DecalBlendModeSetup = std::function<void(engine::Material& material)>;
    static void SetDecalBlendModeSetup(DecalBlendModeSetup setup);

    VehicleLoader() = default;
    ~VehicleLoader() override;

    engine::Ref<RaceBehaviourBase> _playerRaceBehaviour;
    engine::Ref<RaceBehaviourBase> _ghostRaceBehaviour;
    std::vector<DefaultSettings> _VehicleClassDefaults;
    // The template instantiated at each nitro locator of a car.
    engine::AssetReference _nitroEffect;
    std::int32_t _previewCarLOD = 0;
    // Replaces a ghost car's clear window glass; not authored in files.
    engine::Material _ghostWindowMaterial{"mat_glass_window_ghost"};

    void Subscribe(IVehicleLoadSubscriber& subscriber);
    void Unsubscribe(IVehicleLoadSubscriber& subscriber);

    // No handle (null) when the setup's class has no default settings.
    std::shared_ptr<VehicleLoadHandle> Load(const VehicleSetup& vehicleSetup, VehicleTypes vehicleType);
    std::shared_ptr<VehicleLoadHandle> Load(const VehicleSetup& vehicleSetup, VehicleTypes vehicleType,
                                            engine::Vector3 initialPosition, engine::Quaternion initialRotation,
                                            engine::Transform* parentTransform);
    // Re-dresses a loaded car with another setup of the same car.
    std::shared_ptr<VehicleLoadHandle> Apply(Vehicle& vehicle, const VehicleSetup& vehicleSetup);
    // Nothing for a car that is absent or already destroyed.
    void Unload(Vehicle* vehicle);

    // Cars, rims and nitro effects the loader made and has not released.
    int LiveInstanceCount() const;

private:
    class InternalHandle;
    struct Instance {
        engine::Ref<engine::GameObject> Object;
        engine::AssetHandle<engine::GameObject> Handle;
    };

    engine::Component& Host();
    engine::Routine LoadRoutine(std::shared_ptr<InternalHandle> handle, ReadOnlyVehicleSetup setup,
                                VehicleTypes vehicleType, engine::Vector3 position, engine::Quaternion rotation,
                                engine::Ref<engine::Transform> parent, engine::Ref<engine::DataAsset> controlSettings);
    engine::Routine ApplyRoutine(std::shared_ptr<InternalHandle> handle, engine::Ref<Vehicle> vehicle,
                                 ReadOnlyVehicleSetup setup);
    engine::Routine LoadAndSetCustomisations(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup);
    engine::Routine LoadAndSetPaint(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup);
    engine::Routine LoadAndSetWheels(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup);
    engine::Routine LoadAndSetWheelPaint(std::vector<engine::Ref<WheelVisuals>> wheelVisuals, std::string wheelPaintId);
    engine::Routine LoadAndSetNitroEffects(engine::Ref<Vehicle> vehicle);
    engine::Routine Instantiate(std::string address, engine::Transform* parent,
                                std::shared_ptr<engine::GameObject*> result);
    engine::Routine LoadAssetIfChanged(const VehicleSetup* present, VehicleCustomisationCategory category,
                                       NullableText assetId, std::string vehicleId,
                                       std::shared_ptr<engine::AssetHandle<>> result, engine::AssetType type);

    void SetupVehicle(Vehicle& vehicle, VehicleTypes vehicleType, engine::DataAsset* controlSettings);
    void ForceLod0IfRequired(Vehicle& vehicle);
    void ReleaseInstance(engine::GameObject* object);
    void UnloadInternal(Vehicle& vehicle);

    std::vector<IVehicleLoadSubscriber*> mSubscribers;
    std::vector<Instance> mInstances;
    engine::Ref<engine::Component> mHost;
};

// Whether the present setup's item of a category differs from newId: true
// without a present setup, false when the present item is null or empty.
bool CheckCategoryHasChanged(const VehicleSetup* vehicleSetup, VehicleCustomisationCategory category,
                             const NullableText& newId);

}  // namespace kiln
