/*
 * Turns a car's driving state and contacts into smoke, skid marks, sparks, nitro flames, lights, a
 * tunnel light weight and body roll. OnVehicleLoaded must supply the controller before smoke,
 * skids, brake lights or nitro follow the driving, and OnRaceLoaded supplies the skid mesh.
 * Trigger callbacks record the tunnel volume that the next PreTransformUpdateFixedUpdate consumes.
 * Contact callbacks feed the roll simulator and start timed effects, whose countdown runs in
 * FrameUpdate. Smoke and skids belong either to the fixed step or to the frame step, as their tier
 * decides.
 */
#include "vehicles/VehicleEffects.h"

#include <cmath>

#include "core/log/Logger.h"
#include "core/math/SpeedUnit.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "physics/BoxShape.h"
#include "physics/CollisionManifold.h"
#include "vehicles/Skidmarks.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {

KILN_ENUM(VehicleEffects::SkidMarkModes, Drifting, DriftAngle)

KILN_VALUE_FIELD_TABLE(ChassisRollSimulator, nullptr, KILN_FIELD(ChassisTransform), KILN_FIELD(InertiaTensor),
                       KILN_FIELD(MaxRotation), KILN_FIELD(ImpulseScaleCurve), KILN_FIELD(SpringStiffness),
                       KILN_FIELD(SpringDamping))

KILN_VALUE_FIELD_TABLE(VehicleEffects::SmokeEffect, nullptr, KILN_FIELD(EmissionRateForSpeedCurve),
                       KILN_FIELD(SmokeParticleSystem))

KILN_VALUE_FIELD_TABLE(VehicleEffects::AxleEntry, nullptr, KILN_FIELD(LeftSmokeEffect), KILN_FIELD(RightSmokeEffect))

KILN_FIELD_TABLE(VehicleCollisionEffectCollection, engine::Reflected, KILN_FIELD(collisonBottomOut),
                 KILN_FIELD(collisonFrontLeft), KILN_FIELD(collisonFrontRight), KILN_FIELD(collisonLeft),
                 KILN_FIELD(collisonRight), KILN_FIELD(grindLeft), KILN_FIELD(grindRight))

KILN_FIELD_TABLE(VehicleEffects, engine::Reflected, KILN_FIELD(NitroEffectsLocators),
                 KILN_FIELD(CollisionEffectCollection), KILN_FIELD(Axles), KILN_FIELD(BrakeLightEffects),
                 KILN_FIELD(WashSmokeEffect), KILN_FIELD(SkidMarkMode), KILN_FIELD(DriftAngleToSkidMarkAlpha),
                 KILN_FIELD(TunnelLightRig), KILN_FIELD(CollisionDestroyTimeout), KILN_FIELD(GrindMinSpeedKph),
                 KILN_FIELD(GrindTimeout), KILN_FIELD(ForceForSpeedCurve), KILN_FIELD(ChassisRollSimulator),
                 KILN_FIELD(MinTimeInAirBumpStopChassisRoll), KILN_FIELD(BumpStopChassisRollMaxCollisionLength),
                 KILN_FIELD(SkidmarkWidth))

namespace {

// World height below which the car counts as being in a tunnel when no tunnel volume was reported
// for the step.
constexpr float kTunnelDepth = -16.1f;

// Refills the list from the root's hierarchy. Clearing first keeps a second load from listing a
// system twice, and a null root leaves the list empty, which UpdateSmokeEffect takes as nothing to
// do.
void CollectParticleSystems(VehicleEffects::SmokeEffect& effect) {
    effect.ParticleSystems.clear();
    engine::ParticleSystem* root = effect.SmokeParticleSystem.Get();
    if (root == nullptr) return;
    for (engine::ParticleSystem* system : root->gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) {
        effect.ParticleSystems.emplace_back(system);
    }
}

}  // namespace

// ---- CollisionEffect ----

VehicleEffects::CollisionEffect::CollisionEffect(engine::GameObject* effect, float timeoutDuration)
    : mEffect(effect), mTimeoutDuration(timeoutDuration) {
    // A null template still makes an entry, with no particle systems; the region getters then
    // report it as absent.
    if (effect == nullptr) return;
    effect->SetActive(true);
    for (engine::ParticleSystem* system : effect->GetComponentsInChildren<engine::ParticleSystem>(true)) {
        mParticleSystems.emplace_back(system);
    }
}

// Starts the effect or prolongs it. Systems already running just get the new force, so repeated
// calls during a grind do not restart their particles.
void VehicleEffects::CollisionEffect::Play(float force) {
    for (const auto& systemRef : mParticleSystems) {
        engine::ParticleSystem* system = systemRef.Get();
        if (system == nullptr) continue;
        system->forceOverLifetimeX = force;
        if (!system->isPlaying()) system->Play();
    }
    // Set afresh, not added up: a second call 0.5 s into a 0.75 s timeout leaves 0.75 s again, not
    // 1.0 s.
    Timeout = mTimeoutDuration;
}

// Negative means stopped, so idle effects leave at once. With 0.75 s and frames of 0.016 s, 46
// frames leave 0.014 s and the 47th stops the effect.
void VehicleEffects::CollisionEffect::Update(float dt) {
    if (Timeout < 0.0f) return;
    Timeout -= dt;
    if (Timeout <= 0.0f) Stop();
}

void VehicleEffects::CollisionEffect::Stop() {
    for (const auto& systemRef : mParticleSystems) {
        if (engine::ParticleSystem* system = systemRef.Get()) system->Stop();
    }
    // Reset also stops effects with time left; without the -1, IsActive would stay true and
    // OnCollisionStart would ignore new hits until the time ran out.
    Timeout = -1.0f;
}

// ---- VehicleEffects ----

VehicleEffects::VehicleEffects(const VehicleEffects& other)
    : engine::Component(other),
      engine::Reflected(other),
      NitroEffectsLocators(other.NitroEffectsLocators),
      CollisionEffectCollection(other.CollisionEffectCollection),
      Axles(other.Axles),
      BrakeLightEffects(other.BrakeLightEffects),
      WashSmokeEffect(other.WashSmokeEffect),
      SkidMarkMode(other.SkidMarkMode),
      DriftAngleToSkidMarkAlpha(other.DriftAngleToSkidMarkAlpha),
      TunnelLightRig(other.TunnelLightRig),
      CollisionDestroyTimeout(other.CollisionDestroyTimeout),
      GrindMinSpeedKph(other.GrindMinSpeedKph),
      GrindTimeout(other.GrindTimeout),
      ForceForSpeedCurve(other.ForceForSpeedCurve),
      ChassisRollSimulator(other.ChassisRollSimulator),
      MinTimeInAirBumpStopChassisRoll(other.MinTimeInAirBumpStopChassisRoll),
      BumpStopChassisRollMaxCollisionLength(other.BumpStopChassisRollMaxCollisionLength),
      SkidmarkWidth(other.SkidmarkWidth) {}

void VehicleEffects::Awake() {
    // One empty nitro slot per locator, so that both lists share their indexes.
    mNitroEffects.assign(NitroEffectsLocators.size(), nullptr);
    if (CollisionEffectCollection) SetCollisionEffects(CollisionEffectCollection.Get());
}

bool VehicleEffects::TunnelLightsEnabled() const {
    const engine::GameObject* rig = TunnelLightRig.Get();
    return rig != nullptr && rig->activeSelf();
}

void VehicleEffects::SetTunnelLightsEnabled(bool enabled) {
    if (engine::GameObject* rig = TunnelLightRig.Get()) rig->SetActive(enabled);
}

void VehicleEffects::SetUpdateTiers(EffectUpdateTiers smoke, EffectUpdateTiers skid) {
    mSmokeUpdateTier = smoke;
    mSkidUpdateTier = skid;
}

// The region's number is the index, so this relies on the order in which SetCollisionEffects fills
// the list. Unknown (-1), an unfilled list and an entry without a template give null.
const VehicleEffects::CollisionEffect* VehicleEffects::GetCollisionEffect(CollisionRegions region) const {
    const int index = static_cast<int>(region);
    if (index < 0 || index >= static_cast<int>(mCollisionEffects.size())) return nullptr;
    const CollisionEffect& effect = mCollisionEffects[static_cast<std::size_t>(index)];
    return effect.Effect() != nullptr ? &effect : nullptr;
}

const VehicleEffects::CollisionEffect* VehicleEffects::GetGrindEffect(GrindRegions region) const {
    const int index = static_cast<int>(region);
    if (index < 0 || index >= static_cast<int>(mGrindEffects.size())) return nullptr;
    const CollisionEffect& effect = mGrindEffects[static_cast<std::size_t>(index)];
    return effect.Effect() != nullptr ? &effect : nullptr;
}

// Needed before smoke can show: UpdateSmoke wants the controller and UpdateSmokeEffect the lists
// collected here. Calling it again replaces both references and rebuilds the lists.
void VehicleEffects::OnVehicleLoaded(VehicleController& controller, VehicleVisuals& visuals) {
    mVehicleController = &controller;
    mVehicleVisuals = &visuals;
    for (AxleEntry& axle : Axles) {
        CollectParticleSystems(axle.LeftSmokeEffect);
        CollectParticleSystems(axle.RightSmokeEffect);
    }
    CollectParticleSystems(WashSmokeEffect);
}

void VehicleEffects::OnRaceLoaded(Skidmarks* skidmarks) { mSkidmarks = skidmarks; }

void VehicleEffects::ApplyPerformanceTier(const PerformanceTier& tier) {
    SetUpdateTiers(tier.SmokeUpdateTier, tier.SkidUpdateTier);
}

// Freezes and resumes the collision and grind particles. On resume, Play goes to paused systems
// alone, so one that had stopped before the pause is not started. The countdown in Update is
// separate and is not held here.
void VehicleEffects::OnPause(bool paused) {
    for (auto* effects : {&mCollisionEffects, &mGrindEffects}) {
        for (const CollisionEffect& effect : *effects) {
            engine::GameObject* object = effect.Effect();
            if (object == nullptr) continue;
            for (engine::ParticleSystem* system : object->GetComponentsInChildren<engine::ParticleSystem>(true)) {
                if (paused && system->isPlaying() && !system->isPaused()) {
                    system->Pause();
                } else if (!paused && system->isPaused()) {
                    system->Play();
                }
            }
        }
    }
}

// Brings the effects back to rest. The vehicle and race references, update tiers and collected
// lists are kept, so no reload is needed afterwards.
void VehicleEffects::Reset() {
    ChassisRollSimulator.Reset();
    mBumpStopChassisRollEnabled = false;
    mBumpStopChassisRollTimer = 0.0f;
    const auto stopSmoke = [](SmokeEffect& effect) {
        for (const auto& system : effect.ParticleSystems) {
            if (system) system->Stop();
        }
    };
    stopSmoke(WashSmokeEffect);
    for (AxleEntry& axle : Axles) {
        stopSmoke(axle.LeftSmokeEffect);
        stopSmoke(axle.RightSmokeEffect);
    }
    for (CollisionEffect& effect : mCollisionEffects) effect.Stop();
    for (CollisionEffect& effect : mGrindEffects) effect.Stop();
    SetNitroEffectsVisible(false);
    SetBrakeLightEffectsVisible(false);
}

void VehicleEffects::PreTransformUpdateFixedUpdate() {
    // Counted before the early return, so even and odd steps keep alternating while there is no
    // controller.
    ++mStepCount;
    VehicleController* controller = mVehicleController.Get();
    if (controller == nullptr) return;
    const float dt = engine::Time::fixedDeltaTime();

    // A landing after long enough in the air lets bump-stop contacts rock the body for a moment.
    if (mBumpStopChassisRollEnabled) {
        mBumpStopChassisRollTimer -= dt;
        if (mBumpStopChassisRollTimer < 0.0f) mBumpStopChassisRollEnabled = false;
    }
    // The timer is lowered above before it is refilled here, so it stays at full length while the
    // car is up and runs down after landing. With the defaults, 0.25 s in the air opens a window
    // of about 0.1 s.
    if (controller->TimeInAir() >= MinTimeInAirBumpStopChassisRoll) {
        mBumpStopChassisRollEnabled = true;
        mBumpStopChassisRollTimer = BumpStopChassisRollMaxCollisionLength;
    }

    // Without a volume the car's height decides, and a plain volume gives full weight. For a blend
    // volume neither branch acts, because OnTriggering has already stored its partial weight.
    if (!mTunnelVolumeThisStep.has_value()) {
        mTunnelLightingWeight = transform()->position().y < kTunnelDepth ? 1.0f : 0.0f;
    } else if (*mTunnelVolumeThisStep == TunnelLightingVolumeTypes::Volume) {
        mTunnelLightingWeight = 1.0f;
    }
    // Volumes must be reported afresh for the next step; a kept value would hold the tunnel
    // lighting on after the car had left.
    mTunnelVolumeThisStep.reset();

    const bool evenStep = mStepCount % 2 == 0;
    if (mSkidUpdateTier == EffectUpdateTiers::UpdatePhysicsFull ||
        (mSkidUpdateTier == EffectUpdateTiers::UpdatePhysicsHalf && evenStep)) {
        UpdateSkids();
    }
    if (mSmokeUpdateTier == EffectUpdateTiers::UpdatePhysicsFull) {
        UpdateSmoke(dt);
    } else if (mSmokeUpdateTier == EffectUpdateTiers::UpdatePhysicsHalf && evenStep) {
        // Half rate passes twice the step to keep smoke at normal speed: with steps of 0.02 s it
        // advances 0.04 s on an even step.
        UpdateSmoke(2.0f * dt);
    }
}

void VehicleEffects::FrameUpdate() {
    const float dt = engine::Time::deltaTime();
    // The Disabled tier runs here too, so that UpdateSkids can drop its mark ids and UpdateSmoke
    // can set emission to zero. Skipping it would leave smoke emitting at its last rate.
    if (mSkidUpdateTier == EffectUpdateTiers::Disabled || mSkidUpdateTier == EffectUpdateTiers::UpdateNormal) {
        UpdateSkids();
    }
    if (mSmokeUpdateTier == EffectUpdateTiers::Disabled || mSmokeUpdateTier == EffectUpdateTiers::UpdateNormal) {
        UpdateSmoke(dt);
    }
    if (VehicleController* controller = mVehicleController.Get()) {
        SetBrakeLightEffectsVisible(controller->BrakePosition > 0.0f);
        const VehicleVisuals* visuals = mVehicleVisuals.Get();
        // Flames follow the heat the visuals report, and fall back to the boost flag for a car
        // without visuals.
        SetNitroEffectsVisible(visuals != nullptr ? visuals->BoostHeat() > 0.5f : controller->Boosting());
    }
    for (CollisionEffect& effect : mCollisionEffects) effect.Update(dt);
    for (CollisionEffect& effect : mGrindEffects) effect.Update(dt);
}

// Lays marks under grounded wheels while the intensity is above zero. The returned id is stored
// and handed back at the next call, which lets a mark go on as one strip; -1 cuts it.
void VehicleEffects::UpdateSkids() {
    VehicleController* controller = mVehicleController.Get();
    Skidmarks* skidmarks = mSkidmarks.Get();
    float intensity = 0.0f;
    // Intensity stays zero without a skid mesh, so the loop below then clears the ids and does not
    // reach the skidmarks pointer.
    if (skidmarks != nullptr && controller != nullptr && mSkidUpdateTier != EffectUpdateTiers::Disabled) {
        intensity = SkidMarkMode == SkidMarkModes::DriftAngle
                        ? DriftAngleToSkidMarkAlpha.Evaluate(std::fabs(controller->DriftAngle()))
                        : (controller->Drifting() ? 1.0f : 0.0f);
    }
    if (controller == nullptr) return;
    // Effect axles and controller axles are paired by index; a surplus on either side is left
    // alone.
    const std::size_t count = std::min(Axles.size(), controller->_axles.size());
    for (std::size_t index = 0; index < count; ++index) {
        AxleEntry& entry = Axles[index];
        if (intensity <= 0.0f) {
            entry.LeftSkidmarkId = -1;
            entry.RightSkidmarkId = -1;
            continue;
        }
        const Axle& axle = controller->_axles[index];
        const auto mark = [&](const WheelController* wheel, int& id) {
            // A wheel off the ground ends its strip, so landing starts a new one instead of
            // joining marks across the jump.
            if (wheel == nullptr || !wheel->isGrounded() || wheel->Visual() == nullptr) {
                id = -1;
                return;
            }
            const ICollisionShape* shape = wheel->wheelHit.result.Shape;
            const int material = shape != nullptr ? static_cast<int>(shape->SurfaceType()) : 0;
            // Moves from the wheel's centre down its own up axis by one tyre radius: on an upright
            // wheel, a centre at height 0.35 with radius 0.35 puts the mark at 0.
            const engine::Vector3 position = wheel->Visual()->transform()->position() - wheel->up() * wheel->tireRadius();
            id = skidmarks->AddSkidMark(position, wheel->HitNormal(), engine::Color::Black(), intensity, material,
                                        SkidmarkWidth, false, id);
        };
        mark(axle.LeftWheel.Get(), entry.LeftSkidmarkId);
        mark(axle.RightWheel.Get(), entry.RightSkidmarkId);
    }
}

// Visits the wheels even when smoke is off, since that is how their emission drops to zero. Wheel
// smoke needs a drift and a grounded wheel; the wash effect needs the drift alone.
void VehicleEffects::UpdateSmoke(float dt) {
    VehicleController* controller = mVehicleController.Get();
    if (controller == nullptr) return;
    const bool enabled = controller->Drifting() && mSmokeUpdateTier != EffectUpdateTiers::Disabled;
    const float speed = controller->Speed();
    const std::size_t count = std::min(Axles.size(), controller->_axles.size());
    for (std::size_t index = 0; index < count; ++index) {
        const Axle& axle = controller->_axles[index];
        UpdateSmokeEffect(Axles[index].LeftSmokeEffect, enabled && axle.LeftWheel && axle.LeftWheel->isGrounded(),
                          speed, dt);
        UpdateSmokeEffect(Axles[index].RightSmokeEffect, enabled && axle.RightWheel && axle.RightWheel->isGrounded(),
                          speed, dt);
    }
    UpdateSmokeEffect(WashSmokeEffect, enabled, speed, dt);
}

void VehicleEffects::UpdateSmokeEffect(SmokeEffect& effect, bool enabled, float speed, float dt) {
    if (effect.ParticleSystems.empty()) return;
    // The curve is read in km/h, so 20 m/s is looked up at 72.
    const float rate = enabled ? effect.EmissionRateForSpeedCurve.Evaluate(SpeedUnit::MPStoKPH(speed)) : 0.0f;
    for (const auto& system : effect.ParticleSystems) {
        if (system) system->emissionRateMultiplier = rate;
    }
    engine::ParticleSystem* root = effect.SmokeParticleSystem.Get();
    if (root == nullptr) return;
    if (root->isPaused() || !root->isPlaying()) root->Play();
    // Stepped by hand with the caller's dt, also at zero rate, so that particles already emitted
    // go on ageing after the drift ends.
    root->Simulate(dt, true);
}

// Gives the push a sign. The two negations can cancel: a curve value of 3 becomes -3 for a hit on
// the right, and 3 again if the car is rolling backwards.
float VehicleEffects::ForceFor(float speedKph, bool negate) const {
    float force = ForceForSpeedCurve.Evaluate(speedKph);
    if (negate) force = -force;
    const VehicleController* controller = mVehicleController.Get();
    // Moving backwards relative to the car's nose flips the push once more.
    if (controller != nullptr && engine::Vector3::Dot(controller->Velocity(), transform()->forward()) < 0.0f) {
        force = -force;
    }
    return force;
}

// Feeds contacts into the roll simulator as pushes along their normals. Contacts and solver
// entries are paired by index, up to the shorter list. Bump-stop contacts count within the window
// after a jump, other contacts at any time.
void VehicleEffects::ApplyChassisRoll(const CollisionInfo& collisionInfo) {
    if (collisionInfo.SolverInfo == nullptr || collisionInfo.CollisionManifold == nullptr) return;
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::BumpStop && !mBumpStopChassisRollEnabled) return;
    const CollisionManifold& manifold = *collisionInfo.CollisionManifold;
    const int count = std::min(manifold.ContactCount(), static_cast<int>(collisionInfo.SolverInfo->size()));
    for (int index = 0; index < count; ++index) {
        const Contact& contact = manifold.GetContact(index);
        const float impulse = (*collisionInfo.SolverInfo)[static_cast<std::size_t>(index)].TotalVelocityCorrectionImpulse;
        ChassisRollSimulator.ApplyImpulse(contact.Normal * impulse, contact.Point);
    }
}

// Sorts a contact by its place in car space. A point at (-0.6, 0.5, 1.2) with a level normal is
// FrontLeft. There is no rear region: a hit on the tail counts as Left or Right, and an x of
// exactly 0 as left.
VehicleEffects::CollisionRegions VehicleEffects::CollisionRegion(const CollisionInfo& collisionInfo) const {
    if (collisionInfo.CollisionManifold == nullptr || collisionInfo.CollisionManifold->ContactCount() == 0) {
        return CollisionRegions::Unknown;
    }
    const Contact& contact = collisionInfo.CollisionManifold->GetContact(0);
    const engine::Vector3 point = transform()->InverseTransformPoint(contact.Point);
    const float normalY = transform()->InverseTransformDirection(contact.Normal).y;
    // Tested first, or a low hit under the nose would pass for a front hit. Both conditions count:
    // a low kerb struck from the side has a level normal and falls through.
    if (point.y < 0.4f && normalY > 0.8f) return CollisionRegions::BottomOut;
    if (point.z > 0.1f) return point.x > 0.0f ? CollisionRegions::FrontRight : CollisionRegions::FrontLeft;
    return point.x > 0.0f ? CollisionRegions::Right : CollisionRegions::Left;
}

void VehicleEffects::OnCollisionStart(const CollisionInfo& collisionInfo) {
    ApplyChassisRoll(collisionInfo);
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::BumpStop) return;
    const CollisionRegions region = CollisionRegion(collisionInfo);
    if (region == CollisionRegions::Unknown) return;
    CollisionEffect* effect = const_cast<CollisionEffect*>(GetCollisionEffect(region));
    // A spark still running is left to finish, so quick repeated hits on one region do not prolong
    // it. Grind effects in OnColliding are renewed instead.
    if (effect == nullptr || effect->IsActive()) return;
    const VehicleController* controller = mVehicleController.Get();
    const float speedKph = controller != nullptr ? SpeedUnit::MPStoKPH(controller->Velocity().Magnitude()) : 0.0f;
    effect->Play(ForceFor(speedKph, region == CollisionRegions::FrontRight || region == CollisionRegions::Right));
}

// A qualifying call renews the grind effect, so it goes on until GrindTimeout after the last one.
// BottomOut and Unknown have no grind effect and leave through the default case.
void VehicleEffects::OnColliding(const CollisionInfo& collisionInfo) {
    ApplyChassisRoll(collisionInfo);
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::BumpStop) return;
    GrindRegions grind = GrindRegions::Unknown;
    switch (CollisionRegion(collisionInfo)) {
        case CollisionRegions::FrontLeft:
        case CollisionRegions::Left: grind = GrindRegions::Left; break;
        case CollisionRegions::FrontRight:
        case CollisionRegions::Right: grind = GrindRegions::Right; break;
        default: return;
    }
    const VehicleController* controller = mVehicleController.Get();
    const float speedKph = controller != nullptr ? SpeedUnit::MPStoKPH(controller->Velocity().Magnitude()) : 0.0f;
    // With the default of 10, a car at 2.5 m/s (9 km/h) makes no grind sparks and one at 3 m/s
    // (10.8 km/h) does.
    if (speedKph < GrindMinSpeedKph) return;
    CollisionEffect* effect = const_cast<CollisionEffect*>(GetGrindEffect(grind));
    if (effect != nullptr) effect->Play(ForceFor(speedKph, grind == GrindRegions::Right));
}

void VehicleEffects::OnTriggering(CollisionShape& trigger) {
    auto* box = dynamic_cast<BoxShape*>(&trigger);
    // A blend volume wins whatever the order of the calls: reported first, it ends later calls
    // here; reported second, it replaces the plain volume. Among several blend volumes the first
    // one reported counts.
    if (box == nullptr || mTunnelVolumeThisStep == TunnelLightingVolumeTypes::BlendVolume) return;
    engine::GameObject* object = box->gameObject();
    if (object->CompareTag("TunnelLightingBlendVolume")) {
        mTunnelVolumeThisStep = TunnelLightingVolumeTypes::BlendVolume;
        const engine::Transform* boxTransform = object->transform();
        // Local z runs from -0.5 to 0.5 across a unit box, so adding 0.5 makes a ramp from 0 to 1:
        // z = -0.25 gives 0.25. Positions beyond the ends are clamped, and a z scale of zero or
        // less gives full weight.
        mTunnelLightingWeight =
            boxTransform->lossyScale().z > 0.0f
                ? engine::Mathf::Clamp01(boxTransform->InverseTransformPoint(transform()->position()).z + 0.5f)
                : 1.0f;
    } else if (object->CompareTag("TunnelLightingVolume")) {
        mTunnelVolumeThisStep = TunnelLightingVolumeTypes::Volume;
    }
}

// Replaces the effect set. A different earlier collection is unparented but not destroyed, and
// null leaves the car without collision and grind effects.
void VehicleEffects::SetCollisionEffects(VehicleCollisionEffectCollection* collection) {
    if (VehicleCollisionEffectCollection* previous = mCollection.Get(); previous != nullptr && previous != collection) {
        previous->transform()->SetParent(nullptr, false);
    }
    mCollisionEffects.clear();
    mGrindEffects.clear();
    if (collection != nullptr) {
        // The order must match CollisionRegions, and null templates are entered too; leaving one
        // out would shift the regions after it.
        for (engine::GameObject* effect :
             {collection->CollisionBottomOut(), collection->CollisionFrontLeft(), collection->CollisionFrontRight(),
              collection->CollisionLeft(), collection->CollisionRight()}) {
            mCollisionEffects.emplace_back(effect, CollisionDestroyTimeout);
        }
        for (engine::GameObject* effect : {collection->GrindLeft(), collection->GrindRight()}) {
            mGrindEffects.emplace_back(effect, GrindTimeout);
        }
        collection->transform()->SetParent(transform(), false);
    }
    mCollection = collection;
}

// Puts an object under a locator, or empties the slot when given null. The earlier occupant is
// unparented but not destroyed, so its owner still has to release it.
void VehicleEffects::SetNitroEffect(int index, engine::GameObject* object) {
    if (index < 0 || index >= static_cast<int>(NitroEffectsLocators.size())) {
        Logger::LogError("Tried to set nitro effect for invalid index {0}", {index});
        return;
    }
    engine::GameObject* locator = NitroEffectsLocators[static_cast<std::size_t>(index)].Get();
    if (locator == nullptr) return;
    // The slots can differ in number if the locators changed after Awake.
    if (mNitroEffects.size() != NitroEffectsLocators.size()) mNitroEffects.resize(NitroEffectsLocators.size());
    engine::Ref<engine::GameObject>& slot = mNitroEffects[static_cast<std::size_t>(index)];
    if (engine::GameObject* previous = slot.Get()) previous->transform()->SetParent(nullptr, false);
    if (object != nullptr) object->transform()->SetParent(locator->transform(), false);
    slot = object;
}

engine::GameObject* VehicleEffects::GetNitroEffect(int index) const {
    if (index < 0 || index >= static_cast<int>(mNitroEffects.size())) return nullptr;
    return mNitroEffects[static_cast<std::size_t>(index)].Get();
}

// Switches the locators, not the flames under them, so an effect fitted later comes under the
// state already set.
void VehicleEffects::SetNitroEffectsVisible(bool visible) {
    for (const auto& locator : NitroEffectsLocators) {
        if (locator) locator->SetActive(visible);
    }
}

void VehicleEffects::SetBrakeLightEffectsVisible(bool visible) {
    for (const auto& light : BrakeLightEffects) {
        if (light) light->SetActive(visible);
    }
}

}  // namespace kiln
