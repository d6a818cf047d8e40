#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "vehicles/CameraController.h"

namespace kiln {

class PerformanceTier;

// The race cameras: one controller per kind, exactly one kind active. It
// forwards the race root's fixed-step hooks and race events to every
// registered controller, knows what the cameras follow, and lets a car bring
// its own chase camera.
class CameraManager : public engine::Component {
public:
    enum class Camera : std::int32_t { Chase = 0, Track = 1, Cutscene = 2 };
    static constexpr int CameraTypeCount = 3;

    CameraManager() = default;
    CameraManager(const CameraManager& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CameraManager>(*this); }

    // The objects instantiated under the manager for the chase and track
    // kinds; when unset the manager builds its own default cameras.
    engine::Ref<engine::GameObject> ChaseCameraTemplate;
    engine::Ref<engine::GameObject> TrackCameraTemplate;

    void SetCamera(Camera cameraType, bool force);
    bool HasActiveCamera() const { return HasCamera(mActiveCameraKey); }
    bool HasCamera(Camera cameraType) const;
    // A kind that is not registered is a contract breach: std::out_of_range.
    CameraController& GetActiveCamera() const { return GetCamera(mActiveCameraKey); }
    CameraController& GetCamera(Camera cameraType) const;
    Camera ActiveCameraKey() const { return mActiveCameraKey; }
    // The active controller's target, or none.
    engine::Transform* GetTarget() const;
    void SetTarget(engine::Transform* target);

    void ApplyCullingSettings(int cullingMask, std::span<const float, 32> layerCullDistances, bool spherical);
    // The race root's form: the tier's camera culling.
    virtual void ApplyCullingSettings(const PerformanceTier& tier);

    virtual void PreTransformUpdateFixedUpdate();
    virtual void PostTransformUpdateFixedUpdate();
    virtual void OnResetRace();
    virtual void OnStartRace();
    virtual void OnRaceFinished();
    // The transform of the active camera, or none.
    virtual engine::Transform* ActiveCameraTransform() const;

    void UseDefaultCameraControllers();
    CameraController* DefaultCameraController(Camera cameraType) const {
        return mDefaultCameraControllers[static_cast<int>(cameraType)].Get();
    }

protected:
    void Awake() override;

private:
    void SetupDefaultCameraControllers();
    template <typename Call>
    void ForEach(Call call) const {
        for (const engine::Ref<CameraController>& controller : mCameras) {
            if (controller) call(*controller);
        }
    }

    // Indexed by kind; an empty slot is an unregistered kind. A fixed array
    // keeps the per-step walk in kind order and free of allocations.
    std::array<engine::Ref<CameraController>, CameraTypeCount> mCameras;
    Camera mActiveCameraKey = Camera::Chase;
    std::array<engine::Ref<CameraController>, CameraTypeCount> mDefaultCameraControllers;
    bool mSetUp = false;
};

}  // namespace kiln
