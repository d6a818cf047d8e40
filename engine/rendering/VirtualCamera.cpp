/*
 * Keeps one shared list of enabled virtual cameras and copies the pose of the strongest onto the
 * blender's object. The pose is computed when the blender picks a camera, from the targets'
 * transforms and the orbit value at that moment.
 */
#include "engine/rendering/VirtualCamera.h"

#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

std::vector<VirtualCamera*>& LiveCameras() {
    static std::vector<VirtualCamera*> cameras;
    return cameras;
}

}  // namespace

const std::vector<VirtualCamera*>& VirtualCamera::Live() { return LiveCameras(); }

VirtualCamera::~VirtualCamera() { std::erase(LiveCameras(), this); }

void VirtualCamera::OnEnable() { LiveCameras().push_back(this); }

void VirtualCamera::OnDisable() { std::erase(LiveCameras(), this); }

void VirtualCamera::UpdatePose() {
    Transform* self = transform();
    if (Transform* follow = Follow.Get()) {
        float yaw = 0.0f;
        if (auto* orbit = GetComponent<OrbitalFollow>()) yaw = orbit->HorizontalAxis.Value;
        // Only the target's yaw counts, so its pitch and roll do not tip the offset. A target yaw
        // of 30 and an orbit of 15 turn it by 45 degrees.
        const Quaternion frame = Quaternion::Euler(0.0f, follow->eulerAngles().y + yaw, 0.0f);
        self->SetPosition(follow->position() + frame * FollowOffset);
    }
    // Comes after the follow step because the direction depends on the new position.
    if (Transform* target = LookAt.Get()) {
        const Vector3 direction = target->position() - self->position();
        // Closer than about 0.0001 units there is no usable direction, so the old rotation stays.
        if (direction.SqrMagnitude() > 1e-8f) self->SetRotation(Quaternion::LookRotation(direction));
    }
}

void OrbitalFollow::Update() { Step(Time::deltaTime()); }

void CameraBlender::ManualUpdate() {
    ++mUpdateCount;
    VirtualCamera* best = nullptr;
    for (VirtualCamera* candidate : VirtualCamera::Live()) {
        // The strict comparison keeps the camera enabled first among equal priorities.
        if (best == nullptr || candidate->Priority > best->Priority) best = candidate;
    }
    if (best == nullptr) return;
    best->UpdatePose();
    transform()->SetPosition(best->transform()->position());
    transform()->SetRotation(best->transform()->rotation());
}

}  // namespace engine
