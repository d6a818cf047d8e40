/*
 * Blends outdoor and tunnel lighting for a race and hands the result to the track's tunnel meshes
 * and to the cars. A lighting set-up turns its three colours into a light probe; when the race has
 * loaded, the outdoor set-up goes to the global render settings and the tunnel set-up to the
 * tunnel meshes. From then on FrameUpdate reads how far a car is into a tunnel as a weight from 0
 * outside to 1 inside, and uses it to mix probes, reflections, post-effect volumes and driving
 * lights. Per-object lighting travels in a material property block, which has to be filled before
 * it is handed to the renderers. The raycast callback given at load time also places the cars'
 * contact shadows, and a separate component overrides the ambient light of its own child
 * renderers.
 */
#include "tracks/TrackLighting.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/rendering/Light.h"
#include "engine/rendering/RenderSettings.h"
#include "engine/scene/LayerMask.h"
#include "vehicles/VehicleEffects.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {

using engine::Mathf;
using engine::SphericalHarmonicsL2;
using engine::Vector3;

// The probe coefficients are not among these fields; OnEnable derives them from the three colours
// when they are still at their default.
KILN_FIELD_TABLE(TrackAmbientLightingSetup, engine::DataAsset, KILN_FIELD(SkyColor), KILN_FIELD(EquatorColor),
                 KILN_FIELD(GroundColor), KILN_FIELD(EnvironmentMap), KILN_FIELD(EnvironmentMapIntensity),
                 KILN_SAVED_FIELD(_HDRReflectionIntensity))

KILN_ENUM(EnvironmentLightingSetup::WeatherMaterialVariants, None, Overcast)
KILN_ENUM(EnvironmentLightingSetup::LightingMaterialVariants, None, Night)
KILN_ENUM(EnvironmentLightingSetup::Brandings, USA, Alpine)
KILN_ENUM(EnvironmentLightingSetup::FogModes, Linear, Exponential, ExponentialSquared)
KILN_FIELD_TABLE(EnvironmentLightingSetup, engine::Reflected, KILN_FIELD(SkyboxMaterial), KILN_FIELD(SunSource),
                 KILN_FIELD(EnvironmentLightingIntensity), KILN_FIELD(EnvironmentReflectionIntensity),
                 KILN_FIELD(DrivingLightsAlwaysOn), KILN_FIELD(UseEmissives), KILN_FIELD(WeatherMaterialVariant),
                 KILN_FIELD(LightingMaterialVariant), KILN_FIELD(Fog), KILN_FIELD(FogColor), KILN_FIELD(FogMode),
                 KILN_FIELD(FogStartDistance), KILN_FIELD(FogEndDistance), KILN_FIELD(ExponentialFogDensity),
                 KILN_FIELD(AmbientLightingSetup), KILN_FIELD(TunnelAmbientLightingSetup), KILN_FIELD(Branding))

KILN_FIELD_TABLE(ContactShadow, engine::Reflected, KILN_FIELD(RaycastOrigin), KILN_FIELD(Shadow),
                 KILN_FIELD(MaxShadowDistance), KILN_FIELD(LightDirection), KILN_FIELD(GroundOffset))

KILN_DECLARE_VALUE_RECORD(AmbientLightOverride::DirectionalLight)
KILN_VALUE_FIELD_TABLE(AmbientLightOverride::DirectionalLight, nullptr, KILN_FIELD(LightDirection),
                       KILN_FIELD(LightColor), KILN_FIELD(LightIntesity))
KILN_FIELD_TABLE(AmbientLightOverride, engine::Reflected, KILN_FIELD(EnvironmentBlendAmount), KILN_FIELD(AmbientColor),
                 KILN_FIELD(DirectionalLights))

KILN_FIELD_TABLE(TrackLighting, engine::Reflected, KILN_FIELD(PostEffectWeightSource),
                 KILN_SAVED_FIELD(mAmbientLightingSetup), KILN_SAVED_FIELD(mTunnelAmbientLightingSetup),
                 KILN_SAVED_FIELD(mDrivingLightsAlwaysOn), KILN_FIELD(_TunnelMeshRenderers), KILN_FIELD(_GlobalVolume),
                 KILN_FIELD(_TunnelVolume), KILN_SAVED_FIELD(mLensFlare))

// ---------------------------------------------------------------------------
// Lighting set-up

void TrackAmbientLightingSetup::RefreshHDRReflectionIntensity() {
    // Fifth-degree polynomial in the map intensity with no constant term, so 0 gives 0 and 1 gives
    // about 4.595. The result is a different scale from EnvironmentMapIntensity: property blocks
    // take this value, while the render settings and reflection probes take the plain one. It has
    // to be run again after the intensity changes.
    const float x = EnvironmentMapIntensity;
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x3 * x;
    const float x5 = x4 * x;
    float sum = 0.003846f * x5;
    sum = sum - 0.0701303f * x4;
    sum = sum + 0.651779f * x3;
    sum = sum + 4.43916f * x2;
    sum = sum - 0.429857f * x;
    _HDRReflectionIntensity = sum;
}

// Uses the equator colour as the even base and adds the sky and ground as lights from above and
// below, holding only their difference from that base. A sky of 0.8 over an equator of 0.5 adds a
// light of 0.3; a darker ground gives a negative light, which subtracts. Where all three colours
// agree, only the base remains.
void TrackAmbientLightingSetup::FillProbeFromColors() {
    SphericalHarmonicsL2& probe = _ProbeCoefficients[0];
    probe.Clear();
    probe.AddAmbientLight(EquatorColor);
    const engine::Color sky{SkyColor.r - EquatorColor.r, SkyColor.g - EquatorColor.g, SkyColor.b - EquatorColor.b, 1.0f};
    const engine::Color ground{GroundColor.r - EquatorColor.r, GroundColor.g - EquatorColor.g,
                               GroundColor.b - EquatorColor.b, 1.0f};
    probe.AddDirectionalLight(Vector3::Up(), sky, 0.5f);
    probe.AddDirectionalLight(Vector3::Down(), ground, 0.5f);
}

// Coefficients that already differ from the default are kept, so changing the colours later has no
// effect on the probe until FillProbeFromColors is called again.
void TrackAmbientLightingSetup::OnEnable() {
    if (_ProbeCoefficients[0] == SphericalHarmonicsL2()) FillProbeFromColors();
}

// ---------------------------------------------------------------------------
// Contact shadow and ambient override

bool ContactShadow::TryAlign(Vector3 position, Vector3 normal, Vector3 forward) {
    // The normal must have unit length, since d is used below as the length of the forward
    // direction's part along it.
    const float d = Vector3::Dot(normal, forward);
    // Tested before anything moves: when forward runs nearly along the normal, almost nothing is
    // left of it in the ground plane to give a heading.
    if (!(Mathf::Abs(d) < ForwardNormalParallelThreshold)) return false;  // also NaN
    engine::GameObject* shadow = Shadow.Get();
    if (shadow == nullptr) return false;
    shadow->transform()->SetPosition(position + normal * GroundOffset);
    // Removes the part of forward that points along the normal, so the shadow lies flat on the
    // ground yet still faces the way the car does. With normal (0, 1, 0) and forward (0, 0.6,
    // 0.8), d is 0.6, the rest is (0, 0, 0.8), and normalising gives (0, 0, 1).
    shadow->transform()->SetRotation(engine::Quaternion::LookRotation((forward - normal * d).Normalized(), normal));
    return true;
}

void ContactShadow::Show() {
    if (Shadow) Shadow->SetActive(true);
}

void ContactShadow::Hide() {
    if (Shadow) Shadow->SetActive(false);
}

// Copies the settings only. The renderer list and property block stay behind, because they belong
// to the source's children; the copy gathers its own in Start.
AmbientLightOverride::AmbientLightOverride(const AmbientLightOverride& other)
    : engine::Component(other),
      engine::Reflected(other),
      EnvironmentBlendAmount(other.EnvironmentBlendAmount),
      AmbientColor(other.AmbientColor),
      DirectionalLights(other.DirectionalLights) {}

// The children are collected once, so renderers added later are not overridden. Update does
// nothing until the block made here exists.
void AmbientLightOverride::Start() {
    for (engine::MeshRenderer* renderer : GetComponentsInChildren<engine::MeshRenderer>()) mMeshRenderers.emplace_back(renderer);
    mMaterialPropertyBlock = std::make_unique<engine::MaterialPropertyBlock>();
}

// Rebuilds the override probe from the settings every frame, so changes to the colours, lights or
// blend amount show at once.
void AmbientLightOverride::Update() {
    if (!mMaterialPropertyBlock) return;
    mOverrideProbe.Clear();
    mOverrideProbe.AddAmbientLight(AmbientColor);
    for (const DirectionalLight& light : DirectionalLights) {
        mOverrideProbe.AddDirectionalLight(light.LightDirection.Normalized(), light.LightColor, light.LightIntesity);
    }
    const float a = engine::RenderSettings::ambientIntensity();
    // Scales the scene's ambient probe by a curve of its intensity that passes through 1 at 1: a =
    // 2 gives 2 * (2 * 1.1) = 4.4, and a = 0.5 gives 0.2375. The blend amount then weighs it
    // against the override: 0 leaves the override alone, 1 leaves the scene's ambient alone.
    const float k = a * (a * ((a - 1.0f) * 0.1f + 1.0f)) * EnvironmentBlendAmount;
    mOutputProbe[0] = mOverrideProbe * (1.0f - EnvironmentBlendAmount) + engine::RenderSettings::ambientProbe() * k;
    mMaterialPropertyBlock->CopySHCoefficientArraysFrom(mOutputProbe[0]);
    for (const auto& renderer : mMeshRenderers) {
        if (renderer) renderer->SetPropertyBlock(mMaterialPropertyBlock.get());
    }
}

// Passes null in place of the block but keeps the list and the block, so a later Update applies
// the override again.
void AmbientLightOverride::OnDisable() {
    for (const auto& renderer : mMeshRenderers) {
        if (renderer) renderer->SetPropertyBlock(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Overrides and entries

TrackLighting::AmbientLightingOverride::AmbientLightingOverride(const AmbientLightingOverride& other)
    : EnvironmentMapIntensity(other.EnvironmentMapIntensity),
      mProbeCoefficients(other.mProbeCoefficients),
      mEnvironmentMap(other.mEnvironmentMap),
      mMaterialPropertyBlock(other.mMaterialPropertyBlock
                                 ? std::make_unique<engine::MaterialPropertyBlock>(*other.mMaterialPropertyBlock)
                                 : nullptr) {}

// Builds a full copy first and then moves it in, so a failed allocation leaves this object
// unchanged. This relies on the move assignment taking the temporary; without one the call would
// come straight back here.
TrackLighting::AmbientLightingOverride& TrackLighting::AmbientLightingOverride::operator=(
    const AmbientLightingOverride& other) {
    if (this != &other) *this = AmbientLightingOverride(other);
    return *this;
}

// Creates the block on first use and seeds it with the stored probe. The setters call it
// themselves, so they work in any order; an existing block is left as it is, even if it has been
// cleared.
void TrackLighting::AmbientLightingOverride::InitialiseMaterialPropertyBlock() {
    if (mMaterialPropertyBlock) return;
    mMaterialPropertyBlock = std::make_unique<engine::MaterialPropertyBlock>();
    mMaterialPropertyBlock->CopySHCoefficientArraysFrom(mProbeCoefficients[0]);
}

// The probe is stored as well as written to the block, so that a copy of this object, or a block
// created later, starts from the same light.
void TrackLighting::AmbientLightingOverride::SetProbeCoefficients(const SphericalHarmonicsL2& probe) {
    mProbeCoefficients[0] = probe;
    InitialiseMaterialPropertyBlock();
    mMaterialPropertyBlock->CopySHCoefficientArraysFrom(probe);
}

void TrackLighting::AmbientLightingOverride::SetEnvironmentMap(engine::Cubemap* cubemap) {
    mEnvironmentMap = cubemap;
    InitialiseMaterialPropertyBlock();
    mMaterialPropertyBlock->SetTexture(engine::MaterialPropertyBlock::kReflectionCubemapProperty, cubemap);
}

// Expects the value from GetHDRReflectionIntensity when the map comes from a lighting set-up, not
// the set-up's plain intensity.
void TrackLighting::AmbientLightingOverride::SetEnvironmentMapIntensity(float intensity) {
    EnvironmentMapIntensity = intensity;
    InitialiseMaterialPropertyBlock();
    mMaterialPropertyBlock->SetVector(engine::MaterialPropertyBlock::kReflectionCubemapHDRProperty,
                                      {intensity, 1.0f, 0.0f, 0.0f});
}

// Empties the block without freeing it. The probe has to be set again afterwards, since
// InitialiseMaterialPropertyBlock does not refill a block that exists.
void TrackLighting::AmbientLightingOverride::ClearMaterialPropertyBlock() {
    if (mMaterialPropertyBlock) mMaterialPropertyBlock->Clear();
}

void TrackLighting::AmbientLightingOverride::ApplyTo(std::span<const engine::Ref<engine::MeshRenderer>> meshRenderers) {
    InitialiseMaterialPropertyBlock();
    for (const auto& renderer : meshRenderers) {
        if (renderer) renderer->SetPropertyBlock(mMaterialPropertyBlock.get());
    }
}

void TrackLighting::VehicleEntry::Update(const SphericalHarmonicsL2& probe, engine::Cubemap* environmentMap,
                                         std::optional<float> environmentMapIntensity) {
    // Clearing first drops the tunnel map and intensity set on an earlier frame; otherwise a car
    // leaving the tunnel, for which null is passed, would keep the tunnel's reflections.
    AmbientLightingOverride.ClearMaterialPropertyBlock();
    AmbientLightingOverride.SetProbeCoefficients(probe);
    if (environmentMap != nullptr) AmbientLightingOverride.SetEnvironmentMap(environmentMap);
    if (environmentMapIntensity) AmbientLightingOverride.SetEnvironmentMapIntensity(*environmentMapIntensity);
    AmbientLightingOverride.ApplyTo(MeshRenderers);
}

// ---------------------------------------------------------------------------
// Track lighting

TrackLighting::TrackLighting(const TrackLighting& other)
    : engine::Component(other),
      engine::Reflected(other),
      PostEffectWeightSource(other.PostEffectWeightSource),
      mAmbientLightingSetup(other.mAmbientLightingSetup),
      mTunnelAmbientLightingSetup(other.mTunnelAmbientLightingSetup),
      mDrivingLightsAlwaysOn(other.mDrivingLightsAlwaysOn),
      _TunnelMeshRenderers(other._TunnelMeshRenderers),
      _GlobalVolume(other._GlobalVolume),
      _TunnelVolume(other._TunnelVolume),
      mLensFlare(other.mLensFlare) {
    // The copy starts with no cars, no raycast callback and an unfilled tunnel override, so it
    // needs its own OnRaceLoaded and AddVehicle calls. Room is set aside for eight cars before the
    // list has to grow.
    mVehicles.reserve(8);
}

// Only stores the values; nothing is lit until OnRaceLoaded reads them, so call this first.
void TrackLighting::Initialise(TrackAmbientLightingSetup* ambientLightingSetup,
                               TrackAmbientLightingSetup* tunnelAmbientLightingSetup, bool drivingLightsAlwaysOn,
                               std::vector<engine::Ref<engine::MeshRenderer>> tunnelMeshRenderers,
                               engine::Volume* globalVolume, engine::Volume* tunnelVolume) {
    mAmbientLightingSetup = ambientLightingSetup;
    mTunnelAmbientLightingSetup = tunnelAmbientLightingSetup;
    mDrivingLightsAlwaysOn = drivingLightsAlwaysOn;
    _TunnelMeshRenderers = std::move(tunnelMeshRenderers);
    _GlobalVolume = globalVolume;
    _TunnelVolume = tunnelVolume;
}

// Without an outdoor set-up the render settings stay as they were. An empty callback is accepted,
// and FrameUpdate then keeps the contact shadows hidden.
void TrackLighting::OnRaceLoaded(PerformRaycastCallback raycastCallback) {
    mRaycastCallback = std::move(raycastCallback);
    if (TrackAmbientLightingSetup* setup = mAmbientLightingSetup.Get()) {
        engine::RenderSettings::SetAmbientProbe(setup->GetProbeCoefficients());
        engine::RenderSettings::SetDefaultReflectionMode(engine::DefaultReflectionMode::Custom);
        engine::RenderSettings::SetCustomReflection(setup->EnvironmentMap.Get());
        engine::RenderSettings::SetReflectionIntensity(setup->EnvironmentMapIntensity);
    }
    // The tunnel meshes get their fixed light once, here; FrameUpdate changes only the cars and
    // the volumes.
    if (TrackAmbientLightingSetup* tunnel = mTunnelAmbientLightingSetup.Get(); tunnel != nullptr && !_TunnelMeshRenderers.empty()) {
        mTunnelAmbientLightingOverride.InitialiseMaterialPropertyBlock();
        mTunnelAmbientLightingOverride.SetProbeCoefficients(tunnel->GetProbeCoefficients());
        if (tunnel->EnvironmentMap) {
            mTunnelAmbientLightingOverride.SetEnvironmentMap(tunnel->EnvironmentMap.Get());
            mTunnelAmbientLightingOverride.SetEnvironmentMapIntensity(tunnel->GetHDRReflectionIntensity());
        }
        mTunnelAmbientLightingOverride.ApplyTo(_TunnelMeshRenderers);
    }
    if (engine::Volume* global = _GlobalVolume.Get()) {
        global->SetEnabled(true);
        // The weights start as for a camera outside the tunnel, and hold until a
        // PostEffectWeightSource supplies others.
        global->weight = 1.0f;
    }
    if (engine::Volume* tunnel = _TunnelVolume.Get()) {
        tunnel->SetEnabled(true);
        tunnel->weight = 0.0f;
    }
}

// Leaves the weights alone, and FrameUpdate goes on updating them while the volumes are off, so
// switching back on shows the current blend.
void TrackLighting::SetPostEffectsEnabled(bool enabled) {
    if (_GlobalVolume) _GlobalVolume->SetEnabled(enabled);
    if (_TunnelVolume) _TunnelVolume->SetEnabled(enabled);
}

// Does not check for a car that is already listed: a second call adds a second entry and, in
// dynamic mode, a second probe.
void TrackLighting::AddVehicle(kiln::Vehicle& vehicle, bool useRealTimeLightingRig, ReflectionModes reflectionMode,
                               DynamicReflectionSettings settings) {
    for (engine::Light* light : vehicle.GetComponentsInChildren<engine::Light>()) light->SetEnabled(useRealTimeLightingRig);

    engine::ReflectionProbe* probe = nullptr;
    if (reflectionMode == ReflectionModes::Dynamic) {
        engine::GameObject* probeObject = engine::GameObject::Create("DynamicReflectionProbe");
        // As a child of the car, the probe travels with it without any update per frame.
        probeObject->transform()->SetParent(&vehicle.transform(), false);
        probeObject->transform()->SetLocalPosition(Vector3::Zero());
        probeObject->transform()->SetLocalRotation(engine::Quaternion::Identity());
        probe = probeObject->AddComponent<engine::ReflectionProbe>();
        probe->mode = engine::ReflectionProbe::ReflectionProbeMode::Realtime;
        probe->refreshMode = engine::ReflectionProbe::RefreshMode::EveryFrame;
        probe->timeSlicingMode = engine::ReflectionProbe::TimeSlicingMode::NoTimeSlicing;
        // Takes both vehicle layers out even if the caller's mask includes them, so the probe at
        // the car's centre does not capture the car around it. If those layers were bits 1 and 2,
        // a mask of binary 1110 would become 1000.
        probe->cullingMask = settings.CullMask & ~engine::LayerMask::GetMask({"PlayerVehicle", "GhostVehicle"});
        probe->farClipPlane = settings.FarPlaneDistance;
        probe->shadowDistance = settings.ShadowDistance;
    }

    VehicleEntry entry;
    entry.Vehicle = &vehicle;
    std::optional<engine::Bounds> box;
    for (engine::MeshRenderer* renderer : vehicle.GetComponentsInChildren<engine::MeshRenderer>()) {
        // In the other modes the anchor is reset to null, so no earlier anchor stays on the
        // renderer.
        renderer->probeAnchor = probe != nullptr ? probe->transform() : nullptr;
        renderer->reflectionProbeUsage = engine::ReflectionProbeUsage::Simple;
        // The first renderer's bounds start the box, because growing a default box at the origin
        // would drag the centre towards it. Spans of 10 to 12 and 11 to 15 give 10 to 15, centre
        // 12.5.
        if (box) {
            box->Encapsulate(renderer->bounds());
        } else {
            box = renderer->bounds();
        }
        entry.MeshRenderers.emplace_back(renderer);
    }
    // Done after the loop, when the whole box is known. A car without renderers has no box, so its
    // own position is used.
    if (probe != nullptr) {
        probe->transform()->SetPosition(box ? box->center : vehicle.transform().position());
        probe->transform()->SetRotation(engine::Quaternion::Identity());
    }
    entry.ContactShadow = vehicle.GetComponentInChildren<ContactShadow>();
    entry.ReflectionMode = reflectionMode;
    entry.ReflectionProbe = probe;
    entry.AmbientLightingOverride.InitialiseMaterialPropertyBlock();
    mVehicles.push_back(std::move(entry));
}

// Finds the entry by the car's address and ignores a car that is not listed. The probe object was
// created by AddVehicle, so it is destroyed here, before the entry that refers to it is erased.
void TrackLighting::RemoveDynamicObject(const kiln::Vehicle& vehicle) {
    const auto it = std::find_if(mVehicles.begin(), mVehicles.end(),
                                 [&](const VehicleEntry& entry) { return entry.Vehicle.Get() == &vehicle; });
    if (it == mVehicles.end()) return;
    if (it->ReflectionMode == ReflectionModes::Dynamic && it->ReflectionProbe) {
        engine::Object::Destroy(it->ReflectionProbe->gameObject());
    }
    mVehicles.erase(it);
}

void TrackLighting::RemoveAllDynamicObjects() {
    while (!mVehicles.empty()) {
        // Comparing the size before and after makes sure that each pass removes an entry; a front
        // entry whose car no longer exists cannot be found by address and would otherwise keep the
        // loop running for ever.
        const std::size_t before = mVehicles.size();
        if (const kiln::Vehicle* vehicle = mVehicles.front().Vehicle.Get()) {
            RemoveDynamicObject(*vehicle);
        }
        if (mVehicles.size() == before) {  // a car already gone: drop its entry all the same
            if (mVehicles.front().ReflectionProbe) engine::Object::Destroy(mVehicles.front().ReflectionProbe->gameObject());
            mVehicles.erase(mVehicles.begin());
        }
    }
}

void TrackLighting::FrameUpdate() {
    if (const VehicleEffects* source = PostEffectWeightSource.Get()) {
        // The two weights add up to 1: a tunnel weight of 0.25 leaves the global volume at 0.75.
        // Without a source both keep their last values.
        const float w = source->TunnelLightingWeight();
        if (_GlobalVolume) _GlobalVolume->weight = 1.0f - w;
        if (_TunnelVolume) _TunnelVolume->weight = w;
    }
    const TrackAmbientLightingSetup* tunnel = mTunnelAmbientLightingSetup.Get();
    for (VehicleEntry& entry : mVehicles) {
        kiln::Vehicle* vehicle = entry.Vehicle.Get();
        // The entry of a car that has gone is skipped, not erased, so the list does not change
        // while it is being walked.
        if (vehicle == nullptr) continue;
        VehicleEffects* effects = vehicle->Effects();
        // Without a tunnel set-up there is nothing to blend towards, so the car's probe,
        // reflections and driving lights are left alone; the contact shadow below is still
        // updated.
        if (tunnel != nullptr) {
            const float w = effects != nullptr ? effects->TunnelLightingWeight() : 0.0f;
            const SphericalHarmonicsL2 probe =
                tunnel->GetProbeCoefficients() * w + engine::RenderSettings::ambientProbe() * (1.0f - w);
            if (entry.ReflectionMode == ReflectionModes::Dynamic) {
                if (entry.ReflectionProbe) {
                    // A car with its own probe gets its reflections from there, so only the
                    // strength is blended and no map goes into the block. Outdoor 1.0 and tunnel
                    // 0.5 at weight 0.5 give 0.75.
                    entry.ReflectionProbe->intensity =
                        Mathf::Lerp(engine::RenderSettings::reflectionIntensity(), tunnel->EnvironmentMapIntensity, w);
                }
                entry.Update(probe, nullptr, std::nullopt);
            } else if (w > 0.9f) {
                // The cubemap is switched, not blended, so it waits until the car is almost fully
                // inside. At 0.95 the tunnel map is used; at 0.5 only the probe is mixed and the
                // map is left out of the block.
                entry.Update(probe, tunnel->EnvironmentMap.Get(), tunnel->GetHDRReflectionIntensity());
            } else {
                entry.Update(probe, nullptr, std::nullopt);
            }
            // Uses the same threshold as the map switch, so in a tunnel the lights and the
            // reflections change on the same frame.
            const bool lightsOn = w > 0.9f || mDrivingLightsAlwaysOn;
            if (effects != nullptr) effects->SetTunnelLightsEnabled(lightsOn);
            if (VehicleVisuals* visuals = vehicle->Visuals()) visuals->DrivingLightsOn = lightsOn;
        }
        if (ContactShadow* shadow = entry.ContactShadow.Get()) {
            RaycastResult hit;
            const engine::Transform* origin = shadow->RaycastOrigin.Get();
            // The order of the tests matters: the callback must be set before it is called, and
            // the hit is read only after the ray has struck something. A failure at any step,
            // including a refused alignment, hides the shadow instead of leaving it at its last
            // place.
            if (mRaycastCallback && origin != nullptr &&
                mRaycastCallback(origin->position(), shadow->LightDirection, shadow->MaxShadowDistance, hit) &&
                shadow->TryAlign(hit.Point, hit.Normal, vehicle->transform().forward())) {
                shadow->Show();
            } else {
                shadow->Hide();
            }
        }
    }
}

}  // namespace kiln
