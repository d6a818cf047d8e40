#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/LODGroup.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/Component.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// Material set-up for the game's own lit shader, and which level of detail a
// camera sees.
class MeshUtils {
public:
    static constexpr const char* SkidvanLitShaderName = "Skidvane/Lit";

    enum class SurfaceType { Opaque = 0, Transparent = 1, OpaqueInTransparentQueue = 2 };
    enum class BlendMode { Alpha = 0, Premultiply = 1, Additive = 2, Multiply = 3 };

    // Render queue, blending, depth writing, keywords, the "RenderType" tag and
    // the shadow pass for the material's surface type and blend mode (or the
    // overrides). Materials of any other shader are left alone.
    static void SetupMaterialBlendMode(engine::Material& material, std::optional<SurfaceType> surfaceTypeOverride,
                                       std::optional<BlendMode> blendModeOverride, std::optional<bool> ZWriteOverride,
                                       int renderQueueOffset, std::optional<float> depthOffset);

    // With no camera, the engine's current camera; -1 when there is none.
    static int GetVisibleLOD(const engine::LODGroup& lodGroup, const engine::Camera* camera = nullptr);
    static float GetRelativeHeight(const engine::LODGroup& lodGroup, const engine::Camera& camera);
    static int GetMaxLOD(const engine::LODGroup& lodGroup) { return lodGroup.lodCount() - 1; }
    static float GetWorldSpaceSize(const engine::LODGroup& lodGroup);
    static float DistanceToRelativeHeight(const engine::Camera& camera, float distance, float size);
    static float GetWorldSpaceScale(const engine::Transform& t);
};

// Applies a device tier to the race scene: video screens, and which renderers
// cast shadows (the scene's and every car's).
class SceneTiering : public engine::Component {
public:
    struct VehicleEntry {
        engine::Ref<kiln::Vehicle> Vehicle;
        std::vector<engine::Ref<engine::MeshRenderer>> MeshRenderers;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SceneTiering>(*this); }

    void ApplyTiering(bool videosEnabled, std::span<const bool, 32> culledShadowLayers);
    static void SetupMeshRenderers(std::span<const engine::Ref<engine::MeshRenderer>> meshRenderers,
                                   std::span<const bool, 32> culledShadowLayers);
    void AddVehicle(kiln::Vehicle& vehicle, std::span<const bool, 32> culledShadowLayers);
    // The first entry of that car; none: nothing.
    void RemoveVehicle(const kiln::Vehicle& vehicle);

    std::vector<engine::Ref<engine::MeshRenderer>> BaseSceneRenderers;
    const std::vector<VehicleEntry>& Vehicles() const { return mVehicles; }

private:
    std::vector<VehicleEntry> mVehicles;
};

// Merges the meshes of its children into one mesh when a race is loaded.
class MeshCombiner : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MeshCombiner>(*this); }

    // The combiner's object needs a MeshFilter and a MeshRenderer (added when
    // missing). The children's meshes are carried into the combiner's own
    // space, so the merged mesh lies where they were wherever the combiner
    // stands; the first material found is used for all of it.
    void Combine();
};

// The render pipeline's renderer data of the game: the standard forward
// renderer with nothing added.
class CustomForwardRendererData : public engine::DataAsset {
    KILN_REFLECT(CustomForwardRendererData)
};

}  // namespace kiln
