#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/math/FloatSmoothDampFilter.h"
#include "engine/animation/Animator.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/fields/Reflected.h"
#include "engine/rendering/LODGroup.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "vehicles/VehicleEffects.h"

namespace kiln {

class VehicleController;

// The root of a wheel rims template.
class WheelVisuals : public engine::Component, public engine::Reflected {
    KILN_REFLECT(WheelVisuals)

public:
    enum class DisplayModes { Static = 0, Moving = 1 };

    WheelVisuals() = default;
    WheelVisuals(const WheelVisuals& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<WheelVisuals>(*this); }

    // Follows the wheel without spinning.
    engine::Ref<engine::GameObject> NonRotatingVisuals;
    // Shown at low speed, and at speed.
    std::vector<engine::Ref<engine::GameObject>> Static;
    std::vector<engine::Ref<engine::GameObject>> Moving;
    // Their emission shows the brake heat.
    std::vector<engine::Ref<engine::MeshRenderer>> BrakeDiskGlow;

    void SetDisplayMode(DisplayModes displayMode);
    // Black (0) to white (1).
    void SetBrakeHeat(float brakeHeat);
};

// What the car looks like while it runs: parts shown per use, the emissive
// light meshes, brake heat and boost glow, the wheel visuals on their
// locators, forced levels of detail and the proximity fade-out of ghosts.
class VehicleVisuals : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleVisuals)

public:
    // The same values as VehicleLoader::VehicleTypes.
    enum class DisplayModes { Player = 0, Ghost = 1, Preview = 2, MarketingGhost = 3 };
    enum class FadeoutTypes { None = 0, Activation = 1, Alpha = 2 };
    enum class MeshRoles { DrivingLights = 0, BrakeLights = 1, ExhaustGlow = 2, MagneticLights = 3 };

    struct MeshRef : engine::Reflected {
        KILN_REFLECT(MeshRef)

    public:
        MeshRoles Role = MeshRoles::DrivingLights;
        std::vector<engine::Ref<engine::MeshRenderer>> Renderers;
    };

    // How a material is set up for (or back from) fading. The material
    // helpers of the track code install the real one; without it the walk
    // only counts as done.
    struct BlendSetup {
        bool transparent = false;  // false: restore from the material's own properties
    };
    using MaterialBlendModeSetup = std::function<void(engine::Material& material, const BlendSetup& setup)>;
    // The level of detail the main camera sees, at least the quality
    // settings' maximum level. Without one installed: the forced level, else 0.
    using VisibleLODLookup = std::function<int(const engine::LODGroup& group)>;
    static void SetMaterialBlendModeSetup(MaterialBlendModeSetup setup);
    static void SetVisibleLODLookup(VisibleLODLookup lookup);

    VehicleVisuals() = default;
    VehicleVisuals(const VehicleVisuals& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleVisuals>(*this); }

    // The car's effects; may be none.
    engine::Ref<VehicleEffects> Effects;
    std::vector<engine::Ref<engine::GameObject>> _wheelLocators;
    std::vector<MeshRef> Meshes;
    std::vector<engine::Ref<engine::Animator>> AccelerometerAnimators;
    // Shown for every display mode but Ghost.
    std::vector<engine::Ref<engine::GameObject>> PlayerOnlyObjects;
    // Shown for every display mode but Preview.
    std::vector<engine::Ref<engine::GameObject>> DriverObjects;
    float BrakeHeatSpeedAKph = 75.0f;
    float BrakeHeatTimeA = 2.0f;
    float BrakeHeatSpeedBKph = 200.0f;
    float BrakeHeatTimeB = 0.25f;
    float BrakeHeatCoolTime = 1.0f;
    float BoostGlowRiseTime = 0.1f;
    float BoostGlowCoolTime = 0.1f;
    float WheelsStaticSpeedKph = 65.0f;
    engine::AnimationCurve FadeoutAlphaForDistanceLookup;
    float FadeoutActivationDistance = 3.0f;

    DisplayModes DisplayMode() const { return mDisplayMode; }
    bool DrivingLightsOn = false;
    FadeoutTypes FadeoutType() const { return mFadeoutType; }
    engine::Transform* FadeoutTransform() const { return mFadeoutTransform.Get(); }
    float Alpha() const { return mAlpha; }
    float BrakeHeat() const { return m_BrakeHeat.Value; }
    float BoostHeat() const { return m_BoostHeat.Value; }
    VehicleController* Controller() const { return mVehicleController.Get(); }

    virtual void OnVehicleLoaded(VehicleController& controller);
    // The mesh update, then the proximity fade-out.
    virtual void FrameUpdate();
    void SetDisplayMode(DisplayModes displayMode);
    virtual void SetWheelVisuals(int index, WheelVisuals* wheelVisuals);
    WheelVisuals* GetWheelVisuals(int index) const;
    std::vector<WheelVisuals*> GetWheelVisuals() const;
    void EnableProximityFadeout(engine::Transform* fadeoutTransform, FadeoutTypes fadeoutType);
    void DisableProximityFadeout();
    void UpdateFadeout();
    void SetAlpha(float alpha);
    void ForceLOD(int lodLevel);
    void UpdateMeshes();

protected:
    void Awake() override;

private:
    void MakeTransparent(bool transparent);

    DisplayModes mDisplayMode = DisplayModes::Player;
    FadeoutTypes mFadeoutType = FadeoutTypes::None;
    engine::Ref<engine::Transform> mFadeoutTransform;
    float mAlpha = 1.0f;
    engine::Ref<VehicleController> mVehicleController;
    std::vector<engine::Ref<WheelVisuals>> mWheelVisuals;
    FloatSmoothDampFilter m_BrakeHeat{0.0f};
    FloatSmoothDampFilter m_BoostHeat{0.0f};
    bool m_WasBoosting = false;
    std::vector<engine::Ref<engine::LODGroup>> mLODGroups;
};

}  // namespace kiln
