/*
 * Two ways to show a car outside a race. VehiclePreview asks a loader for a customised car and
 * keeps it once the completion callback delivers it; until then Apply and UnloadCar do nothing.
 * VehicleReview instantiates templates directly and swaps them from on-screen buttons, with
 * DebugLoadVehiclePreview doing the swap for both the first car and later presses. Copying either
 * takes just the authored fields, so a copy starts with no car shown.
 */
#include "vehicles/VehiclePreview.h"

#include <stdexcept>

#include "data/Globals.h"
#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/fields/FieldTable.h"
#include "engine/ui/Screen.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

KILN_FIELD_TABLE(VehiclePreview::VehicleEntry, engine::Reflected, KILN_FIELD(VehicleId), KILN_FIELD(VehicleClassId))
KILN_FIELD_TABLE(VehiclePreview, engine::Reflected, KILN_FIELD(Loader), KILN_FIELD(Vehicles))
KILN_FIELD_TABLE(VehicleReview, engine::Reflected, KILN_FIELD(SpawnPoint), KILN_FIELD(VehicleTemplates))

// ---- VehiclePreview ----

VehiclePreview::VehiclePreview(const VehiclePreview& other)
    : engine::Component(other), engine::Reflected(other), Loader(other.Loader), Vehicles(other.Vehicles) {}

// The cast holds because OnVehicleLoaded, which takes a Vehicle, is the one place that stores a
// car here.
Vehicle* VehiclePreview::LoadedVehicle() const { return static_cast<Vehicle*>(mLoadedVehicle.Get()); }

void VehiclePreview::LoadCar(const VehicleSetup& vehicleSetup) {
    VehicleLoader* loader = Loader.Get();
    if (loader == nullptr || LoadedVehicle() != nullptr) return;
    std::shared_ptr<VehicleLoadHandle> handle = loader->Load(vehicleSetup, VehicleLoader::VehicleTypes::Preview);
    if (!handle) return;
    // Weakly: the preview may be gone by the time the car is ready.
    engine::Ref<VehiclePreview> self(this);
    handle->AddOnCompleted([self](Vehicle* vehicle) {
        if (VehiclePreview* preview = self.Get()) preview->OnVehicleLoaded(vehicle);
    });
}

void VehiclePreview::OnVehicleLoaded(Vehicle* vehicle) {
    // A null result leaves the current reference as it was, so LoadCar can be tried again if no
    // car is shown.
    if (vehicle != nullptr) mLoadedVehicle = vehicle;
}

void VehiclePreview::Apply(const VehicleSetup& vehicleSetup) {
    VehicleLoader* loader = Loader.Get();
    Vehicle* vehicle = LoadedVehicle();
    if (loader == nullptr || vehicle == nullptr) return;
    loader->Apply(*vehicle, vehicleSetup);
}

// The car goes first, so that assets it alone used can count as unused in the sweep. Clearing the
// reference lets the next LoadCar through.
void VehiclePreview::UnloadCar() {
    VehicleLoader* loader = Loader.Get();
    Vehicle* vehicle = LoadedVehicle();
    if (loader == nullptr || vehicle == nullptr) return;
    loader->Unload(vehicle);
    engine::AssetSystem::Current().UnloadUnusedAssetsAsync();
    mLoadedVehicle = nullptr;
}

// ---- VehicleReview ----

VehicleReview::VehicleReview(const VehicleReview& other)
    : engine::Component(other),
      engine::Reflected(other),
      engine::IImmediateGuiClient(other),
      SpawnPoint(other.SpawnPoint),
      VehicleTemplates(other.VehicleTemplates) {}

void VehicleReview::Awake() {
    engine::SoundEngine::LoadBank(Globals::SoundBank_InGame, [](const std::string&, engine::BankLoadResult) {});
    // Records the request, not its outcome, since the callback ignores the result. OnDestroy
    // unloads by this flag.
    mBankLoaded = true;
    engine::GameObject* first = nullptr;
    for (const auto& templateRef : VehicleTemplates) {
        engine::GameObject* vehicleTemplate = templateRef.Get();
        if (vehicleTemplate == nullptr) continue;
        if (!mVehicles.emplace(vehicleTemplate->name(), vehicleTemplate).second) {
            throw std::invalid_argument("VehicleReview: two car templates are named " + vehicleTemplate->name());
        }
        // The first usable template in authored order is shown, although the buttons follow the
        // map's name order. Templates Van, Bus show Van first, above which the Bus button stands.
        if (first == nullptr) first = vehicleTemplate;
    }
    if (first != nullptr) DebugLoadVehiclePreview(*first);
}

void VehicleReview::OnDestroy() {
    if (mBankLoaded) engine::SoundEngine::UnloadBank(Globals::SoundBank_InGame);
    mBankLoaded = false;
}

// The template must not be the shown instance, which is destroyed before the template is read. The
// id kept is the template's name because OnGUI compares it with the map's keys. An instance
// without a Vehicle is still shown, only without the race-loaded call.
void VehicleReview::DebugLoadVehiclePreview(engine::GameObject& vehicleTemplate) {
    if (engine::GameObject* shown = mVehicle.Get()) engine::Object::DestroyImmediate(shown);
    mVehicleId = vehicleTemplate.name();
    engine::GameObject* instance = engine::Object::Instantiate(&vehicleTemplate, SpawnPoint.Get());
    mVehicle = instance;
    if (auto* vehicle = instance->GetComponent<Vehicle>()) vehicle->OnRaceLoaded(nullptr, {}, nullptr);
}

void VehicleReview::OnGUI() {
    // Lays the buttons out in 800 by 600 units whatever the window size. At 1600 by 1200 the scale
    // is 2, so the area starts at pixel 20, 20 and measures 400 by 1160.
    engine::ImmediateGui::SetMatrixScale({static_cast<float>(engine::Screen::width()) / 800.0f,
                                          static_cast<float>(engine::Screen::height()) / 600.0f, 1.0f});
    engine::ImmediateGui::BeginArea(engine::Rect(10.0f, 10.0f, 200.0f, 580.0f));
    engine::GameObject* pressed = nullptr;
    for (const auto& [name, vehicleTemplate] : mVehicles) {
        // Button comes first in the condition, so a row is drawn even when its template is gone.
        if (engine::ImmediateGui::Button(name, name != mVehicleId) && vehicleTemplate) pressed = vehicleTemplate.Get();
    }
    engine::ImmediateGui::EndArea();
    // Swapping waits until the area is closed; doing it in the loop would change mVehicleId while
    // the remaining buttons are still compared with it.
    if (pressed != nullptr) DebugLoadVehiclePreview(*pressed);
}

}  // namespace kiln
