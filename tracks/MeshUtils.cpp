/*
 * A set of separate helpers for meshes and how they are drawn. One part writes the blend, depth
 * and queue settings of a material, and another measures how tall an object appears on the screen
 * to pick its level of detail. The scene tiering switches videos on or off and sets shadow casting
 * by layer, for a base list of renderers and for vehicles registered one by one. The combiner
 * merges the meshes below its object into a single mesh and switches the source objects off.
 */
#include "tracks/MeshUtils.h"

#include <algorithm>

#include "engine/math/Mathf.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/QualitySettings.h"
#include "engine/rendering/VideoPlayer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/Transform.h"
#include "vehicles/Vehicle.h"

namespace kiln {

using engine::Mathf;

KILN_FIELD_TABLE(CustomForwardRendererData, engine::DataAsset)

void MeshUtils::SetupMaterialBlendMode(engine::Material& material, std::optional<SurfaceType> surfaceTypeOverride,
                                       std::optional<BlendMode> blendModeOverride, std::optional<bool> ZWriteOverride,
                                       int renderQueueOffset, std::optional<float> depthOffset) {
    // Materials with another shader are left untouched, as the properties and keywords below
    // belong to this one. A material may be set up more than once, so both branches also undo what
    // the other may have left, such as a disabled shadow pass.
    if (!material.hasShader() || material.shaderName() != SkidvanLitShaderName) return;
    const bool alphaClip = material.GetFloat("_AlphaClip") == 1.0f;
    if (alphaClip) {
        material.EnableKeyword("_ALPHATEST_ON");
    } else {
        material.DisableKeyword("_ALPHATEST_ON");
    }
    const int queueOffset = material.HasProperty("_QueueOffset") ? static_cast<int>(material.GetFloat("_QueueOffset")) : 0;
    if (depthOffset && material.HasProperty("_DepthOffset")) material.SetFloat("_DepthOffset", *depthOffset);
    // The override only decides the branch taken here; it is not written back to the material, so
    // a later call without it goes by the stored value again.
    const int surface = surfaceTypeOverride ? static_cast<int>(*surfaceTypeOverride)
                                            : static_cast<int>(material.GetFloat("_SurfaceType"));
    if (surface == static_cast<int>(SurfaceType::Opaque) || surface == static_cast<int>(SurfaceType::OpaqueInTransparentQueue)) {
        int queue;
        // Alpha clipping wins over the kind of opaque surface: even one meant for the transparent
        // queue gets 2450 and writes depth. With a queue offset of 5 on the material the result is
        // 2455.
        if (alphaClip) {
            queue = 2450;
            material.SetInt("_ZWrite", 1);
            material.SetOverrideTag("RenderType", "TransparentCutout");
        } else {
            if (surface == static_cast<int>(SurfaceType::Opaque)) {
                queue = 2000;
                material.SetInt("_ZWrite", 1);
            } else {
                queue = 3000;
                material.SetInt("_ZWrite", 0);
            }
            material.SetOverrideTag("RenderType", "Opaque");
        }
        // The queue offset argument does not apply to opaque surfaces.
        material.SetRenderQueue(queue + queueOffset);
        material.SetInt("_SrcBlend", 1);
        material.SetInt("_DstBlend", 0);
        material.DisableKeyword("_ALPHAPREMULTIPLY_ON");
        material.SetShaderPassEnabled("ShadowCaster", true);
    } else {
        const int mode = blendModeOverride ? static_cast<int>(*blendModeOverride)
                                           : static_cast<int>(material.GetFloat("_BlendMode"));
        // A mode outside the four cases keeps the blend factors and the premultiply keyword the
        // material had, but still gets the transparent queue and settings below.
        switch (static_cast<BlendMode>(mode)) {
            case BlendMode::Alpha:
                material.SetInt("_SrcBlend", 5);
                material.SetInt("_DstBlend", 10);
                material.DisableKeyword("_ALPHAPREMULTIPLY_ON");
                break;
            case BlendMode::Premultiply:
                material.SetInt("_SrcBlend", 1);
                material.SetInt("_DstBlend", 10);
                material.EnableKeyword("_ALPHAPREMULTIPLY_ON");
                break;
            case BlendMode::Additive:
                material.SetInt("_SrcBlend", 5);
                material.SetInt("_DstBlend", 1);
                material.DisableKeyword("_ALPHAPREMULTIPLY_ON");
                break;
            case BlendMode::Multiply:
                material.SetInt("_SrcBlend", 2);
                material.SetInt("_DstBlend", 0);
                material.DisableKeyword("_ALPHAPREMULTIPLY_ON");
                // Never switched off again here, as the shader's own editor does.
                material.EnableKeyword("_ALPHAMODULATE_ON");
                break;
            default:
                break;
        }
        material.SetOverrideTag("RenderType", "Transparent");
        material.SetInt("_ZWrite", 0);
        // Here the material's own offset and the argument add up: 2 and 10 give 3012.
        material.SetRenderQueue(3000 + queueOffset + renderQueueOffset);
        material.SetShaderPassEnabled("ShadowCaster", false);
    }
    // Applied last so that it wins over the value either branch has set.
    if (ZWriteOverride) material.SetInt("_ZWrite", *ZWriteOverride ? 1 : 0);
}

// Takes the largest axis by absolute value, so mirrored objects measure the same: a scale of (-2,
// 1, 1.5) gives 2.
float MeshUtils::GetWorldSpaceScale(const engine::Transform& t) {
    const engine::Vector3 s = t.lossyScale();
    return Mathf::Max(Mathf::Abs(s.x), Mathf::Max(Mathf::Abs(s.y), Mathf::Abs(s.z)));
}

float MeshUtils::GetWorldSpaceSize(const engine::LODGroup& lodGroup) {
    return GetWorldSpaceScale(*lodGroup.transform()) * lodGroup.size;
}

// Gives the object's height as a fraction of the view's height. With a 60 degree field of view, a
// size of 2 at distance 10 gives 1 / (0.577 x 10), about 0.17. An orthographic view ignores the
// distance: a size of 2 with an orthographic size of 5 gives 0.2.
float MeshUtils::DistanceToRelativeHeight(const engine::Camera& camera, float distance, float size) {
    if (camera.orthographic) return (size * 0.5f) / camera.orthographicSize;
    return (size * 0.5f) / (Mathf::Tan(camera.fieldOfView * 0.017453292f * 0.5f) * distance);
}

float MeshUtils::GetRelativeHeight(const engine::LODGroup& lodGroup, const engine::Camera& camera) {
    const engine::Vector3 reference = lodGroup.transform()->TransformPoint(lodGroup.localReferencePoint);
    // Dividing by the bias makes objects count as nearer: with a bias of 2, a distance of 40 is
    // treated as 20, which doubles the height. An orthographic camera is not affected, as its
    // height does not use the distance.
    const float distance =
        engine::Vector3::Distance(camera.transform()->position(), reference) / engine::QualitySettings::lodBias();
    return DistanceToRelativeHeight(camera, distance, GetWorldSpaceSize(lodGroup));
}

// Falls back to the current camera when none is given and returns -1 if there is none either. The
// levels must be sorted from the largest threshold to the smallest, as the first one that fits is
// taken.
int MeshUtils::GetVisibleLOD(const engine::LODGroup& lodGroup, const engine::Camera* camera) {
    if (camera == nullptr) camera = engine::Camera::current();
    if (camera == nullptr) return -1;
    const float height = GetRelativeHeight(lodGroup, *camera);
    const std::vector<engine::LOD>& lods = lodGroup.GetLODs();
    for (std::size_t i = 0; i < lods.size(); ++i) {
        // With thresholds of 0.6, 0.3 and 0.1, a height of 0.4 picks level 1. A height of 0.05
        // fits none and falls through to the last level, so being too small to show is not
        // reported separately.
        if (lods[i].screenRelativeTransitionHeight <= height) return static_cast<int>(i);
    }
    return lodGroup.lodCount() - 1;
}

// Covers the base renderers and the vehicles registered at the time of the call. The layer flags
// are not stored, so a vehicle added later needs them passed to AddVehicle again.
void SceneTiering::ApplyTiering(bool videosEnabled, std::span<const bool, 32> culledShadowLayers) {
    for (engine::VideoPlayer* video : engine::Object::FindObjectsOfType<engine::VideoPlayer>()) {
        video->SetEnabled(videosEnabled);
    }
    SetupMeshRenderers(BaseSceneRenderers, culledShadowLayers);
    for (const VehicleEntry& entry : mVehicles) SetupMeshRenderers(entry.MeshRenderers, culledShadowLayers);
}

void SceneTiering::SetupMeshRenderers(std::span<const engine::Ref<engine::MeshRenderer>> meshRenderers,
                                      std::span<const bool, 32> culledShadowLayers) {
    for (const engine::Ref<engine::MeshRenderer>& ref : meshRenderers) {
        engine::MeshRenderer* renderer = ref.Get();
        // A reference can come up empty, for instance when its renderer is gone; the entry is
        // skipped and stays in the list.
        if (renderer == nullptr) continue;
        const int layer = renderer->gameObject()->layer();
        // The layer is used directly as an index into the 32 flags, so it must lie between 0 and
        // 31. The mode is overwritten either way, so whatever a renderer had before is replaced by
        // plain on or off.
        renderer->shadowCastingMode = culledShadowLayers[static_cast<std::size_t>(layer)] ? engine::ShadowCastingMode::Off
                                                                                           : engine::ShadowCastingMode::On;
    }
}

// Takes a snapshot of the vehicle's renderers and sets their shadows at once, without waiting for
// the next ApplyTiering. Renderers attached afterwards are not in the list, and adding the same
// vehicle twice makes two entries.
void SceneTiering::AddVehicle(Vehicle& vehicle, std::span<const bool, 32> culledShadowLayers) {
    VehicleEntry entry;
    entry.Vehicle = &vehicle;
    for (engine::MeshRenderer* renderer : vehicle.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        entry.MeshRenderers.emplace_back(renderer);
    }
    SetupMeshRenderers(entry.MeshRenderers, culledShadowLayers);
    mVehicles.push_back(std::move(entry));
}

// Finds the entry by the vehicle's address and drops the first match; an unknown vehicle changes
// nothing. The renderers keep the shadow mode they were last given.
void SceneTiering::RemoveVehicle(const Vehicle& vehicle) {
    const auto it = std::find_if(mVehicles.begin(), mVehicles.end(),
                                 [&](const VehicleEntry& entry) { return entry.Vehicle.Get() == &vehicle; });
    if (it != mVehicles.end()) mVehicles.erase(it);
}

void MeshCombiner::Combine() {
    std::vector<engine::CombineInstance> instances;
    const engine::Material* material = nullptr;
    // Together with each child's own matrix this takes vertices from the child's space through the
    // world into the combiner's space, so the merged mesh sits where the parts were and follows
    // the combiner when it moves.
    const engine::Matrix4x4 toCombiner = transform()->worldToLocalMatrix();
    auto* own = GetComponent<engine::MeshFilter>();
    for (engine::MeshFilter* filter : GetComponentsInChildren<engine::MeshFilter>()) {
        // The combiner's own filter is left out, because it receives the result and may still hold
        // the mesh of an earlier run.
        if (filter == own || !filter->sharedMesh()) continue;
        instances.push_back({filter->sharedMesh().get(), 0, toCombiner * filter->transform()->localToWorldMatrix()});
        // The merged mesh gets a single material, the first one of the first child that has any,
        // so the children are expected to share it.
        if (material == nullptr) {
            if (const auto* renderer = filter->GetComponent<engine::MeshRenderer>(); renderer && !renderer->materials().empty()) {
                material = &renderer->materials().front();
            }
        }
    }
    auto combined = std::make_shared<engine::Mesh>();
    combined->SetName(gameObject()->name() + " (combined)");
    combined->CombineMeshes(instances, true, true, false);
    // Every child is switched off only now: their meshes and materials were read above.
    for (engine::MeshFilter* filter : GetComponentsInChildren<engine::MeshFilter>()) {
        // Uses the same test as the gathering loop, so only objects whose mesh was merged are
        // switched off. This disables the whole object, with its other components and whatever
        // hangs below it.
        if (filter != own && filter->sharedMesh()) filter->gameObject()->SetActive(false);
    }
    // The filter and renderer are added only if they are missing, so an object that already has
    // them keeps its components.
    if (own == nullptr) own = gameObject()->AddComponent<engine::MeshFilter>();
    auto* renderer = GetComponent<engine::MeshRenderer>();
    if (renderer == nullptr) renderer = gameObject()->AddComponent<engine::MeshRenderer>();
    // Copies the material by value out of the child's renderer, so the combined renderer does not
    // depend on it. If no child had a material, the combined renderer's list ends up empty.
    const std::vector<engine::Material> materials = material != nullptr ? std::vector<engine::Material>{*material}
                                                                        : std::vector<engine::Material>{};
    own->SetMesh(std::move(combined));
    renderer->materials() = materials;
    gameObject()->SetActive(true);
}

}  // namespace kiln
