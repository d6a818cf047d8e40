#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "physics/PhysicsSimulation.h"
#include "race/RaceConfig.h"
#include "race/RaceManager.h"
#include "race/RaceTimings.h"
#include "tracks/LensFlareManager.h"
#include "tracks/MeshUtils.h"
#include "tracks/TrackLighting.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/PerformanceTier.h"
#include "vehicles/Skidmarks.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleManager.h"

namespace kiln {

class CameraManager;
class LensFlareManager;
class SceneTiering;
class TrackLighting;
class GhostRecorder;
class Track;
class Vehicle;
class VehicleLoader;

// The root of a running race. Each rendered frame it advances the physics
// driver by the frame time times the race time scale; every fixed step then
// runs the race manager, the ghost recorder, each car and the cameras in one
// order (see PreTransformUpdateFixedUpdate), which recorded ghosts rely on.
// It also offers the race controls the race screens use.
class RaceComponents : public engine::Component, public engine::Reflected, public IVehicleLoadSubscriber {
    KILN_REFLECT(RaceComponents)

public:
    static constexpr float FixedStep = 0.008333333f;

    RaceComponents();
    RaceComponents(const RaceComponents& other);
    ~RaceComponents() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceComponents>(*this); }

    // Editor-wired parts of the template.
    engine::Ref<kiln::RaceManager> RaceManager;
    engine::Ref<kiln::GhostRecorder> GhostRecorder;
    engine::Ref<kiln::CameraManager> CameraManager;
    engine::Ref<kiln::Skidmarks> Skidmarks;
    // Draws the ghosts' racing lines; handed to the ghost recorder.
    engine::Ref<kiln::Skidmarks> RacingLine;
    // May be absent.
    engine::Ref<kiln::SceneTiering> SceneTiering;
    // The device tiers. At race load the root applies their current tier
    // again through them, which raises the settings' tiering event; the root
    // is subscribed to it from creation, so a tier chosen mid-race (the pause
    // screen's options) reaches it the same way. Without settings, or before
    // any tier is applied, the race takes CurrentTier as it stands.
    engine::Ref<kiln::PerformanceSettings> PerformanceSettings;
    float _raceEndPauseDelay = 0.25f;
    bool Paused = false;
    // Also scale the fixed step by the engine's global time scale.
    bool ScaleFixedTimeStep = false;
    float TimeScale = 1.0f;
    std::vector<engine::GameObject*> RaceEvents;
    // The device tier the race applies (the last one ApplyPerformanceSettings had).
    PerformanceTier CurrentTier;

    kiln::PhysicsSimulation& PhysicsSimulation() { return *mPhysicsSimulation; }
    kiln::VehicleManager& VehicleManager() { return mVehicleManager; }
    kiln::RaceTimings& RaceTimings() { return mRaceTimings; }
    kiln::VehicleLoader* VehicleLoader() const { return mVehicleLoader.Get(); }
    kiln::TrackLighting* TrackLighting() const { return mTrackLighting.Get(); }
    kiln::LensFlareManager* LensFlareManager() const { return mLensFlareManager.Get(); }
    bool RaceLoaded() const { return mRaceLoaded; }
    float PauseDelay() const { return mPauseDelay; }

    kiln::Track* Track() const;
    Player* LocalPlayer() const;
    const kiln::RaceConfig* RaceConfig() const;

    // Called once by the race loader. Player cars must all be loaded.
    void OnRaceLoaded(kiln::VehicleLoader* vehicleLoader, std::shared_ptr<const kiln::RaceConfig> raceConfig,
                      kiln::Track& track, std::span<Vehicle* const> playerVehicles,
                      std::span<Vehicle* const> ghostVehicles, PhysicsSimulation::CollisionSystems collisionSystem);
    void ResetRace();
    void StartRace();
    void PauseRace();
    void ResumeRace();
    void FinishRace();
    void StartTimeDilation(float period, float start, float end);
    void CacheRaceEvents();

    // Applies a device tier to cars, lighting, lens flares and scene; rebuilds
    // every car's lighting entry. The settings' tiering event calls it.
    void ApplyPerformanceSettings(const PerformanceTier& tier);

    // The car loader's notifications.
    void OnVehicleLoaded(Vehicle& vehicle) override;
    void OnVehicleWillUnload(Vehicle& vehicle) override;
    void OnVehicleSetupApplied(Vehicle& /*vehicle*/) override {}

    // The fixed-step handlers, subscribed to the physics driver.
    void PreTransformUpdateFixedUpdate();
    void PostTransformUpdateFixedUpdate();

    // One rendered frame's race work (the engine calls it through Update).
    void FrameUpdate(float deltaTime, float unscaledDeltaTime);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void AddVehicle(Vehicle& vehicle, bool isPostEffectWeightSource);
    void RemoveVehicle(Vehicle& vehicle);
    void UpdateTimeDilation(float deltaTime);
    void SetupRaceCollision(PhysicsSimulation::CollisionSystems collisionSystem, kiln::Track& track);
    void Subscribe();
    void Unsubscribe();
    // The scene side: mark renderers, lighting, tiers, the car loader and the listener.
    kiln::Skidmarks* SkidmarkRenderer() const;
    kiln::Skidmarks* RacingLineSkidmarks() const;
    void ClearSkidmarks();
    void SetupLighting(kiln::Track& track);
    void ApplyCurrentPerformanceTier();
    void SubscribeToVehicleLoader();
    void AddVehicleToScene(Vehicle& vehicle, bool isPostEffectWeightSource);
    void AddVehicleToLighting(Vehicle& vehicle, bool isPostEffectWeightSource);
    void SetupReplayTargetProximityFadeout();
    void RemoveVehicleFromScene(Vehicle& vehicle);
    void SetupProximityFadeout(Vehicle& vehicle);
    void FrameUpdateLighting();
    void UpdateAudioListener();

    std::unique_ptr<kiln::PhysicsSimulation> mPhysicsSimulation;
    kiln::VehicleManager mVehicleManager;
    kiln::RaceTimings mRaceTimings;
    // A weak handle: the loader asset may go before the race root.
    engine::Ref<kiln::VehicleLoader> mVehicleLoader;
    bool mSubscribedToLoader = false;
    int mTieringSubscription = 0;
    engine::Ref<kiln::TrackLighting> mTrackLighting;
    engine::Ref<kiln::LensFlareManager> mLensFlareManager;
    bool mRaceLoaded = false;
    float mPauseDelay = 0.0f;
    bool mPauseDelayArmed = false;
    float mTimeDilationPeriod = 0.0f;
    float mTimeDilationTimer = 0.0f;
    float mTimeDilationStart = 0.0f;
    float mTimeDilationEnd = 0.0f;
    // Kept alive so the driver's handlers stay valid for this root only.
    std::uint64_t mPreStepToken = 0;
    std::uint64_t mPostStepToken = 0;
};

}  // namespace kiln
