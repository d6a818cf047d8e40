/*
 * Holds the lighting state of a track, from the ambient probe assets to the light that each car
 * receives. TrackAmbientLightingSetup is the shared data: EnvironmentLightingSetup refers to one
 * for the open track and one for the tunnel, and TrackLighting takes the same pair in Initialise.
 * TrackLighting keeps one VehicleEntry per added car, and each entry carries its own
 * AmbientLightingOverride, whose property block brings a probe, cubemap and intensity to that
 * car's renderers. AmbientLightOverride is a separate component with a property block of its own.
 * The classes that own a block through a unique_ptr declare their copying by hand, because Clone
 * has to copy them.
 */
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/math/Color.h"
#include "engine/rendering/Cubemap.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/MaterialPropertyBlock.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/rendering/PostProcessVolume.h"
#include "engine/rendering/ReflectionProbe.h"
#include "engine/rendering/SphericalHarmonicsL2.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/RaycastResult.h"
#include "tracks/LensFlareManager.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// One ambient probe, one reflection cubemap and its intensities. Our content
// files give the three authoring colours; when a file gives no probe, the
// probe is made from them as the asset loads (the authoring step).
class TrackAmbientLightingSetup : public engine::DataAsset {
    KILN_REFLECT(TrackAmbientLightingSetup)
public:
    // A reference into the asset itself, so a write through it changes the probe for every holder
    // of this setup. GetProbeCoefficients returns a copy instead.
    engine::SphericalHarmonicsL2& ProbeCoefficients() { return _ProbeCoefficients[0]; }
    engine::SphericalHarmonicsL2 GetProbeCoefficients() const { return _ProbeCoefficients[0]; }
    void SetProbeCoefficients(const engine::SphericalHarmonicsL2& probe) { _ProbeCoefficients[0] = probe; }
    // The same single probe in array form. It is also a live reference, not a copy.
    std::array<engine::SphericalHarmonicsL2, 1>& GetProbeCoefficientArray() { return _ProbeCoefficients; }
    // 0.003846x⁵ − 0.0701303x⁴ + 0.651779x³ + 4.43916x² − 0.429857x of EnvironmentMapIntensity.
    void RefreshHDRReflectionIntensity();
    // Returns the stored value and computes nothing. After a change to EnvironmentMapIntensity the
    // old figure stands until RefreshHDRReflectionIntensity runs.
    float GetHDRReflectionIntensity() const { return _HDRReflectionIntensity; }
    // Our authoring step: an ambient of the equator colour with the sky from
    // above and the ground from below.
    void FillProbeFromColors();

    engine::Color SkyColor = engine::Color::Clear();
    engine::Color EquatorColor = engine::Color::Clear();
    engine::Color GroundColor = engine::Color::Clear();
    engine::Ref<engine::Cubemap> EnvironmentMap;
    // The x of the polynomial behind RefreshHDRReflectionIntensity. It is a plain public field, so
    // setting it does not refresh the derived intensity.
    float EnvironmentMapIntensity = 1.0f;
    std::array<engine::SphericalHarmonicsL2, 1> _ProbeCoefficients{};
    // The polynomial's value at the default intensity of 1: 0.003846 - 0.07013 + 0.65178 + 4.43916
    // - 0.42986 is about 4.5948. The two defaults therefore agree before the first refresh, and a
    // change to one of them needs a change to the other.
    float _HDRReflectionIntensity = 4.594794f;

protected:
    void OnEnable() override;
};

// The lighting choices of an environment; the track builder reads three.
class EnvironmentLightingSetup : public engine::Component, public engine::Reflected {
    KILN_REFLECT(EnvironmentLightingSetup)
public:
    enum class WeatherMaterialVariants { None = 0, Overcast = 1 };
    enum class LightingMaterialVariants { None = 0, Night = 1 };
    enum class Brandings { USA = 0, Alpine = 1 };
    // Counts from 1, so a zeroed or missing number matches no mode here, unlike the three enums
    // above, where 0 is a real choice.
    enum class FogModes { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

    // Copies through the implicit copy constructor, so a new field is cloned without further work
    // as long as its type can be copied.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<EnvironmentLightingSetup>(*this); }

    std::string SkyboxMaterial;  // named only
    engine::Ref<engine::Light> SunSource;
    float EnvironmentLightingIntensity = 0.0f;
    float EnvironmentReflectionIntensity = 0.0f;
    bool DrivingLightsAlwaysOn = false;
    bool UseEmissives = false;
    WeatherMaterialVariants WeatherMaterialVariant = WeatherMaterialVariants::None;
    LightingMaterialVariants LightingMaterialVariant = LightingMaterialVariants::None;
    bool Fog = true;
    // Byte colours scaled to the 0 to 1 range: 101, 133 and 172 become about 0.40, 0.52 and 0.67.
    engine::Color FogColor{101.0f / 255.0f, 133.0f / 255.0f, 172.0f / 255.0f, 1.0f};
    FogModes FogMode = FogModes::Linear;
    std::int32_t FogStartDistance = 100;
    std::int32_t FogEndDistance = 3000;
    float ExponentialFogDensity = 0.0007f;
    engine::Ref<TrackAmbientLightingSetup> AmbientLightingSetup;
    engine::Ref<TrackAmbientLightingSetup> TunnelAmbientLightingSetup;
    Brandings Branding = Brandings::USA;
};

// A car's blob shadow, laid flat on the ground under it.
class ContactShadow : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ContactShadow)
public:
    // Read as the dot product of two unit vectors, 0.98 is an angle of about 11.5 degrees. Closer
    // than that, the forward direction has almost no length left along the ground plane (the sine
    // is about 0.2), so it gives a poor heading for the flat shadow.
    static constexpr float ForwardNormalParallelThreshold = 0.98f;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ContactShadow>(*this); }

    // False, leaving the shadow as it is, when the ground normal is within
    // the threshold of the forward direction (or not a number).
    bool TryAlign(engine::Vector3 position, engine::Vector3 normal, engine::Vector3 forward);
    void Show();
    void Hide();

    engine::Ref<engine::Transform> RaycastOrigin;
    engine::Ref<engine::GameObject> Shadow;
    float MaxShadowDistance = 1.0f;
    // Straight down and of unit length by default.
    engine::Vector3 LightDirection{0.0f, -1.0f, 0.0f};
    float GroundOffset = 0.0f;
};

// Gives the renderers under it an ambient light of their own, blended with the scene's.
class AmbientLightOverride : public engine::Component, public engine::Reflected {
    KILN_REFLECT(AmbientLightOverride)
public:
    struct DirectionalLight {
        engine::Vector3 LightDirection;
        engine::Color LightColor;
        float LightIntesity = 0.0f;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<AmbientLightOverride>(*this); }

    float EnvironmentBlendAmount = 0.0f;
    engine::Color AmbientColor;
    std::vector<DirectionalLight> DirectionalLights;

    // A reference to the component's own probe, valid only while the component lives. Copy it to
    // keep a value past that.
    const engine::SphericalHarmonicsL2& OutputProbe() const { return mOutputProbe[0]; }

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    engine::SphericalHarmonicsL2 mOverrideProbe;
    std::array<engine::SphericalHarmonicsL2, 1> mOutputProbe{};
    std::vector<engine::Ref<engine::MeshRenderer>> mMeshRenderers;
    // Sole ownership of the block. This member removes the implicit copy constructor, which is why
    // one is declared below.
    std::unique_ptr<engine::MaterialPropertyBlock> mMaterialPropertyBlock;

public:
    // Has to be asked for, since declaring the copy constructor stops the compiler from supplying
    // a default one.
    AmbientLightOverride() = default;
    // Clone calls this through make_unique. A field added to the class must also be handled in its
    // definition, as nothing is copied automatically here.
    AmbientLightOverride(const AmbientLightOverride& other);
};

// The per-race lighting controller on the track root.
class TrackLighting : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TrackLighting)
public:
    enum class ReflectionModes { Static = 0, Dynamic = 1 };

    struct DynamicReflectionSettings {
        std::int32_t CullMask = 0;
        float FarPlaneDistance = 0.0f;
        float ShadowDistance = 0.0f;
    };

    using PerformRaycastCallback =
        std::function<bool(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result)>;

    // A probe, cubemap and intensity handed to renderers through one property block.
    class AmbientLightingOverride {
    public:
        void InitialiseMaterialPropertyBlock();
        void SetProbeCoefficients(const engine::SphericalHarmonicsL2& probe);
        void SetEnvironmentMap(engine::Cubemap* cubemap);
        void SetEnvironmentMapIntensity(float intensity);
        void ClearMaterialPropertyBlock();
        void ApplyTo(std::span<const engine::Ref<engine::MeshRenderer>> meshRenderers);
        engine::Cubemap* EnvironmentMap() const { return mEnvironmentMap.Get(); }
        // Null on a default-made override, because the unique_ptr starts empty. Test it before
        // use.
        const engine::MaterialPropertyBlock* PropertyBlock() const { return mMaterialPropertyBlock.get(); }

        float EnvironmentMapIntensity = 0.0f;

        AmbientLightingOverride() = default;
        // Written by hand because the unique_ptr cannot be copied. VehicleEntry, and with it the
        // whole car list, can be copied only because this exists.
        AmbientLightingOverride(const AmbientLightingOverride& other);
        AmbientLightingOverride& operator=(const AmbientLightingOverride& other);
        // Declaring the copy operations suppresses the implicit moves, so they are requested here.
        // With them an entry can shift within mVehicles and hand over its property block instead
        // of duplicating it.
        AmbientLightingOverride(AmbientLightingOverride&&) = default;
        AmbientLightingOverride& operator=(AmbientLightingOverride&&) = default;

    private:
        std::array<engine::SphericalHarmonicsL2, 1> mProbeCoefficients{};
        engine::Ref<engine::Cubemap> mEnvironmentMap;
        std::unique_ptr<engine::MaterialPropertyBlock> mMaterialPropertyBlock;
    };

    struct VehicleEntry {
        // The member has the same name as its type and hides it inside the struct, so the type is
        // written with its namespace. The same holds for ContactShadow below.
        engine::Ref<kiln::Vehicle> Vehicle;
        std::vector<engine::Ref<engine::MeshRenderer>> MeshRenderers;
        engine::Ref<kiln::ContactShadow> ContactShadow;
        ReflectionModes ReflectionMode = ReflectionModes::Static;
        engine::Ref<engine::ReflectionProbe> ReflectionProbe;
        TrackLighting::AmbientLightingOverride AmbientLightingOverride;

        // From an empty block each time: the probe, then the cubemap and the
        // intensity when given; applied to the car's renderers.
        void Update(const engine::SphericalHarmonicsL2& probe, engine::Cubemap* environmentMap,
                    std::optional<float> environmentMapIntensity);
    };

    // Room for eight cars before the list first reallocates. It is no limit: a ninth car still
    // fits, but the entries then move in memory.
    TrackLighting() { mVehicles.reserve(8); }
    TrackLighting(const TrackLighting& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackLighting>(*this); }

    void Initialise(TrackAmbientLightingSetup* ambientLightingSetup, TrackAmbientLightingSetup* tunnelAmbientLightingSetup,
                    bool drivingLightsAlwaysOn, std::vector<engine::Ref<engine::MeshRenderer>> tunnelMeshRenderers,
                    engine::Volume* globalVolume, engine::Volume* tunnelVolume);
    TrackAmbientLightingSetup* TunnelAmbientLightingSetup() const { return mTunnelAmbientLightingSetup.Get(); }
    const std::vector<engine::Ref<engine::MeshRenderer>>& TunnelMeshRenderers() const { return _TunnelMeshRenderers; }

    void OnRaceLoaded(PerformRaycastCallback raycastCallback);
    void SetPostEffectsEnabled(bool enabled);
    void AddVehicle(kiln::Vehicle& vehicle, bool useRealTimeLightingRig, ReflectionModes reflectionMode,
                    DynamicReflectionSettings dynamicReflectionSettings);
    void RemoveDynamicObject(const kiln::Vehicle& vehicle);
    void RemoveAllDynamicObjects();
    void FrameUpdate();

    // The live list. Adding or removing a car can move the entries, so do not hold a reference to
    // one across such a call.
    const std::vector<VehicleEntry>& Vehicles() const { return mVehicles; }
    const AmbientLightingOverride& TunnelAmbientLightingOverride() const { return mTunnelAmbientLightingOverride; }

    engine::Ref<VehicleEffects> PostEffectWeightSource;
    engine::Ref<TrackAmbientLightingSetup> mAmbientLightingSetup;
    engine::Ref<TrackAmbientLightingSetup> mTunnelAmbientLightingSetup;
    bool mDrivingLightsAlwaysOn = false;
    std::vector<engine::Ref<engine::MeshRenderer>> _TunnelMeshRenderers;
    engine::Ref<engine::Volume> _GlobalVolume;
    engine::Ref<engine::Volume> _TunnelVolume;
    engine::Ref<LensFlareManager> mLensFlare;

private:
    // Empty until a callback is stored. Calling an empty std::function throws
    // std::bad_function_call, so test it first.
    PerformRaycastCallback mRaycastCallback;
    // One override for the tunnel, apart from those the entries in mVehicles hold for their cars.
    AmbientLightingOverride mTunnelAmbientLightingOverride;
    std::vector<VehicleEntry> mVehicles;
};

}  // namespace kiln
