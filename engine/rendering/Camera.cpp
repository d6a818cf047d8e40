/*
 * Converts points between world space and screen pixels, and tracks which camera is rendering.
 * Both conversions go through the camera's transform and a range of -1 to 1 across the pixel
 * rectangle, so they undo each other only while transform, projection fields and rectangle stay
 * the same. Render marks its camera as current around the two shared events.
 */
#include "engine/rendering/Camera.h"

#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Screen.h"

namespace engine {

KILN_FIELD_TABLE(Camera, Reflected, KILN_FIELD(fieldOfView), KILN_FIELD(nearClipPlane), KILN_FIELD(farClipPlane),
                 KILN_FIELD(orthographic), KILN_FIELD(orthographicSize), KILN_FIELD(cullingMask), KILN_FIELD(depth))

namespace {
// Null outside Render, where current() falls back to a search for the main camera.
Camera* gRendering = nullptr;
}

Camera* Camera::main() {
    for (Camera* camera : Object::FindObjectsOfType<Camera>()) {
        if (camera->enabled() && camera->CompareTag("MainCamera")) return camera;
    }
    return nullptr;
}

Camera* Camera::current() { return gRendering != nullptr ? gRendering : main(); }

Rect Camera::pixelRect() const {
    // Both sides must be positive for the set rectangle to count. Otherwise the screen size is
    // read on each call, so the result follows a resize.
    if (mPixelRect.width > 0.0f && mPixelRect.height > 0.0f) return mPixelRect;
    return {0.0f, 0.0f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

float Camera::aspect() const {
    const Rect rect = pixelRect();
    return rect.height > 0.0f ? rect.width / rect.height : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 position) const {
    const Transform* t = transform();
    // Camera space: the offset is turned by the inverse rotation, and the transform's scale plays
    // no part.
    const Vector3 v = Quaternion::Inverse(t->rotation()) * (position - t->position());
    const Rect rect = pixelRect();
    float ndcX;
    float ndcY;
    if (orthographic) {
        ndcX = v.x / (orthographicSize * aspect());
        ndcY = v.y / orthographicSize;
    } else {
        const float tanHalf = Mathf::Tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
        // The view's half height grows with depth: at 60 degrees and depth 10 it is about 5.77
        // units. A point behind the camera still gets x and y, mirrored, so callers must check the
        // sign of the returned z.
        ndcX = v.x / (v.z * tanHalf * aspect());
        ndcY = v.y / (v.z * tanHalf);
    }
    // Maps -1..1 to pixels: 0.5 in an 800-pixel-wide rectangle at x 0 gives 600.
    return {rect.x + (ndcX + 1.0f) * 0.5f * rect.width, rect.y + (ndcY + 1.0f) * 0.5f * rect.height, v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position) const {
    const Transform* t = transform();
    const Rect rect = pixelRect();
    const float ndcX = (position.x - rect.x) / rect.width * 2.0f - 1.0f;
    const float ndcY = (position.y - rect.y) / rect.height * 2.0f - 1.0f;
    Vector3 v;
    if (orthographic) {
        v = {ndcX * orthographicSize * aspect(), ndcY * orthographicSize, position.z};
    } else {
        const float tanHalf = Mathf::Tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
        v = {ndcX * position.z * tanHalf * aspect(), ndcY * position.z * tanHalf, position.z};
    }
    return t->position() + t->rotation() * v;
}

MulticastEvent<Camera&>& Camera::BeginCameraRendering() {
    static MulticastEvent<Camera&> event;
    return event;
}

MulticastEvent<Camera&>& Camera::EndCameraRendering() {
    static MulticastEvent<Camera&> event;
    return event;
}

void Camera::Render() {
    // Kept so that a Render called from a handler of another camera's event hands current() back
    // to that outer camera.
    Camera* previous = gRendering;
    gRendering = this;
    BeginCameraRendering().Invoke(*this);
    // Begin handlers see the old count, end handlers the new one.
    ++mRenderCount;
    EndCameraRendering().Invoke(*this);
    gRendering = previous;
}

}  // namespace engine
