/*
 * Builds cars from a setup, restyles existing ones and takes them down again. Load and Apply hand
 * back a handle and start a coroutine on a host object; for a load it instantiates the car,
 * prepares it for its type, dresses it with paint, wheels and nitro, then informs subscribers and
 * handle listeners. Instances made here are recorded in mInstances with their asset handle, and
 * ReleaseInstance gives both back. A car can be destroyed while a routine waits, so routines hold
 * it through Ref and test it again afterwards.
 */
#include "vehicles/VehicleLoader.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/assets/AssetSystem.h"
#include "engine/fields/FieldTable.h"
#include "engine/log/Log.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"
#include "engine/util/TypeName.h"
#include "vehicles/CameraController.h"
#include "vehicles/CustomisationAssets.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleEffects.h"
#include "vehicles/VehicleTelemetryDisplay.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {

KILN_FIELD_TABLE(VehicleLoader::DefaultSettings, engine::Reflected, KILN_FIELD(ClassId),
                 KILN_FIELD(ControlSchemeCommonSettings), KILN_FIELD(DefaultVehicleId), KILN_FIELD(DefaultPaintId),
                 KILN_FIELD(DefaultPatternId), KILN_FIELD(DefaultWheelId), KILN_FIELD(DefaultWheelPaintId))

KILN_FIELD_TABLE(VehicleLoader, engine::DataAsset, KILN_FIELD(_playerRaceBehaviour), KILN_FIELD(_ghostRaceBehaviour),
                 KILN_FIELD(_VehicleClassDefaults), KILN_FIELD(_nitroEffect), KILN_FIELD(_previewCarLOD))

namespace {

// Static inside the function, so it exists by its first use whatever the start-up order. One hook
// serves all loaders; it may be empty, which the paint pass tests.
VehicleLoader::DecalBlendModeSetup& DecalSetupHook() {
    static VehicleLoader::DecalBlendModeSetup hook;
    return hook;
}

// Used on material names, where something may follow the known part: "Body (Instance)" passes for
// the prefix "Body".
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// True for an empty string as well, as all_of holds on an empty range.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The routines' host: an object that lives across scene loads.
class VehicleLoaderHost final : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleLoaderHost>(*this); }
};

}  // namespace

// ---- the handle ----

class VehicleLoader::InternalHandle final : public VehicleLoadHandle {
public:
    Vehicle* Result() const override { return mResult.Get(); }
    // Ids start at 1 and are not reused. A listener added after completion is not called, as
    // nothing replays the result.
    int AddOnCompleted(CompletedListener listener) override {
        mListeners.emplace_back(mNextId, std::move(listener));
        return mNextId++;
    }
    void RemoveOnCompleted(int id) override {
        std::erase_if(mListeners, [id](const auto& entry) { return entry.first == id; });
    }
    const VehicleLoadTask& Task() const override { return mTask; }
    // Just raises a flag. LoadRoutine looks at it once its asset waits are over; ApplyRoutine does
    // not look at it.
    void Cancel() override { CancellationRequested = true; }

    bool CancellationRequested = false;

    // Stores the car, then tells the listeners.
    void OnCompletedInternal(Vehicle* vehicle) {
        mResult = vehicle;
        // The calls go through a copy, so a listener may add or remove listeners; one removed
        // during this round is still called.
        const auto listeners = mListeners;
        for (const auto& [id, listener] : listeners) listener(vehicle);
    }
    // Also marks loads that ended without a car; a null Result tells them apart.
    void End() { mTask.mStatus = VehicleLoadTask::TaskStatus::RanToCompletion; }
    void Fault(std::exception_ptr failure) {
        mTask.mStatus = VehicleLoadTask::TaskStatus::Faulted;
        mTask.mException = std::move(failure);
    }

private:
    engine::Ref<Vehicle> mResult;
    VehicleLoadTask mTask;
    std::vector<std::pair<int, CompletedListener>> mListeners;
    int mNextId = 1;
};

// ---- change test ----

bool CheckCategoryHasChanged(const VehicleSetup* vehicleSetup, VehicleCustomisationCategory category,
                             const NullableText& newId) {
    // Without a present setup everything counts as changed. A present setup with no item in the
    // category counts as unchanged, whatever is asked for. An absent new id is read as "", so a
    // car wearing "red" then reports a change.
    if (vehicleSetup == nullptr) return true;
    const NullableText current = vehicleSetup->GetCategoryItemId(category);
    if (!current.has_value() || current->empty()) return false;
    return *current != newId.value_or("");
}

// ---- the loader ----

void VehicleLoader::SetDecalBlendModeSetup(DecalBlendModeSetup setup) { DecalSetupHook() = std::move(setup); }

VehicleLoader::~VehicleLoader() = default;

// Keeps a bare pointer without ownership, so a subscriber must unsubscribe before it is destroyed.
// A second entry is refused, so one Unsubscribe is enough.
void VehicleLoader::Subscribe(IVehicleLoadSubscriber& subscriber) {
    if (std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.push_back(&subscriber);
}

void VehicleLoader::Unsubscribe(IVehicleLoadSubscriber& subscriber) {
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.erase(found);
}

// Made on first need and kept across scene loads, so that a scene change does not end a running
// load. If the host has been destroyed, the next call makes another.
engine::Component& VehicleLoader::Host() {
    if (engine::Component* host = mHost.Get()) return *host;
    engine::GameObject* object = engine::GameObject::Create("VehicleLoader");
    engine::Object::DontDestroyOnLoad(object);
    engine::Component* host = object->AddComponent<VehicleLoaderHost>();
    mHost = host;
    return *host;
}

std::shared_ptr<VehicleLoadHandle> VehicleLoader::Load(const VehicleSetup& vehicleSetup, VehicleTypes vehicleType) {
    return Load(vehicleSetup, vehicleType, engine::Vector3::Zero(), engine::Quaternion::Identity(), nullptr);
}

std::shared_ptr<VehicleLoadHandle> VehicleLoader::Load(const VehicleSetup& vehicleSetup, VehicleTypes vehicleType,
                                                       engine::Vector3 initialPosition,
                                                       engine::Quaternion initialRotation,
                                                       engine::Transform* parentTransform) {
    // Returns null, not a faulted handle, when the setup's class has no default settings, so
    // callers must test the result.
    const std::string classId = vehicleSetup.VehicleClassId().value_or("");
    const DefaultSettings* settings = nullptr;
    for (const DefaultSettings& entry : _VehicleClassDefaults) {
        if (entry.ClassId == classId) {
            settings = &entry;
            break;
        }
    }
    if (settings == nullptr) {
        Logger::LogError("No default class settings for " + classId);
        return nullptr;
    }
    auto handle = std::make_shared<InternalHandle>();
    // Parent and control settings travel as Ref, because the routine can still be running after
    // one of them is destroyed.
    Host().StartRoutine(LoadRoutine(handle, ReadOnlyVehicleSetup(vehicleSetup), vehicleType, initialPosition,
                                    initialRotation, engine::Ref<engine::Transform>(parentTransform),
                                    settings->ControlSchemeCommonSettings));
    return handle;
}

std::shared_ptr<VehicleLoadHandle> VehicleLoader::Apply(Vehicle& vehicle, const VehicleSetup& vehicleSetup) {
    auto handle = std::make_shared<InternalHandle>();
    Host().StartRoutine(ApplyRoutine(handle, engine::Ref<Vehicle>(&vehicle), ReadOnlyVehicleSetup(vehicleSetup)));
    return handle;
}

void VehicleLoader::Unload(Vehicle* vehicle) {
    if (vehicle == nullptr || !vehicle->IsAlive()) return;
    // Subscribers hear first, while the car is still whole. The list is copied so that one of them
    // may unsubscribe from inside the call.
    const std::vector<IVehicleLoadSubscriber*> subscribers = mSubscribers;
    for (IVehicleLoadSubscriber* subscriber : subscribers) subscriber->OnVehicleWillUnload(*vehicle);
    UnloadInternal(*vehicle);
}

int VehicleLoader::LiveInstanceCount() const {
    return static_cast<int>(std::count_if(mInstances.begin(), mInstances.end(),
                                          [](const Instance& instance) { return instance.Object.IsAlive(); }));
}

// A recorded object goes back through its asset handle; one without a record, or whose handle is
// not valid, is destroyed directly. The handle is moved out before the erase destroys the record,
// and with the record gone a second call cannot release that handle again.
void VehicleLoader::ReleaseInstance(engine::GameObject* object) {
    if (object == nullptr) return;
    const auto found = std::find_if(mInstances.begin(), mInstances.end(),
                                    [object](const Instance& instance) { return instance.Object.Get() == object; });
    if (found != mInstances.end()) {
        engine::AssetHandle<engine::GameObject> handle = std::move(found->Handle);
        mInstances.erase(found);
        // The copy goes at the end of the frame; take it out of the car now so
        // nothing of it is stepped or dressed meanwhile.
        object->transform()->SetParent(nullptr, true);
        object->SetActive(false);
        if (handle.IsValid()) {
            handle.Release();
            return;
        }
    }
    engine::Object::Destroy(object);
}

// Nitro effects and rims were instantiated separately and have records of their own, so they are
// released before the car; releasing the car alone would leave their handles held. Telling the
// subscribers is left to Unload.
void VehicleLoader::UnloadInternal(Vehicle& vehicle) {
    if (VehicleEffects* effects = vehicle.Effects()) {
        for (int index = 0; index < static_cast<int>(effects->NitroEffectsLocators.size()); ++index) {
            if (engine::GameObject* nitro = effects->GetNitroEffect(index)) {
                ReleaseInstance(nitro);
                effects->SetNitroEffect(index, nullptr);
            }
        }
    }
    const int wheelCount = vehicle.Controller().WheelCount();
    for (int index = 0; index < wheelCount; ++index) {
        engine::GameObject* visual = vehicle.Controller().WheelControllers()[static_cast<std::size_t>(index)]->Visual();
        if (visual != nullptr) {
            // Taken off the wheel before the release, so the car does not go on referring to a
            // visual that is being removed.
            vehicle.SetWheelVisual(index, nullptr);
            ReleaseInstance(visual);
        }
    }
    ReleaseInstance(vehicle.gameObject());
}

// The routine returns no value, so the object comes back through result, which starts as null and
// stays null on failure. The address is taken by value because the coroutine can outlast the
// caller's string.
engine::Routine VehicleLoader::Instantiate(std::string address, engine::Transform* parent,
                                           std::shared_ptr<engine::GameObject*> result) {
    *result = nullptr;
    engine::AssetHandle<engine::GameObject> handle = engine::AssetSystem::Current().InstantiateAsync(address, parent);
    co_await engine::WaitForOperation(handle.Operation());
    engine::GameObject* object = handle.Result();
    if (object == nullptr) {
        if (handle.IsValid()) handle.Release();
        co_return;
    }
    // From here on the object has a record and should be removed through ReleaseInstance, which
    // also gives back the handle.
    mInstances.push_back(Instance{engine::Ref<engine::GameObject>(object), handle});
    *result = object;
}

// Prepares the car for its role. Types other than Player lose their cameras and simulate as
// ghosts. That includes Preview, even though it receives the player behaviour below.
void VehicleLoader::SetupVehicle(Vehicle& vehicle, VehicleTypes vehicleType, engine::DataAsset* controlSettings) {
    if (vehicleType != VehicleTypes::Player) {
        for (CameraController* camera : vehicle.gameObject()->GetComponentsInChildren<CameraController>()) {
            // Destroyed at once, so that child searches later in the load do not find these
            // objects.
            engine::Object::DestroyImmediate(camera->gameObject());
        }
        vehicle.Controller()._simulationMode = SimulationModes::Ghost;
    }
    VehicleVisuals* visuals = vehicle.Visuals();
    if (visuals != nullptr) {
        // The cast needs VehicleTypes and DisplayModes to keep matching values.
        visuals->SetDisplayMode(static_cast<VehicleVisuals::DisplayModes>(vehicleType));
        if (VehicleTelemetryDisplay* telemetry = vehicle.TelemetryDisplay()) {
            telemetry->AcceleratorAnimators = visuals->AccelerometerAnimators;
        }
    }
    if (vehicleType == VehicleTypes::Preview) {
        if (VehicleEffects* effects = vehicle.Effects()) effects->SetTunnelLightsEnabled(false);
        if (VehicleTelemetryDisplay* telemetry = vehicle.TelemetryDisplay()) telemetry->SetPreviewState();
    }
    const bool ghost = vehicleType == VehicleTypes::Ghost || vehicleType == VehicleTypes::MarketingGhost;
    RaceBehaviourBase* behaviourTemplate = ghost ? _ghostRaceBehaviour.Get() : _playerRaceBehaviour.Get();
    RaceBehaviourBase* behaviour = behaviourTemplate != nullptr
                                   ? engine::Object::Instantiate(behaviourTemplate, &vehicle.transform())
                                   : nullptr;
    // Logged but not thrown, so the load goes on with a car that was given no behaviour here.
    if (behaviour == nullptr) {
        engine::Log::Write(engine::LogType::Error, "The race behaviour templates are missing on the vehicle loader " + name() + ".", "");
        return;
    }
    if (!ghost && controlSettings != nullptr) behaviour->SetControlSchemeSettings(controlSettings);
    behaviour->transform()->SetParent(&vehicle.transform(), false);
    vehicle.SetBehaviour(behaviour);
}

// Pins the detail level of preview and marketing cars. The level is whatever _previewCarLOD holds,
// not a fixed 0.
void VehicleLoader::ForceLod0IfRequired(Vehicle& vehicle) {
    VehicleVisuals* visuals = vehicle.Visuals();
    if (visuals == nullptr) return;
    if (visuals->DisplayMode() == VehicleVisuals::DisplayModes::Preview ||
        visuals->DisplayMode() == VehicleVisuals::DisplayModes::MarketingGhost) {
        visuals->ForceLOD(_previewCarLOD);
    }
}

// Ends in one of four ways. On success the listeners receive the car, and after a failure they
// receive null. After a cancel, or when the template has no Vehicle at its root, the task ends
// without calling them. The status reads RanToCompletion in all four cases, so callers must look
// at Result.
engine::Routine VehicleLoader::LoadRoutine(std::shared_ptr<InternalHandle> handle, ReadOnlyVehicleSetup setup,
                                           VehicleTypes vehicleType, engine::Vector3 position,
                                           engine::Quaternion rotation, engine::Ref<engine::Transform> parent,
                                           engine::Ref<engine::DataAsset> controlSettings) {
    engine::Ref<Vehicle> vehicle;
    engine::Ref<engine::GameObject> root;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        auto instance = std::make_shared<engine::GameObject*>(nullptr);
        // A failed instantiation is logged and then handled like a template without a car.
        try {
            co_await Instantiate(setup.VehicleId().value_or(""), parent.Get(), instance);
        } catch (const std::exception& e) {
            Logger::LogException(e);
        }
        root = *instance;
        if (root) {
            root->transform()->SetPosition(position);
            root->transform()->SetRotation(rotation);
            vehicle = root->GetComponent<Vehicle>();
        }
        if (!vehicle) {
            // A template without a car at its root: nothing half-made stays behind.
            if (root) ReleaseInstance(root.Get());
            handle->End();
            co_return;
        }
        // Must come before the dressing: it sets the display mode, which LoadAndSetPaint reads to
        // decide on ghost glass.
        SetupVehicle(*vehicle, vehicleType, controlSettings.Get());
        if (vehicle->Visuals() == nullptr) {
            throw std::runtime_error("The car " + setup.VehicleId().value_or("") + " has no VehicleVisuals.");
        }
        co_await LoadAndSetCustomisations(vehicle, setup);
        co_await LoadAndSetNitroEffects(vehicle);
        // Tested once, after the waits. A cancel during an asset load does not cut it short; the
        // car is finished first and then taken down below.
        if (handle->CancellationRequested) {
            cancelled = true;
        } else {
            const int layer = engine::LayerMask::NameToLayer(
                vehicleType == VehicleTypes::Ghost || vehicleType == VehicleTypes::MarketingGhost ? "GhostVehicle"
                                                                                                 : "PlayerVehicle");
            bool updated = false;
            // Done after the wheels and nitro effects are fitted, so that they get the layer too.
            ComponentUtils::SetLayerRecursively(vehicle->gameObject(), layer, updated);
            vehicle->OnVehicleLoaded(setup);
            ForceLod0IfRequired(*vehicle);
            const std::vector<IVehicleLoadSubscriber*> subscribers = mSubscribers;
            for (IVehicleLoadSubscriber* subscriber : subscribers) subscriber->OnVehicleLoaded(*vehicle);
        }
    } catch (const std::exception& e) {
        Logger::LogException(e);
        failure = std::current_exception();
    }
    if (cancelled) {
        if (vehicle) UnloadInternal(*vehicle);
        handle->End();
        co_return;
    }
    if (failure) {
        // What had been built goes again, so the caller never holds half a car.
        if (vehicle && vehicle->IsAlive()) {
            UnloadInternal(*vehicle);
        } else if (root) {
            ReleaseInstance(root.Get());
        }
        handle->End();
        handle->OnCompletedInternal(nullptr);
        co_return;
    }
    // Ended first, so that a listener looking at Task() finds it finished.
    handle->End();
    handle->OnCompletedInternal(vehicle.Get());
}

// Restyles a live car. A failure faults the task and leaves the listeners uncalled; the car stays,
// with whatever had been changed up to then.
engine::Routine VehicleLoader::ApplyRoutine(std::shared_ptr<InternalHandle> handle, engine::Ref<Vehicle> vehicle,
                                            ReadOnlyVehicleSetup setup) {
    try {
        if (!vehicle) throw std::invalid_argument("VehicleLoader::Apply: the car is gone");
        co_await LoadAndSetCustomisations(vehicle, setup);
        if (!vehicle) throw std::invalid_argument("VehicleLoader::Apply: the car went while it was dressed");
        // Comes after the dressing, which compares the new setup with the one the car reports as
        // present.
        vehicle->OnVehicleSetupApplied(setup);
        if (VehicleVisuals* visuals = vehicle->Visuals()) {
            if (visuals->FadeoutType() != VehicleVisuals::FadeoutTypes::None) {
                // Target and type are read before the fadeout is switched off, because both are
                // needed to switch it on again.
                engine::Transform* target = visuals->FadeoutTransform();
                const VehicleVisuals::FadeoutTypes type = visuals->FadeoutType();
                visuals->DisableProximityFadeout();
                visuals->EnableProximityFadeout(target, type);
            }
        }
        ForceLod0IfRequired(*vehicle);
        const std::vector<IVehicleLoadSubscriber*> subscribers = mSubscribers;
        for (IVehicleLoadSubscriber* subscriber : subscribers) subscriber->OnVehicleSetupApplied(*vehicle);
    } catch (const std::exception& e) {
        // A faulted task; OnCompleted is not raised.
        Logger::LogException(e);
        handle->Fault(std::current_exception());
        co_return;
    }
    handle->End();
    handle->OnCompletedInternal(vehicle.Get());
}

// The setup is taken by reference. That holds because the calling routine keeps its own parameter
// alive while it awaits this one, and the same goes for the paint and wheel routines.
engine::Routine VehicleLoader::LoadAndSetCustomisations(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup) {
    co_await LoadAndSetPaint(vehicle, setup);
    co_await LoadAndSetWheels(vehicle, setup);
}

// Loads one item if it is set and differs from what the car has. Otherwise, and when the load
// yields nothing, result stays an empty handle, which LoadAndSetPaint reads as leaving that part
// alone. The caller must release a handle it receives.
engine::Routine VehicleLoader::LoadAssetIfChanged(const VehicleSetup* present, VehicleCustomisationCategory category,
                                                  NullableText assetId, std::string vehicleId,
                                                  std::shared_ptr<engine::AssetHandle<>> result,
                                                  engine::AssetType type) {
    *result = engine::AssetHandle<>();
    if (!assetId.has_value() || assetId->empty() || !CheckCategoryHasChanged(present, category, assetId)) {
        co_return;
    }
    std::string address = *assetId;
    // A body pattern may have a variant for one car: "stripes" on the car "coupe" becomes
    // "stripes_coupe" if the catalogue has it, and otherwise stays "stripes". Ids that already
    // carry the identifier are not extended.
    if (category == VehicleCustomisationCategory::BodyPattern && !IsBlank(vehicleId) &&
        address.find(CarSpecificAssetIdentifier) == std::string::npos) {
        const std::string specific = address + "_" + vehicleId;
        if (engine::AssetSystem::Current().Catalogue().Find(specific) != nullptr) address = specific;
    }
    engine::AssetHandle<> handle = engine::AssetSystem::Current().LoadAssetAsync(address, type);
    co_await engine::WaitForOperation(handle.Operation());
    if (handle.Result() == nullptr) {
        if (handle.IsValid()) handle.Release();
        co_return;
    }
    *result = handle;
}

// Loads up to four assets one after another, then applies them in a single pass over the car's
// materials. An asset that was not loaded leaves its part of the look unchanged.
engine::Routine VehicleLoader::LoadAndSetPaint(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup) {
    const VehicleSetup* present = vehicle->VehicleSetup();
    const std::string vehicleId = setup.VehicleId().value_or("");
    auto paintHandle = std::make_shared<engine::AssetHandle<>>();
    auto patternHandle = std::make_shared<engine::AssetHandle<>>();
    auto decalColourHandle = std::make_shared<engine::AssetHandle<>>();
    auto decalPatternHandle = std::make_shared<engine::AssetHandle<>>();
    co_await LoadAssetIfChanged(present, VehicleCustomisationCategory::BodyPaint,
                                setup.GetCategoryItemId(VehicleCustomisationCategory::BodyPaint), vehicleId,
                                paintHandle, engine::AssetType::Of<PaintAsset>());
    co_await LoadAssetIfChanged(present, VehicleCustomisationCategory::BodyPattern,
                                setup.GetCategoryItemId(VehicleCustomisationCategory::BodyPattern), vehicleId,
                                patternHandle, engine::AssetType::Of<PatternAsset>());
    co_await LoadAssetIfChanged(present, VehicleCustomisationCategory::DecalColour,
                                setup.GetCategoryItemId(VehicleCustomisationCategory::DecalColour), vehicleId,
                                decalColourHandle, engine::AssetType::Of<PaintAsset>());
    co_await LoadAssetIfChanged(present, VehicleCustomisationCategory::DecalPattern,
                                setup.GetCategoryItemId(VehicleCustomisationCategory::DecalPattern), vehicleId,
                                decalPatternHandle, engine::AssetType::Of<DecalAsset>());
    // A cast from null gives null, so an empty handle and an asset of another type are treated
    // alike.
    const auto* paint = dynamic_cast<const PaintAsset*>(paintHandle->Result());
    const auto* pattern = dynamic_cast<const PatternAsset*>(patternHandle->Result());
    const auto* decalColour = dynamic_cast<const PaintAsset*>(decalColourHandle->Result());
    const auto* decalPattern = dynamic_cast<const DecalAsset*>(decalPatternHandle->Result());

    // The car may have gone during the four waits; the handles are still released below in that
    // case.
    if (vehicle && (paint != nullptr || pattern != nullptr || decalColour != nullptr || decalPattern != nullptr)) {
        const bool ghostGlass = vehicle->Visuals() != nullptr &&
                                vehicle->Visuals()->DisplayMode() == VehicleVisuals::DisplayModes::Ghost;
        for (engine::MeshRenderer* renderer : vehicle->gameObject()->GetComponentsInChildren<engine::MeshRenderer>()) {
            if (!renderer->enabled()) continue;
            // The edits go to a copied list, which is handed back to the renderer after the loop.
            std::vector<engine::Material> materials = renderer->materials();
            for (engine::Material& material : materials) {
                const std::string& materialName = material.name();
                if (StartsWith(materialName, PrimaryPaintMaterialName)) {
                    material.EnableKeyword(CarPaintMaterialKeyword);
                    if (paint != nullptr) paint->ApplyToMaterial(material);
                    if (pattern != nullptr) pattern->ApplyToMaterial(&material);
                } else if (StartsWith(materialName, AccentPaintMaterialName)) {
                    if (paint != nullptr) material.SetColor(paint->AccentColor());
                } else if (StartsWith(materialName, DecalMaterialName)) {
                    material.EnableKeyword(CarPaintMaterialKeyword);
                    if (decalColour != nullptr) decalColour->ApplyToMaterial(material);
                    if (decalPattern != nullptr) decalPattern->ApplyToMaterial(material);
                    // The hook runs last, on a material that already has its colour and pattern.
                    if (DecalSetupHook()) DecalSetupHook()(material);
                }
                // Kept at the end because replacing the material also replaces the name that the
                // tests above read.
                if (ghostGlass && StartsWith(materialName, CarWindowMaterialName)) material = _ghostWindowMaterial;
            }
            renderer->materials() = std::move(materials);
        }
    }
    for (const auto& handle : {paintHandle, patternHandle, decalColourHandle, decalPatternHandle}) {
        if (handle->IsValid()) handle->Release();
    }
}

// New rims are built, painted and fitted; rims that stay are repainted if the paint changed. New
// rims are painted even when the paint id is the same, since they arrive with their template's own
// materials.
engine::Routine VehicleLoader::LoadAndSetWheels(engine::Ref<Vehicle> vehicle, const VehicleSetup& setup) {
    const VehicleSetup* present = vehicle->VehicleSetup();
    const NullableText rimsId = setup.GetCategoryItemId(VehicleCustomisationCategory::WheelRims);
    const NullableText wheelPaintId = setup.GetCategoryItemId(VehicleCustomisationCategory::WheelPaint);
    // No rims chosen: the car keeps the ones it wears (there is no template to make).
    const bool rimsChosen = rimsId.has_value() && !rimsId->empty();
    if (rimsChosen && CheckCategoryHasChanged(present, VehicleCustomisationCategory::WheelRims, rimsId)) {
        const int wheelCount = vehicle->Controller().WheelCount();
        if (wheelCount == 0) co_return;
        std::vector<engine::Ref<WheelVisuals>> created;
        for (int index = 0; index < wheelCount; ++index) {
            auto instance = std::make_shared<engine::GameObject*>(nullptr);
            co_await Instantiate(rimsId.value_or(""), nullptr, instance);
            engine::GameObject* object = *instance;
            if (object == nullptr) continue;
            // Parked at WheelLoadPosition and switched off until fitting, while the old rims stay
            // on the car.
            object->transform()->SetPosition(WheelLoadPosition);
            WheelVisuals* visuals = object->GetComponent<WheelVisuals>();
            object->SetActive(false);
            if (visuals == nullptr) {
                ReleaseInstance(object);
                continue;
            }
            created.emplace_back(visuals);
        }
        // Painted before fitting, so the car is not shown with unpainted rims.
        co_await LoadAndSetWheelPaint(created, wheelPaintId.value_or(""));
        // These copies belong to no car yet; without the release they would stay behind, inactive
        // and with their handles held.
        if (!vehicle) {
            for (const auto& visuals : created) {
                if (visuals) ReleaseInstance(visuals->gameObject());
            }
            co_return;
        }
        const auto& wheels = vehicle->Controller().WheelControllers();
        // If one of four copies failed, created holds three: wheels 0 to 2 get them and wheel 3
        // keeps its old visual.
        for (int index = 0; index < wheelCount && index < static_cast<int>(created.size()); ++index) {
            WheelVisuals* visuals = created[static_cast<std::size_t>(index)].Get();
            if (visuals == nullptr) continue;
            engine::GameObject* old = wheels[static_cast<std::size_t>(index)]->Visual();
            if (old != nullptr) {
                vehicle->SetWheelVisual(index, nullptr);
                ReleaseInstance(old);
            }
            visuals->transform()->SetPosition(engine::Vector3::Zero());
            visuals->transform()->SetRotation(engine::Quaternion::Identity());
            visuals->gameObject()->SetActive(true);
            vehicle->SetWheelVisual(index, visuals);
        }
    } else if (CheckCategoryHasChanged(present, VehicleCustomisationCategory::WheelPaint, wheelPaintId)) {
        std::vector<engine::Ref<WheelVisuals>> current;
        for (const auto& wheel : vehicle->Controller().WheelControllers()) {
            engine::GameObject* visual = wheel->Visual();
            // A wheel without a visual enters as null, which the painting skips.
            current.emplace_back(visual != nullptr ? visual->GetComponent<WheelVisuals>() : nullptr);
        }
        co_await LoadAndSetWheelPaint(current, wheelPaintId.value_or(""));
    }
}

// Recolours the rims through each renderer's own material list, so nothing has to be written back
// as in LoadAndSetPaint. If the paint does not load, the rims keep their colours.
engine::Routine VehicleLoader::LoadAndSetWheelPaint(std::vector<engine::Ref<WheelVisuals>> wheelVisuals,
                                                    std::string wheelPaintId) {
    if (wheelVisuals.empty()) co_return;
    engine::AssetHandle<WheelPaintAsset> handle = engine::AssetSystem::Current().LoadAssetAsync<WheelPaintAsset>(wheelPaintId);
    co_await engine::WaitForOperation(handle.Operation());
    const WheelPaintAsset* paint = handle.Result();
    if (paint == nullptr) {
        if (handle.IsValid()) handle.Release();
        co_return;
    }
    const std::string primaryBlur = std::string(PrimaryWheelPaintMaterialName) + WheelBlurMaterialSuffix;
    const std::string accentBlur = std::string(AccentWheelPaintMaterialName) + WheelBlurMaterialSuffix;
    for (const auto& visualsRef : wheelVisuals) {
        WheelVisuals* visuals = visualsRef.Get();
        if (visuals == nullptr) continue;
        for (engine::MeshRenderer* renderer : visuals->gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true)) {
            for (engine::Material& material : renderer->materials()) {
                const std::string& materialName = material.name();
                // A blur name begins with the plain name, so it is tested first. The other way
                // round, the plain branch would catch blurred materials and give them the full
                // paint instead of a flat colour. The accent pair below follows the same order.
                if (StartsWith(materialName, primaryBlur)) {
                    material.SetColor(paint->PrimaryColor());
                } else if (StartsWith(materialName, PrimaryWheelPaintMaterialName)) {
                    paint->ApplyPrimaryToMaterial(material);
                } else if (StartsWith(materialName, accentBlur)) {
                    material.SetColor(paint->AccentColor());
                } else if (StartsWith(materialName, AccentWheelPaintMaterialName)) {
                    paint->ApplyAccentToMateral(material);
                }
            }
        }
    }
    // Held until the last material is painted, because paint points at the asset behind this
    // handle.
    handle.Release();
}

// Fits one copy of the nitro effect to each assigned locator. Without a configured effect the car
// goes without flames, which is not treated as an error.
engine::Routine VehicleLoader::LoadAndSetNitroEffects(engine::Ref<Vehicle> vehicle) {
    VehicleEffects* effects = vehicle ? vehicle->Effects() : nullptr;
    if (effects == nullptr || _nitroEffect.AssetGUID().empty()) co_return;
    const int count = static_cast<int>(effects->NitroEffectsLocators.size());
    for (int index = 0; index < count; ++index) {
        // The car is tested first in each round: effects is a bare pointer to a part of it, and
        // the car may have gone during an earlier wait.
        if (!vehicle || !effects->NitroEffectsLocators[static_cast<std::size_t>(index)]) continue;
        auto instance = std::make_shared<engine::GameObject*>(nullptr);
        co_await Instantiate(_nitroEffect.AssetGUID(), &vehicle->transform(), instance);
        // The copy starts as a child of the car itself; SetNitroEffect then moves it under its
        // locator.
        if (*instance != nullptr && vehicle) effects->SetNitroEffect(index, *instance);
    }
}

}  // namespace kiln
