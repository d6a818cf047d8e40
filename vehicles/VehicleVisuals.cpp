/*
 * Turns a car's driving state into what its meshes show. Each FrameUpdate reads the controller,
 * steps the smoothed brake and boost heats, writes them as emission, switches the wheel parts
 * between still and moving, and then applies the proximity fade. OnVehicleLoaded has to come
 * first: it supplies the controller and collects the level-of-detail groups, and until then alpha,
 * blend setup and forced levels have nothing to work on. Two hooks, shared by all cars, supply the
 * blend setup and the visible level.
 */
#include "vehicles/VehicleVisuals.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "core/math/SpeedUnit.h"
#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/rendering/QualitySettings.h"
#include "vehicles/VehicleController.h"

namespace kiln {

KILN_ENUM(VehicleVisuals::MeshRoles, DrivingLights, BrakeLights, ExhaustGlow, MagneticLights)

KILN_FIELD_TABLE(WheelVisuals, engine::Reflected, KILN_FIELD(NonRotatingVisuals), KILN_FIELD(Static),
                 KILN_FIELD(Moving), KILN_FIELD(BrakeDiskGlow))

KILN_FIELD_TABLE(VehicleVisuals::MeshRef, engine::Reflected, KILN_FIELD(Role), KILN_FIELD(Renderers))

KILN_FIELD_TABLE(VehicleVisuals, engine::Reflected, KILN_FIELD(Effects), KILN_FIELD(_wheelLocators),
                 KILN_FIELD(Meshes), KILN_FIELD(AccelerometerAnimators), KILN_FIELD(PlayerOnlyObjects),
                 KILN_FIELD(DriverObjects), KILN_FIELD(BrakeHeatSpeedAKph), KILN_FIELD(BrakeHeatTimeA),
                 KILN_FIELD(BrakeHeatSpeedBKph), KILN_FIELD(BrakeHeatTimeB), KILN_FIELD(BrakeHeatCoolTime),
                 KILN_FIELD(BoostGlowRiseTime), KILN_FIELD(BoostGlowCoolTime), KILN_FIELD(WheelsStaticSpeedKph),
                 KILN_FIELD(FadeoutAlphaForDistanceLookup), KILN_FIELD(FadeoutActivationDistance))

namespace {

constexpr const char* kEmissionColor = "_EmissionColor";

// A function-local static is built on first use, so a hook can be installed even during the
// start-up of another source file.
VehicleVisuals::MaterialBlendModeSetup& BlendSetupHook() {
    static VehicleVisuals::MaterialBlendModeSetup hook;
    return hook;
}

VehicleVisuals::VisibleLODLookup& VisibleLODHook() {
    static VehicleVisuals::VisibleLODLookup hook;
    return hook;
}

// Clamping keeps a heat outside 0..1 from giving a negative or over-bright colour: 1.2 becomes
// white, -0.1 black.
engine::Color Grey(float t) {
    const float v = engine::Mathf::Clamp01(t);
    return engine::Color(v, v, v, 1.0f);
}

void SetEmission(engine::MeshRenderer& renderer, engine::Color color) {
    for (engine::Material& material : renderer.materials()) {
        material.SetColor(kEmissionColor, color);
    }
}

}  // namespace

// ---- WheelVisuals ----

WheelVisuals::WheelVisuals(const WheelVisuals& other) = default;

// The Moving list is handled last, so an object in both lists follows Moving: in Static mode it is
// switched on, then off again.
void WheelVisuals::SetDisplayMode(DisplayModes displayMode) {
    for (const auto& object : Static) {
        if (object) object->SetActive(displayMode == DisplayModes::Static);
    }
    for (const auto& object : Moving) {
        if (object) object->SetActive(displayMode == DisplayModes::Moving);
    }
}

void WheelVisuals::SetBrakeHeat(float brakeHeat) {
    for (const auto& renderer : BrakeDiskGlow) {
        if (renderer) SetEmission(*renderer, Grey(brakeHeat));
    }
}

// ---- VehicleVisuals ----

void VehicleVisuals::SetMaterialBlendModeSetup(MaterialBlendModeSetup setup) { BlendSetupHook() = std::move(setup); }
void VehicleVisuals::SetVisibleLODLookup(VisibleLODLookup lookup) { VisibleLODHook() = std::move(lookup); }

VehicleVisuals::VehicleVisuals(const VehicleVisuals& other) = default;

// One empty slot per locator, so a wheel index and its locator index stay the same number.
void VehicleVisuals::Awake() { mWheelVisuals.assign(_wheelLocators.size(), nullptr); }

void VehicleVisuals::OnVehicleLoaded(VehicleController& controller) {
    mVehicleController = &controller;
    // Clearing first keeps a second load from holding the same groups twice or keeping those of
    // the previous mesh.
    mLODGroups.clear();
    for (engine::LODGroup* group : gameObject()->GetComponentsInChildren<engine::LODGroup>()) {
        mLODGroups.emplace_back(group);
    }
    // Sets lights and wheels at once, so that they don't show their authored state until the first
    // frame update.
    UpdateMeshes();
}

void VehicleVisuals::FrameUpdate() {
    UpdateMeshes();
    UpdateFadeout();
}

// The wheels don't change here; UpdateMeshes reads the stored mode on its next run. MarketingGhost
// shows both lists, as neither test excludes it.
void VehicleVisuals::SetDisplayMode(DisplayModes displayMode) {
    for (const auto& object : PlayerOnlyObjects) {
        if (object) object->SetActive(displayMode != DisplayModes::Ghost);
    }
    for (const auto& object : DriverObjects) {
        if (object) object->SetActive(displayMode != DisplayModes::Preview);
    }
    mDisplayMode = displayMode;
}

void VehicleVisuals::SetWheelVisuals(int index, WheelVisuals* wheelVisuals) {
    const int count = static_cast<int>(_wheelLocators.size());
    if (index < 0 || index >= count) {
        Logger::LogWarning("Trying to see wheel visuals for wheel {0} on vehicle mesh with {1} wheels locators",
                           {index, count});
        return;
    }
    // Covers a call that comes before Awake, or after the locator list has changed size; indexing
    // the slots below would otherwise run out of range.
    if (mWheelVisuals.size() != _wheelLocators.size()) {
        mWheelVisuals.resize(_wheelLocators.size());
    }
    engine::GameObject* locator = _wheelLocators[static_cast<std::size_t>(index)].Get();
    // Without a locator there is nowhere to attach, so the slot keeps what it had.
    if (locator == nullptr) {
        return;
    }
    engine::Ref<WheelVisuals>& slot = mWheelVisuals[static_cast<std::size_t>(index)];
    // The present occupant is detached but not destroyed here, so two sets never hang on one
    // locator. Passing null just empties the slot.
    if (WheelVisuals* present = slot.Get()) {
        present->transform()->SetParent(nullptr, true);
    }
    if (wheelVisuals != nullptr) {
        wheelVisuals->transform()->SetParent(locator->transform(), false);
    }
    slot = wheelVisuals;
}

WheelVisuals* VehicleVisuals::GetWheelVisuals(int index) const {
    if (index < 0 || index >= static_cast<int>(mWheelVisuals.size())) {
        return nullptr;
    }
    return mWheelVisuals[static_cast<std::size_t>(index)].Get();
}

// Empty slots come back as null instead of being skipped, so that a position in the result is
// still the wheel index.
std::vector<WheelVisuals*> VehicleVisuals::GetWheelVisuals() const {
    std::vector<WheelVisuals*> visuals;
    visuals.reserve(mWheelVisuals.size());
    for (const auto& slot : mWheelVisuals) visuals.push_back(slot.Get());
    return visuals;
}

void VehicleVisuals::UpdateMeshes() {
    VehicleController* controller = mVehicleController.Get();
    // Without a controller the car counts as standing still with no input: both heats cool, and
    // brake and magnetic lights go dark, while the driving lights keep their own switch.
    const bool braking = controller != nullptr && controller->Braking();
    const bool boosting = controller != nullptr && controller->Boosting();
    const bool inField = controller != nullptr && controller->InMagneticField();
    const float speedKph = controller != nullptr ? SpeedUnit::MPStoKPH(controller->Speed()) : 0.0f;
    const float dt = engine::Time::deltaTime();

    // Braking harder on the speed scale heats faster. With the default values 100 km/h gives t =
    // 25 / 125 = 0.2 and a heating time of 2 - 0.2 * 1.75 = 1.65 s. Up to t = 0.01, about 76 km/h,
    // braking adds no heat and the disks cool.
    const float t = engine::Mathf::InverseLerp(BrakeHeatSpeedAKph, BrakeHeatSpeedBKph, speedKph);
    if (t > 0.01f && braking) {
        m_BrakeHeat.SetTargetWithDesiredTime(1.0f, engine::Mathf::Lerp(BrakeHeatTimeA, BrakeHeatTimeB, t));
    } else {
        m_BrakeHeat.SetTargetWithDesiredTime(0.0f, BrakeHeatCoolTime);
    }
    m_BrakeHeat.Step(dt);

    // Only the update in which boosting flips passes a rate, and it is 0; the others pass none.
    // The old state must therefore be stored after this test, or no flip would be seen.
    const bool boostEdge = boosting != m_WasBoosting;
    const std::optional<float> rate = boostEdge ? std::optional<float>(0.0f) : std::nullopt;
    if (boosting) {
        m_BoostHeat.SetTargetWithDesiredTime(1.0f, BoostGlowRiseTime, rate);
    } else {
        m_BoostHeat.SetTargetWithDesiredTime(0.0f, BoostGlowCoolTime, rate);
    }
    m_BoostHeat.Step(dt);
    m_WasBoosting = boosting;

    for (const MeshRef& mesh : Meshes) {
        engine::Color color = engine::Color::Black();
        switch (mesh.Role) {
            case MeshRoles::DrivingLights: color = DrivingLightsOn ? engine::Color::White() : engine::Color::Black(); break;
            case MeshRoles::BrakeLights: color = braking ? engine::Color::White() : engine::Color::Black(); break;
            case MeshRoles::ExhaustGlow: color = Grey(BoostHeat()); break;
            case MeshRoles::MagneticLights: color = inField ? engine::Color::White() : engine::Color::Black(); break;
        }
        for (const auto& renderer : mesh.Renderers) {
            if (renderer && !renderer->materials().empty()) SetEmission(*renderer, color);
        }
    }

    // Preview and MarketingGhost keep the static wheels at any speed. For the other two modes the
    // threshold itself already counts as moving.
    const bool moving = (mDisplayMode == DisplayModes::Player || mDisplayMode == DisplayModes::Ghost) &&
                        speedKph >= WheelsStaticSpeedKph;
    for (const auto& slot : mWheelVisuals) {
        if (WheelVisuals* wheel = slot.Get()) {
            wheel->SetDisplayMode(moving ? WheelVisuals::DisplayModes::Moving : WheelVisuals::DisplayModes::Static);
            wheel->SetBrakeHeat(BrakeHeat());
        }
    }
}

void VehicleVisuals::EnableProximityFadeout(engine::Transform* fadeoutTransform, FadeoutTypes fadeoutType) {
    mFadeoutTransform = fadeoutTransform;
    if (!mLODGroups.empty()) {
        // Materials are switched only when Alpha is entered or left, so the old type must still be
        // in place here. Activation may have left the object inactive, hence SetActive before an
        // alpha fade.
        if (fadeoutType == FadeoutTypes::Alpha && mFadeoutType != FadeoutTypes::Alpha) {
            gameObject()->SetActive(true);
            MakeTransparent(true);
        } else if (mFadeoutType == FadeoutTypes::Alpha && fadeoutType != FadeoutTypes::Alpha) {
            MakeTransparent(false);
        }
    }
    mFadeoutType = fadeoutType;
    // Applies the new fade now instead of waiting for the next frame.
    UpdateFadeout();
}

void VehicleVisuals::DisableProximityFadeout() {
    // With no target UpdateFadeout returns at once, so nothing hides the car again after it is
    // reactivated below.
    mFadeoutTransform = nullptr;
    gameObject()->SetActive(true);
    if (mFadeoutType == FadeoutTypes::Alpha) {
        MakeTransparent(false);
    }
    mFadeoutType = FadeoutTypes::None;
}

void VehicleVisuals::UpdateFadeout() {
    engine::Transform* target = mFadeoutTransform.Get();
    if (target == nullptr) {
        return;
    }
    const float distance = engine::Vector3::Distance(transform()->position(), target->position());
    if (mFadeoutType == FadeoutTypes::Activation) {
        // The car is hidden up to and including the distance: with the default 3, it is off at 3.0
        // and on at 3.1.
        gameObject()->SetActive(distance > FadeoutActivationDistance);
    } else if (mFadeoutType == FadeoutTypes::Alpha) {
        SetAlpha(FadeoutAlphaForDistanceLookup.Evaluate(distance));
    }
}

void VehicleVisuals::SetAlpha(float alpha) {
    for (const auto& groupRef : mLODGroups) {
        engine::LODGroup* group = groupRef.Get();
        // An empty group must be skipped before the clamp, whose upper bound would be -1, below
        // its lower bound; std::clamp is undefined for that.
        if (group == nullptr || group->lodCount() == 0) continue;
        // Without a hook, a forced level of -1 and a quality maximum of 1 give level 1. The clamp
        // then limits it to the group's last level, so 3 in a group of two becomes 1.
        int level = VisibleLODHook() ? VisibleLODHook()(*group)
                                      : std::max(std::max(group->forcedLOD(), 0), engine::QualitySettings::maximumLODLevel());
        level = std::clamp(level, 0, group->lodCount() - 1);
        for (const auto& rendererRef : group->GetLODs()[static_cast<std::size_t>(level)].renderers) {
            auto* renderer = dynamic_cast<engine::MeshRenderer*>(rendererRef.Get());
            if (renderer == nullptr || !renderer->isVisible) continue;
            for (engine::Material& material : renderer->materials()) {
                // A material's own _Alpha comes first. Otherwise only the alpha of _Color changes
                // and its tint stays; a material with neither is left alone.
                if (material.HasProperty("_Alpha")) {
                    material.SetFloat("_Alpha", alpha);
                } else if (material.HasProperty("_Color")) {
                    engine::Color color = material.GetColor("_Color");
                    color.a = alpha;
                    material.SetColor("_Color", color);
                }
            }
        }
    }
    mAlpha = alpha;
}

// Walks all levels, visible or not, unlike SetAlpha: a level that comes into view later in the
// fade must already have the right blend setup.
void VehicleVisuals::MakeTransparent(bool transparent) {
    const MaterialBlendModeSetup& setup = BlendSetupHook();
    if (!setup) return;
    for (const auto& groupRef : mLODGroups) {
        engine::LODGroup* group = groupRef.Get();
        if (group == nullptr) continue;
        for (const engine::LOD& lod : group->GetLODs()) {
            for (const auto& rendererRef : lod.renderers) {
                auto* renderer = dynamic_cast<engine::MeshRenderer*>(rendererRef.Get());
                if (renderer == nullptr) continue;
                for (engine::Material& material : renderer->materials()) setup(material, BlendSetup{transparent});
            }
        }
    }
}

// Reaches only the groups collected by OnVehicleLoaded that still exist.
void VehicleVisuals::ForceLOD(int lodLevel) {
    for (const auto& group : mLODGroups) {
        if (group) group->ForceLOD(lodLevel);
    }
}

}  // namespace kiln
