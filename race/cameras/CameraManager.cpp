/*
 * Keeps one camera controller per camera kind and switches between them by activating one object
 * and deactivating the rest. Awake builds the default controllers, copies them into the table in
 * use and activates the stored kind. SetTarget starts again from the defaults, lets the target's
 * own controller take over the chase slot, and then reapplies the active kind. The race events and
 * fixed steps are passed on to the controllers through ForEach.
 */
#include "race/cameras/CameraManager.h"

#include <stdexcept>

#include "engine/rendering/Camera.h"
#include "race/cameras/ThirdPersonCameraController.h"
#include "vehicles/PerformanceTier.h"

namespace kiln {

namespace {

constexpr const char* kPreviewCameraTag = "PreviewCamera";

// The enum value is the slot in both controller tables, so each kind must stay within 0 to
// CameraTypeCount - 1.
int Index(CameraManager::Camera kind) { return static_cast<int>(kind); }

// The chase camera the race uses when the root names no template: the
// tuning a new chase camera has, with gentle speed curves.
engine::GameObject* MakeDefaultChaseCamera() {
    engine::GameObject* object = engine::GameObject::Create("ChaseCamera");
    auto* chase = object->AddComponent<ThirdPersonCameraController>();
    // Each key pairs an input with an output: here the scale is 1.0 at speed 0 and 1.2 at 250.
    chase->SpeedFOVScale = engine::AnimationCurve({{0.0f, 1.0f}, {250.0f, 1.2f}});
    chase->SpeedPullback = engine::AnimationCurve({{0.0f, 0.0f}, {250.0f, 1.5f}});
    chase->AccelerationPullback = engine::AnimationCurve({{-20.0f, -0.5f}, {0.0f, 0.0f}, {20.0f, 1.0f}});
    chase->AirborneVelocityDirectionWeight = engine::AnimationCurve({{0.0f, 0.0f}, {1.0f, 0.5f}});
    chase->OffBoostVelocityFOVAdjustment = engine::AnimationCurve({{0.0f, 20.0f}, {1.0f, 0.0f}});
    engine::GameObject* lens = engine::GameObject::Create("Camera");
    lens->SetTag("MainCamera");
    lens->AddComponent<engine::Camera>();
    // The lens is a child of the controller's object and is attached before FindCamera, so that it
    // is already in place when the controller looks for its camera.
    lens->transform()->SetParent(object->transform(), false);
    chase->FindCamera();
    return object;
}

// A fixed camera the screens place with SetTransform.
engine::GameObject* MakeDefaultTrackCamera() {
    engine::GameObject* object = engine::GameObject::Create("TrackCamera");
    auto* controller = object->AddComponent<CameraController>();
    engine::GameObject* lens = engine::GameObject::Create("Camera");
    lens->AddComponent<engine::Camera>();
    lens->transform()->SetParent(object->transform(), false);
    controller->FindCamera();
    return object;
}

// Instantiates the template, or calls the fallback when there is none, and returns the controller
// on the new object. The result is null if a template's root has no CameraController, which leaves
// that kind without a default camera.
CameraController* MakeController(const engine::Ref<engine::GameObject>& prototype, engine::GameObject* (*fallback)(),
                              engine::Transform* parent) {
    engine::GameObject* object = prototype ? engine::Object::Instantiate(prototype.Get(), parent) : fallback();
    // An instance is given its parent on creation, but the fallback builds its object without one.
    // Passing false keeps the local pose relative to the new parent.
    if (!prototype) object->transform()->SetParent(parent, false);
    // Covers a template that was saved inactive; SetCamera later turns off the kinds that are not
    // in use.
    object->SetActive(true);
    CameraController* controller = object->GetComponent<CameraController>();
    if (controller != nullptr) controller->FindCamera();
    return controller;
}

}  // namespace

// A copy is a fresh manager: its controllers are made when it wakes.
CameraManager::CameraManager(const CameraManager& other)
    : engine::Component(other),
      ChaseCameraTemplate(other.ChaseCameraTemplate),
      TrackCameraTemplate(other.TrackCameraTemplate),
      mActiveCameraKey(other.mActiveCameraKey) {}

void CameraManager::Awake() {
    SetupDefaultCameraControllers();
    UseDefaultCameraControllers();
    // Forced, because the key already equals the active one and SetCamera would otherwise return
    // before activating anything.
    SetCamera(mActiveCameraKey, true);
}

void CameraManager::SetupDefaultCameraControllers() {
    // The guard keeps a second call from creating another set of camera objects under this
    // transform.
    if (mSetUp) return;
    mSetUp = true;
    mDefaultCameraControllers[Index(Camera::Chase)] =
        MakeController(ChaseCameraTemplate, &MakeDefaultChaseCamera, transform());
    mDefaultCameraControllers[Index(Camera::Track)] =
        MakeController(TrackCameraTemplate, &MakeDefaultTrackCamera, transform());
    // The cutscene camera is found in the scene, not created. The first tagged object that has a
    // controller wins, and the slot stays empty if there is none.
    for (engine::GameObject* object : engine::GameObject::FindGameObjectsWithTag(kPreviewCameraTag)) {
        if (auto* controller = object->GetComponent<CameraController>()) {
            mDefaultCameraControllers[Index(Camera::Cutscene)] = controller;
            break;
        }
    }
}

// The defaults are kept in a table of their own so that this can undo the replacement SetTarget
// makes in the chase slot.
void CameraManager::UseDefaultCameraControllers() {
    for (int kind = 0; kind < CameraTypeCount; ++kind) {
        mCameras[kind] = mDefaultCameraControllers[kind];
    }
}

bool CameraManager::HasCamera(Camera cameraType) const {
    const int index = Index(cameraType);
    // The range test has to come before the array access, since a kind cast from an arbitrary
    // number could index outside the table.
    return index >= 0 && index < CameraTypeCount && static_cast<bool>(mCameras[index]);
}

CameraController& CameraManager::GetCamera(Camera cameraType) const {
    if (!HasCamera(cameraType)) {
        throw std::out_of_range("CameraManager: no camera registered for kind " + std::to_string(Index(cameraType)));
    }
    return *mCameras[Index(cameraType)];
}

void CameraManager::SetCamera(Camera cameraType, bool force) {
    if (!force && cameraType == mActiveCameraKey) return;
    for (int kind = 0; kind < CameraTypeCount; ++kind) {
        // Turns the other kinds off in the same pass that turns the chosen one on.
        if (mCameras[kind]) mCameras[kind]->gameObject()->SetActive(kind == Index(cameraType));
    }
    if (HasCamera(cameraType)) GetCamera(cameraType).SetActive();
    // The key is stored even when that kind has no camera, in which case the others are now all
    // off. A later forced call with the stored key, as in SetTarget, activates the camera if the
    // slot has been filled by then.
    mActiveCameraKey = cameraType;
}

engine::Transform* CameraManager::GetTarget() const {
    return HasActiveCamera() ? GetActiveCamera().Target.Get() : nullptr;
}

void CameraManager::SetTarget(engine::Transform* target) {
    // Drops a chase controller borrowed from the previous target, so a target without one of its
    // own gets the default again.
    UseDefaultCameraControllers();
    if (target != nullptr) {
        if (auto* own = target->gameObject()->GetComponentInChildren<CameraController>(true)) {
            engine::Ref<CameraController>& chase = mCameras[Index(Camera::Chase)];
            // Once replaced, the default chase camera is no longer in the table and SetCamera
            // cannot reach it, so it must be switched off here or it would stay active beside the
            // new one.
            if (chase && chase.Get() != own) chase->gameObject()->SetActive(false);
            chase = own;
        }
    }
    ForEach([target](CameraController& controller) { controller.SetTarget(target); });
    // Forced because the kind is unchanged while the controller behind it may be a different one.
    SetCamera(mActiveCameraKey, true);
}

void CameraManager::ApplyCullingSettings(int cullingMask, std::span<const float, 32> layerCullDistances,
                                         bool spherical) {
    ForEach([&](CameraController& controller) {
        // A controller that has no camera has nothing to apply the settings to and is skipped.
        if (!controller.Camera) return;
        engine::Camera& camera = *controller.Camera;
        camera.cullingMask = cullingMask;
        std::copy(layerCullDistances.begin(), layerCullDistances.end(), camera.layerCullDistances.begin());
        camera.layerCullSpherical = spherical;
    });
}

void CameraManager::ApplyCullingSettings(const PerformanceTier& tier) {
    ApplyCullingSettings(tier.CullingMask, std::span<const float, 32>(tier.CullingLayerDistances), tier.SphericalCulling);
}

void CameraManager::PreTransformUpdateFixedUpdate() {
    ForEach([](CameraController& controller) { controller.PreTransformUpdateFixedUpdate(); });
}

void CameraManager::PostTransformUpdateFixedUpdate() {
    ForEach([](CameraController& controller) { controller.PostTransformUpdateFixedUpdate(); });
}

void CameraManager::OnResetRace() {
    ForEach([](CameraController& controller) { controller.OnResetRace(); });
}

void CameraManager::OnStartRace() {
    ForEach([](CameraController& controller) { controller.OnStartRace(); });
}

void CameraManager::OnRaceFinished() {
    ForEach([](CameraController& controller) { controller.OnRaceFinished(); });
}

engine::Transform* CameraManager::ActiveCameraTransform() const {
    if (!HasActiveCamera()) return nullptr;
    CameraController& active = GetActiveCamera();
    // Without a camera, the controller's own transform stands in for the view position.
    return active.Camera ? active.Camera->transform() : active.transform();
}

}  // namespace kiln
