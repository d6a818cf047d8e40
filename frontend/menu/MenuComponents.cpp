/*
 * Runs the menu's car preview: it loads, changes and unloads the one car shown, and switches its
 * camera, lighting and reflections. Initialise has to supply the loader before a car can be
 * loaded. LoadVehicle puts a request in a single slot, and LoadRoutine keeps taking from that slot
 * until it is empty, so the latest request wins. A car still held has to be released through
 * UnloadVehicle before this component is destroyed.
 */
#include "frontend/menu/MenuComponents.h"

#include <array>

#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Camera.h"
#include "engine/ui/Screen.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

// A setup without an id yields an empty string, so two such setups compare as the same car.
std::string IdOf(const VehicleSetup& setup) { return setup.VehicleId().value_or(std::string()); }

}  // namespace

// A copy is a template's instance: it shows no car and runs nothing yet.
MenuComponents::MenuComponents(const MenuComponents& other)
    : engine::Component(other),
      _vehicleTransform(other._vehicleTransform),
      _initialLoadTransform(other._initialLoadTransform),
      _carPreviewCameraController(other._carPreviewCameraController),
      _lighting(other._lighting),
      _reflectionRenderer(other._reflectionRenderer),
      _reflectionFloor(other._reflectionFloor),
      _previewCameraStartState(other._previewCameraStartState) {}

MenuComponents::~MenuComponents() {
    if (mVehicle) Logger::LogWarning("MenuComponents has not unloaded Vehicle.");
}

void MenuComponents::Start() { SetCameraEnabled(_previewCameraStartState); }

void MenuComponents::Initialise(bool planarReflections, VehicleLoader* vehicleLoader) {
    ApplyPerformanceSettings(planarReflections);
    mVehicleLoader = vehicleLoader;
}

void MenuComponents::ApplyPerformanceSettings(bool planarReflections) {
    if (engine::Component* renderer = _reflectionRenderer.Get()) renderer->SetEnabled(planarReflections);
    if (engine::GameObject* floor = _reflectionFloor.Get()) floor->SetActive(planarReflections);
}

void MenuComponents::SetCameraEnabled(bool enabled) {
    if (CarPreviewCameraController* camera = _carPreviewCameraController.Get()) camera->gameObject()->SetActive(enabled);
    if (engine::GameObject* lighting = _lighting.Get()) lighting->SetActive(enabled);
}

void MenuComponents::SetDefaultCameraPivot() {
    if (CarPreviewCameraController* camera = _carPreviewCameraController.Get()) camera->SnapToInitialTransform();
}

engine::Rect MenuComponents::GetScreenCoordinates(const engine::RectTransform& uiElement) {
    std::array<engine::Vector3, 4> corners{};
    uiElement.GetWorldCorners(corners);
    engine::Rect rect;
    // The viewport spans the full screen width and takes just its height from the element. With
    // corners[0].y = 200, corners[2].y = 900 and a screen 1080 wide, the result is x 0, y 200,
    // width 1080, height 700.
    rect.x = 0.0f;
    rect.y = corners[0].y;
    rect.width = static_cast<float>(engine::Screen::width());
    rect.height = corners[2].y - corners[0].y;
    return rect;
}

void MenuComponents::SetCameraViewport(const engine::RectTransform& viewRect) {
    // Measured on the first call and reused afterwards, whichever element a later call passes.
    if (!mCachedCameraRect) mCachedCameraRect = GetScreenCoordinates(viewRect);
    CarPreviewCameraController* controller = _carPreviewCameraController.Get();
    if (controller != nullptr && controller->_camera) controller->_camera->SetPixelRect(*mCachedCameraRect);
}

void MenuComponents::SetCameraTouchArea(RectTransformCollection* touchArea) {
    if (CarPreviewCameraController* camera = _carPreviewCameraController.Get()) camera->Input().TouchArea = touchArea;
}

void MenuComponents::LoadVehicle(std::shared_ptr<const VehicleSetup> vehicleSetup) {
    // The id is read before the move below empties vehicleSetup.
    const std::string id = vehicleSetup ? IdOf(*vehicleSetup) : std::string();
    // Stored before the busy test so that a running LoadRoutine finds it. If B and then C are
    // requested while A loads, C replaces B in the slot and is loaded next; B never is.
    mQueuedVehicleSetup = std::move(vehicleSetup);
    if (IsLoadingVehicle()) {
        Logger::Log("Vehicle Operation already in progress, queueing " + id + ".");
        return;
    }
    mRoutineHandle = StartRoutine(LoadRoutine());
}

void MenuComponents::ApplyVehicleSetup(std::shared_ptr<const VehicleSetup> vehicleSetup) {
    // Unlike a load, a change of looks is not queued: while an operation runs it is dropped with a
    // warning.
    if (IsLoadingVehicle()) {
        Logger::LogWarning("Vehicle Operation already in progress.");
        return;
    }
    mRoutineHandle = StartRoutine(ApplyRoutine(std::move(vehicleSetup)));
}

void MenuComponents::UnloadVehicle() {
    if (!mVehicle) return;
    if (mVehicleLoader != nullptr) mVehicleLoader->Unload(mVehicle.Get());
    mVehicle = nullptr;
}

engine::Routine MenuComponents::LoadRoutine() {
    for (;;) {
        std::shared_ptr<const VehicleSetup> setup = std::move(mQueuedVehicleSetup);
        // The slot is emptied before the first wait, so whatever it holds on the next pass was
        // requested in the meantime.
        mQueuedVehicleSetup.reset();
        if (!setup) co_return;
        const std::string id = IdOf(*setup);
        // Never reload the car that is shown; its looks change through ApplyVehicleSetup.
        if (mVehicle && mVehicle->VehicleSetup() != nullptr && IdOf(*mVehicle->VehicleSetup()) == id) continue;
        // The old car goes before the new one is loaded, and its unused assets are released in
        // between, so the two need not be in memory together.
        if (mVehicle) {
            UnloadVehicle();
            if (engine::AssetSystem::HasCurrent()) {
                co_await engine::WaitForOperation(engine::AssetSystem::Current().UnloadUnusedAssetsAsync());
            }
        }
        std::shared_ptr<VehicleLoadHandle> handle;
        if (mVehicleLoader != nullptr) {
            // The car is built at _initialLoadTransform and moved to the zero position once
            // loading has finished.
            const engine::Vector3 at = _initialLoadTransform ? _initialLoadTransform->position() : engine::Vector3{};
            handle = mVehicleLoader->Load(*setup, VehicleLoader::VehicleTypes::Preview, at,
                                          engine::Quaternion::Identity(), _vehicleTransform.Get());
        }
        if (handle) {
            while (!handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
        }
        // A missing loader, a missing handle and an empty result all end as null here and are
        // logged; the loop then goes on to the next request.
        kiln::Vehicle* loaded = handle ? handle->Result() : nullptr;
        if (loaded != nullptr) {
            mVehicle = loaded;
            loaded->gameObject()->transform()->SetPosition(engine::Vector3{});
            loaded->gameObject()->transform()->SetRotation(engine::Quaternion::Identity());
            // Runs after the move, so the update works with the final position and rotation.
            loaded->FrameUpdate();
        } else {
            Logger::LogError("Failed loading vehicle with id " + id + ".");
        }
    }
}

// The setup is taken by value so that the coroutine keeps it alive across its waits.
engine::Routine MenuComponents::ApplyRoutine(std::shared_ptr<const VehicleSetup> setup) {
    const std::string id = setup ? IdOf(*setup) : std::string();
    // Looks can be applied just to the car that is shown, so the ids must match. The null tests
    // come first because the later ones dereference the same pointers.
    if (!setup || !mVehicle || mVehicle->VehicleSetup() == nullptr || IdOf(*mVehicle->VehicleSetup()) != id ||
        mVehicleLoader == nullptr) {
        Logger::LogError("Failed applying vehicle setup id " + id + ".");
        co_return;
    }
    std::shared_ptr<VehicleLoadHandle> handle = mVehicleLoader->Apply(*mVehicle, *setup);
    if (handle) {
        while (!handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
    }
    if (!handle || handle->Result() == nullptr) Logger::LogError("Failed applying vehicle setup id " + id + ".");
}

}  // namespace kiln
