#pragma once

#include <memory>
#include <optional>

#include "engine/math/Rect.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "race/cameras/CarPreviewCameraController.h"
#include "ui/widgets/LayoutWidgets.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class Vehicle;
class VehicleLoader;

// What the menus need of the menu scene: where the preview car stands, the
// preview camera with its lighting and the mirror floor. One car is shown at
// a time; requests made while one loads collapse into the latest.
class MenuComponents : public engine::Component {
public:
    MenuComponents() = default;
    MenuComponents(const MenuComponents& other);
    ~MenuComponents() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MenuComponents>(*this); }

    engine::Ref<engine::Transform> _vehicleTransform;
    engine::Ref<engine::Transform> _initialLoadTransform;
    engine::Ref<CarPreviewCameraController> _carPreviewCameraController;
    engine::Ref<engine::GameObject> _lighting;
    // The planar-reflection renderer; may be absent.
    engine::Ref<engine::Component> _reflectionRenderer;
    engine::Ref<engine::GameObject> _reflectionFloor;
    bool _previewCameraStartState = false;

    void Initialise(bool planarReflections, VehicleLoader* vehicleLoader);
    void SetVehicleLoader(VehicleLoader* vehicleLoader) { mVehicleLoader = vehicleLoader; }
    void ApplyPerformanceSettings(bool planarReflections);
    void SetCameraEnabled(bool enabled);
    void SetDefaultCameraPivot();
    // The full screen width, from the element's bottom to its top.
    static engine::Rect GetScreenCoordinates(const engine::RectTransform& uiElement);
    // The first element given fixes the viewport.
    void SetCameraViewport(const engine::RectTransform& viewRect);
    void SetCameraTouchArea(RectTransformCollection* touchArea);

    void LoadVehicle(std::shared_ptr<const VehicleSetup> vehicleSetup);
    void ApplyVehicleSetup(std::shared_ptr<const VehicleSetup> vehicleSetup);
    void UnloadVehicle();

    kiln::Vehicle* Vehicle() const { return mVehicle.Get(); }
    bool IsLoadingVehicle() const { return mRoutineHandle.IsRunning(); }

protected:
    void Start() override;

private:
    engine::Routine LoadRoutine();
    engine::Routine ApplyRoutine(std::shared_ptr<const VehicleSetup> setup);

    engine::Ref<kiln::Vehicle> mVehicle;
    VehicleLoader* mVehicleLoader = nullptr;
    std::shared_ptr<const VehicleSetup> mQueuedVehicleSetup;
    engine::RoutineHandle mRoutineHandle;
    std::optional<engine::Rect> mCachedCameraRect;
};

}  // namespace kiln
