/*
 * Declares a car's effects component, the collection that supplies its collision and grind
 * objects, and the small records they use. The public fields of VehicleEffects are tuning, while
 * its m-prefixed members are state built and changed at run time. The virtual methods are the
 * points where loading, the fixed step, the frame and the contacts reach the component. Scene
 * objects are held through Ref and tested for null before use, so an unset one turns its effect
 * off.
 */
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/curves/AnimationCurve.h"
#include "engine/fields/FieldTable.h"
#include "engine/fields/Reflected.h"
#include "engine/rendering/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "physics/CollisionInfo.h"
#include "physics/CollisionShape.h"
#include "vehicles/ChassisRollSimulator.h"
#include "vehicles/PerformanceTier.h"
#include "vehicles/Skidmarks.h"

namespace kiln {

class Skidmarks;
class VehicleController;
class VehicleVisuals;

using EffectUpdateTiers = PerformanceTier::EffectUpdateTiers;

// The seven collision and grind effect templates of a car (the field names
// keep their authored spelling).
class VehicleCollisionEffectCollection : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleCollisionEffectCollection)

public:
    VehicleCollisionEffectCollection() = default;
    VehicleCollisionEffectCollection(const VehicleCollisionEffectCollection& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<VehicleCollisionEffectCollection>(*this);
    }

    // An unset field is allowed: SetCollisionEffects still makes an entry for it, which the region
    // getters report as null.
    engine::Ref<engine::GameObject> collisonBottomOut;
    engine::Ref<engine::GameObject> collisonFrontLeft;
    engine::Ref<engine::GameObject> collisonFrontRight;
    engine::Ref<engine::GameObject> collisonLeft;
    engine::Ref<engine::GameObject> collisonRight;
    engine::Ref<engine::GameObject> grindLeft;
    engine::Ref<engine::GameObject> grindRight;

    engine::GameObject* CollisionBottomOut() const { return collisonBottomOut.Get(); }
    engine::GameObject* CollisionFrontLeft() const { return collisonFrontLeft.Get(); }
    engine::GameObject* CollisionFrontRight() const { return collisonFrontRight.Get(); }
    engine::GameObject* CollisionLeft() const { return collisonLeft.Get(); }
    engine::GameObject* CollisionRight() const { return collisonRight.Get(); }
    engine::GameObject* GrindLeft() const { return grindLeft.Get(); }
    engine::GameObject* GrindRight() const { return grindRight.Get(); }
};

// The car's particle and mesh effects driven by the driving state: tyre and
// wash smoke while drifting, skid marks in the race's shared mesh, collision
// and grind sparks, nitro flames, brake lights, the tunnel lighting weight,
// and the body roll fed by contacts.
class VehicleEffects : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleEffects)

public:
    // Drifting gives full intensity or none; DriftAngle reads the intensity from
    // DriftAngleToSkidMarkAlpha.
    enum class SkidMarkModes { Drifting = 0, DriftAngle = 1 };
    enum class TunnelLightingVolumeTypes { BlendVolume = 0, Volume = 1 };
    // The values from 0 to 4 are indexes into mCollisionEffects, so their order is tied to
    // SetCollisionEffects.
    enum class CollisionRegions { Unknown = -1, BottomOut = 0, FrontLeft = 1, FrontRight = 2, Left = 3, Right = 4, Count = 5 };
    enum class GrindRegions { Unknown = -1, Left = 0, Right = 1, Count = 2 };

    struct SmokeEffect {
        // Particles per second over speed in km/h.
        engine::AnimationCurve EmissionRateForSpeedCurve;
        engine::Ref<engine::ParticleSystem> SmokeParticleSystem;
        std::vector<engine::Ref<engine::ParticleSystem>> ParticleSystems;  // found at load
    };

    // Smoke and current skid marks of one axle, matched by index with the controller's axles.
    struct AxleEntry {
        SmokeEffect LeftSmokeEffect;
        SmokeEffect RightSmokeEffect;
        // Id of the last mark laid by this wheel, or -1 when the next one starts a new strip.
        int LeftSkidmarkId = -1;
        int RightSkidmarkId = -1;
    };

    // One timed particle effect: Play loads the timeout, and Update counts it down and then calls
    // Stop.
    class CollisionEffect {
    public:
        CollisionEffect() = default;
        CollisionEffect(engine::GameObject* effect, float timeoutDuration);

        void Play(float force);
        void Update(float dt);
        void Stop();
        bool IsActive() const { return Timeout >= 0.0f; }
        engine::GameObject* Effect() const { return mEffect.Get(); }

        // Seconds left, with -1 for stopped. The initial 0 counts as active until the first Update
        // or Stop.
        float Timeout = 0.0f;

    private:
        engine::Ref<engine::GameObject> mEffect;
        std::vector<engine::Ref<engine::ParticleSystem>> mParticleSystems;
        float mTimeoutDuration = 0.0f;
    };

    VehicleEffects() = default;
    // Copies the tuning and leaves the m-prefixed state at its defaults, so a clone needs its own
    // Awake and OnVehicleLoaded. A new tuning field must be added to this constructor by hand.
    VehicleEffects(const VehicleEffects& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleEffects>(*this); }

    // Tuning.
    std::vector<engine::Ref<engine::GameObject>> NitroEffectsLocators;
    engine::Ref<VehicleCollisionEffectCollection> CollisionEffectCollection;
    std::vector<AxleEntry> Axles;
    std::vector<engine::Ref<engine::GameObject>> BrakeLightEffects;
    SmokeEffect WashSmokeEffect;
    SkidMarkModes SkidMarkMode = SkidMarkModes::Drifting;
    // Looked up with the absolute drift angle, so drifts to the left and right mark alike.
    engine::AnimationCurve DriftAngleToSkidMarkAlpha;
    engine::Ref<engine::GameObject> TunnelLightRig;
    // Seconds a collision effect runs after a hit.
    float CollisionDestroyTimeout = 5.0f;
    float GrindMinSpeedKph = 10.0f;
    // Seconds a grind effect goes on after the last grinding contact.
    float GrindTimeout = 0.75f;
    // Particle push over speed in km/h.
    engine::AnimationCurve ForceForSpeedCurve;
    // The kiln:: qualifier is needed because the member has the same name as its type.
    kiln::ChassisRollSimulator ChassisRollSimulator;
    float MinTimeInAirBumpStopChassisRoll = 0.25f;
    // A time in seconds: how long bump-stop contacts may still rock the body after a jump.
    float BumpStopChassisRollMaxCollisionLength = 0.1f;
    // Half the mark's width.
    float SkidmarkWidth = 0.2f;

    float TunnelLightingWeight() const { return mTunnelLightingWeight; }
    // Once a controller is set, the next fixed step or blend volume works the weight out again and
    // replaces this value.
    void SetTunnelLightingWeight(float weight) { mTunnelLightingWeight = weight; }
    bool TunnelLightsEnabled() const;
    void SetTunnelLightsEnabled(bool enabled);
    bool BumpStopChassisRollEnabled() const { return mBumpStopChassisRollEnabled; }
    EffectUpdateTiers SmokeUpdateTier() const { return mSmokeUpdateTier; }
    EffectUpdateTiers SkidUpdateTier() const { return mSkidUpdateTier; }
    void SetUpdateTiers(EffectUpdateTiers smoke, EffectUpdateTiers skid);
    const CollisionEffect* GetCollisionEffect(CollisionRegions region) const;
    const CollisionEffect* GetGrindEffect(GrindRegions region) const;
    // Where a contact hit the car (contact 0, in this object's local space).
    CollisionRegions CollisionRegion(const CollisionInfo& collisionInfo) const;

    virtual void OnVehicleLoaded(VehicleController& controller, VehicleVisuals& visuals);
    virtual void OnRaceLoaded(Skidmarks* skidmarks);
    virtual void ApplyPerformanceTier(const PerformanceTier& tier);
    virtual void OnPause(bool paused);
    virtual void Reset();
    virtual void PreTransformUpdateFixedUpdate();
    // The chassis roll step.
    virtual void PostTransformUpdateFixedUpdate() { ChassisRollSimulator.PostTransformUpdateFixedUpdate(); }
    virtual void FrameUpdate();
    virtual void OnCollisionStart(const CollisionInfo& collisionInfo);
    virtual void OnColliding(const CollisionInfo& collisionInfo);
    // Has to come before the PreTransformUpdateFixedUpdate that is to use the volume, as that step
    // clears the record.
    virtual void OnTriggering(CollisionShape& trigger);

    // The timeouts are taken from the tuning at the time of the call; changing those fields later
    // does not reach entries already made.
    void SetCollisionEffects(VehicleCollisionEffectCollection* collection);
    void SetNitroEffect(int index, engine::GameObject* object);
    engine::GameObject* GetNitroEffect(int index) const;
    void SetNitroEffectsVisible(bool visible);
    void SetBrakeLightEffectsVisible(bool visible);

protected:
    void Awake() override;

private:
    void ApplyChassisRoll(const CollisionInfo& collisionInfo);
    void UpdateSkids();
    void UpdateSmoke(float dt);
    void UpdateSmokeEffect(SmokeEffect& effect, bool enabled, float speed, float dt);
    float ForceFor(float speedKph, bool negate) const;

    engine::Ref<Skidmarks> mSkidmarks;
    engine::Ref<VehicleController> mVehicleController;
    engine::Ref<VehicleVisuals> mVehicleVisuals;
    float mTunnelLightingWeight = 0.0f;
    // Its parity picks the fixed steps on which the half-rate tiers run.
    int mStepCount = 0;
    bool mBumpStopChassisRollEnabled = false;
    float mBumpStopChassisRollTimer = 0.0f;
    // Empty when no tunnel volume has been reported since the last fixed step.
    std::optional<TunnelLightingVolumeTypes> mTunnelVolumeThisStep;
    EffectUpdateTiers mSmokeUpdateTier = EffectUpdateTiers::UpdateNormal;
    EffectUpdateTiers mSkidUpdateTier = EffectUpdateTiers::UpdateNormal;
    std::vector<CollisionEffect> mCollisionEffects;
    std::vector<CollisionEffect> mGrindEffects;
    std::vector<engine::Ref<engine::GameObject>> mNitroEffects;
    // The collection now parented to the car, kept so that a swap can detach it.
    engine::Ref<VehicleCollisionEffectCollection> mCollection;
};

KILN_DECLARE_VALUE_RECORD(ChassisRollSimulator)
KILN_DECLARE_VALUE_RECORD(VehicleEffects::SmokeEffect)
KILN_DECLARE_VALUE_RECORD(VehicleEffects::AxleEntry)

}  // namespace kiln
