#pragma once

#include <array>
#include <memory>

#include "engine/fields/FieldTable.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/util/MulticastEvent.h"

namespace engine {

// A pinhole camera looking along its transform's forward: the projection
// that screen-space code needs, and a count of renders in place of pixels.
// Screen points are pixels from the lower-left corner of the screen, with z
// the distance in front of the camera along its forward axis.
class Camera : public Component, public Reflected {
    KILN_REFLECT(Camera)
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Camera>(*this); }

    // The first enabled camera on an active object tagged "MainCamera", in
    // scene query order; null when there is none.
    static Camera* main();
    // The camera being rendered, else the main camera.
    static Camera* current();

    // Vertical, in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    // Half the vertical view size in world units.
    float orthographicSize = 5.0f;
    int cullingMask = -1;
    // Per render layer; 0 culls that layer at the far plane.
    std::array<float, 32> layerCullDistances{};
    // Cull by distance from the camera rather than along its view axis.
    bool layerCullSpherical = false;
    int depth = 0;

    // The part of the screen it draws to, in pixels; empty: the whole screen.
    Rect pixelRect() const;
    void SetPixelRect(Rect rect) { mPixelRect = rect; }
    // No dynamic resolution here: the pixel rectangle's size.
    int scaledPixelWidth() const { return static_cast<int>(pixelRect().width); }
    int scaledPixelHeight() const { return static_cast<int>(pixelRect().height); }
    float aspect() const;

    Vector3 WorldToScreenPoint(Vector3 position) const;
    Vector3 ScreenToWorldPoint(Vector3 position) const;

    // Counts; while it runs, current() is this camera. Raises the begin and
    // end events around it, as a render pipeline's per-camera callbacks.
    void Render();
    static MulticastEvent<Camera&>& BeginCameraRendering();
    static MulticastEvent<Camera&>& EndCameraRendering();
    int renderCount() const { return mRenderCount; }

private:
    Rect mPixelRect;
    int mRenderCount = 0;
};

}  // namespace engine
