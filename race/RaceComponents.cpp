/*
 * Joins the parts of one race under a single root: the race manager, the cars, the ghosts, the
 * cameras and the physics simulation it owns. Awake has to run before OnRaceLoaded, because it
 * creates the simulation and hooks the fixed-step callbacks; OnRaceLoaded then brings in the track
 * and cars and lets FrameUpdate advance the race. FrameUpdate drives the simulation, whose events
 * lead back into the two fixed-step methods. Starting, pausing, finishing and resetting share
 * Paused and the end-of-race delay. The ghost recorder and camera manager are optional, while the
 * race manager is required.
 */
#include "race/RaceComponents.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/loop/Time.h"
#include "engine/scene/LayerMask.h"
#include "physics/BoxShape.h"
#include "physics/CollisionShape.h"
#include "physics/MagneticField.h"
#include "race/RaceBehaviour.h"
#include "race/TrackAccess.h"
#include "race/cameras/CameraManager.h"
#include "race/ghosts/GhostRecorder.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// The copy constructor carries over the same fields as this table. A wired field added to the
// table alone would be lost when the root is copied.
KILN_FIELD_TABLE(RaceComponents, engine::Reflected, KILN_FIELD(RaceManager), KILN_FIELD(GhostRecorder),
                 KILN_FIELD(CameraManager), KILN_FIELD(Skidmarks), KILN_FIELD(RacingLine), KILN_FIELD(SceneTiering),
                 KILN_FIELD(PerformanceSettings), KILN_FIELD(_raceEndPauseDelay), KILN_FIELD(ScaleFixedTimeStep))

RaceComponents::RaceComponents() = default;

// A copy is a fresh root with the same wiring; the driver is made when it wakes.
RaceComponents::RaceComponents(const RaceComponents& other)
    : engine::Component(other),
      engine::Reflected(other),
      RaceManager(other.RaceManager),
      GhostRecorder(other.GhostRecorder),
      CameraManager(other.CameraManager),
      Skidmarks(other.Skidmarks),
      RacingLine(other.RacingLine),
      SceneTiering(other.SceneTiering),
      PerformanceSettings(other.PerformanceSettings),
      _raceEndPauseDelay(other._raceEndPauseDelay),
      ScaleFixedTimeStep(other.ScaleFixedTimeStep) {}

RaceComponents::~RaceComponents() = default;

void RaceComponents::Awake() {
    mPhysicsSimulation = std::make_unique<kiln::PhysicsSimulation>();
    // The handlers capture this, which works because the simulation is owned here and goes when
    // the root goes.
    mPreStepToken = mPhysicsSimulation->PreTransformUpdateEventHandlers.Subscribe([this] { PreTransformUpdateFixedUpdate(); });
    mPostStepToken =
        mPhysicsSimulation->PostTransformUpdateEventHandlers.Subscribe([this] { PostTransformUpdateFixedUpdate(); });
    Subscribe();
}

void RaceComponents::OnDestroy() { Unsubscribe(); }

kiln::Track* RaceComponents::Track() const { return RaceManager ? RaceManager->Track.Get() : nullptr; }

Player* RaceComponents::LocalPlayer() const { return RaceManager ? RaceManager->GetPlayer(0) : nullptr; }

const kiln::RaceConfig* RaceComponents::RaceConfig() const {
    return RaceManager ? RaceManager->RaceConfig.get() : nullptr;
}

void RaceComponents::OnRaceLoaded(kiln::VehicleLoader* vehicleLoader, std::shared_ptr<const kiln::RaceConfig> raceConfig,
                                  kiln::Track& track, std::span<Vehicle* const> playerVehicles,
                                  std::span<Vehicle* const> ghostVehicles,
                                  PhysicsSimulation::CollisionSystems collisionSystem) {
    // The three checks come before anything is changed, so a refused call leaves the root as it
    // was.
    if (!RaceManager) throw std::logic_error("RaceComponents: the template wires no race manager");
    if (!mPhysicsSimulation) throw std::logic_error("RaceComponents: the race root has not woken");
    if (!raceConfig) throw std::invalid_argument("RaceComponents::OnRaceLoaded: no race config");
    mVehicleLoader = vehicleLoader;
    // The manager goes first because the ghost recorder below is given its player list.
    RaceManager->OnRaceLoaded(raceConfig, &track, playerVehicles);
    if (GhostRecorder) {
        GhostRecorder->OnRaceLoaded(*mPhysicsSimulation, vehicleLoader, *raceConfig, ghostVehicles,
                                    RaceManager->Players(), RacingLineSkidmarks());
        GhostRecorder->SetStartGrid(RaceManager.Get());
    }
    // Collision needs the numbers of players and replay targets, so it follows the manager and the
    // recorder. It comes before the first AddVehicle, which registers cars with the initialised
    // simulation.
    SetupRaceCollision(collisionSystem, track);
    for (Player* player : RaceManager->Players()) {
        // Only the local player's car, index 0, is a source for the post effect weights.
        AddVehicle(*player->Vehicle, player->PlayerIndex == 0);
    }
    const int replayTargets = GhostRecorder ? GhostRecorder->ReplayTargetCount() : 0;
    for (int i = 0; i < replayTargets; ++i) {
        // A ghost car that failed to load leaves its target without a car.
        if (Vehicle* ghost = GhostRecorder->ReplayTargetVehicle(i)) AddVehicle(*ghost, false);
    }
    SetupLighting(track);
    // The audio listener follows the active camera once the cameras exist.
    ApplyCurrentPerformanceTier();
    mRaceTimings.Reset();
    SubscribeToVehicleLoader();
    // Set last, as FrameUpdate leaves the race alone until then and so cannot step a half-wired
    // one.
    mRaceLoaded = true;
}

void RaceComponents::SetupRaceCollision(PhysicsSimulation::CollisionSystems collisionSystem, kiln::Track& track) {
    std::vector<CollisionShape*> environment;
    // Collision shapes come from two places: objects tagged TrackCollision found by a scene
    // search, and everything below the track's own root.
    for (engine::GameObject* object : engine::GameObject::FindGameObjectsWithTag("TrackCollision")) {
        for (CollisionShape* shape : object->GetComponentsInChildren<CollisionShape>()) environment.push_back(shape);
    }
    engine::GameObject& root = *TrackAccess::Root(track);
    for (CollisionShape* shape : root.GetComponentsInChildren<CollisionShape>()) environment.push_back(shape);
    const std::vector<MagneticField*> fields = root.GetComponentsInChildren<MagneticField>();
    const int maxVehicles =
        RaceManager->PlayerCount() + (GhostRecorder ? GhostRecorder->ReplayTargetCount() : 0);
    const std::vector<SimplePhysicsProp*> props = TrackAccess::SimplePhysicsProps(track);
    mPhysicsSimulation->Initialise(environment, fields, collisionSystem, props, maxVehicles);
}

void RaceComponents::AddVehicle(Vehicle& vehicle, bool isPostEffectWeightSource) {
    // A car is registered with the simulation, the vehicle manager and the scene before it is told
    // about the race. RemoveVehicle undoes the three in the opposite order.
    mPhysicsSimulation->AddVehicle(&vehicle);
    mVehicleManager.AddVehicle(&vehicle);
    AddVehicleToScene(vehicle, isPostEffectWeightSource);
    kiln::Track* track = Track();
    if (track != nullptr) {
        // This list lives only for the call below; the checkpoint tracker copies the pointers out
        // of the span it is given.
        const std::vector<BoxShape*> checkpoints = TrackAccess::CheckpointTriggers(*track);
        vehicle.OnRaceLoaded(TrackAccess::NavigationSpline(*track), checkpoints, SkidmarkRenderer());
    } else {
        vehicle.OnRaceLoaded(nullptr, {}, SkidmarkRenderer());
    }
    // A ray that is already set is kept. The one made here captures this, so it may be used only
    // while the root exists.
    if (auto* behaviour = dynamic_cast<RaceBehaviour*>(vehicle.Behaviour()); behaviour != nullptr && !behaviour->Raycast) {
        behaviour->Raycast = [this](engine::Vector3 origin, engine::Vector3 direction, float length,
                                    engine::Vector3& point, std::string& layer) {
            RaycastResult hit;
            if (!mPhysicsSimulation->Raycast(origin, direction, length, hit)) return false;
            point = hit.Point;
            const auto* shape = dynamic_cast<const CollisionShape*>(hit.Shape);
            // A hit on something that is not a CollisionShape still counts as a hit but has no
            // layer name, which makes Respawn try the next spot.
            layer = shape != nullptr ? engine::LayerMask::LayerToName(shape->gameObject()->layer()) : std::string();
            return true;
        };
    }
}

void RaceComponents::RemoveVehicle(Vehicle& vehicle) {
    RemoveVehicleFromScene(vehicle);
    mVehicleManager.RemoveVehicle(&vehicle);
    mPhysicsSimulation->RemoveVehicle(&vehicle);
}

void RaceComponents::OnVehicleLoaded(Vehicle& vehicle) {
    AddVehicle(vehicle, false);
    SetupProximityFadeout(vehicle);
}

void RaceComponents::OnVehicleWillUnload(Vehicle& vehicle) { RemoveVehicle(vehicle); }

void RaceComponents::Update() { FrameUpdate(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime()); }

void RaceComponents::FrameUpdate(float deltaTime, float unscaledDeltaTime) {
    if (mRaceLoaded && !Paused) {
        // The race timings take the unscaled frame time, unlike the steps that follow.
        mRaceTimings.Step(unscaledDeltaTime);
        UpdateTimeDilation(deltaTime);
        const float dt = deltaTime;
        const float scale = TimeScale;
        // The fixed step and the frame time shrink by the same factor: at a TimeScale of 0.5 a
        // step of 0.02 becomes 0.01. It must be set before the simulation runs, because the cars'
        // rules read Time::fixedDeltaTime inside their steps.
        float step = scale * FixedStep;
        if (ScaleFixedTimeStep) step *= engine::Time::timeScale();
        engine::Time::SetFixedDeltaTime(step);
        mPhysicsSimulation->FrameUpdate(dt * scale);
        FrameUpdateLighting();
        if (kiln::Track* track = Track()) TrackAccess::SetStadiumTime(*track, RaceManager->CurrentRaceTime());
        // Armed apart from its value: a delay that lands exactly on 0 still
        // pauses on the next frame instead of never.
        if (mPauseDelayArmed) {
            // The delay runs on the frame time without TimeScale, so slow motion does not stretch
            // it.
            mPauseDelay -= dt;
            if (mPauseDelay < 0.0f) PauseRace();
        }
    }
    // Runs even while the race is paused or not yet loaded.
    UpdateAudioListener();
}

void RaceComponents::UpdateTimeDilation(float deltaTime) {
    if (!(mTimeDilationTimer > 0.0f)) return;
    // t falls from 1 to 0 over the period, and its fifth power makes the change quick at first and
    // gentle at the end. Going from 0.2 to 1.0, halfway through t is 0.5, t5 is about 0.031 and
    // TimeScale is already about 0.975.
    const float t = std::min(1.0f, mTimeDilationTimer / mTimeDilationPeriod);
    const float t5 = t * t * t * t * t;
    TimeScale = mTimeDilationStart + (1.0f - t5) * (mTimeDilationEnd - mTimeDilationStart);
    mTimeDilationTimer -= deltaTime;
    // The last frame rarely lands exactly on zero, so the end value is set outright.
    if (mTimeDilationTimer <= 0.0f) TimeScale = mTimeDilationEnd;
}

void RaceComponents::StartTimeDilation(float period, float start, float end) {
    mTimeDilationPeriod = mTimeDilationTimer = period;
    mTimeDilationStart = start;
    mTimeDilationEnd = end;
    TimeScale = start;
}

void RaceComponents::PreTransformUpdateFixedUpdate() {
    // The manager steps first, so the recorder's start call sees the stage of this step.
    RaceManager->PreTransformUpdateFixedUpdate();
    const RaceManager::RaceStage stage = RaceManager->Stage;
    if (GhostRecorder) GhostRecorder->PreTransformUpdateFixedUpdateStart(stage);
    mVehicleManager.PreTransformUpdateFixedUpdate();
    // The stage is read again rather than reused, because it may have changed while the cars were
    // stepped.
    if (GhostRecorder) GhostRecorder->PreTransformUpdateFixedUpdateEnd(RaceManager->Stage);
    if (CameraManager) CameraManager->PreTransformUpdateFixedUpdate();
}

void RaceComponents::PostTransformUpdateFixedUpdate() {
    RaceManager->PostTransformUpdateFixedUpdate();
    mVehicleManager.PostTransformUpdateFixedUpdate();
    if (GhostRecorder) GhostRecorder->PostTransformUpdateFixedUpdate(RaceManager->Stage);
    if (CameraManager) CameraManager->PostTransformUpdateFixedUpdate();
}

void RaceComponents::ResetRace() {
    // The race stays paused after a reset until StartRace or ResumeRace. Pausing also cancels a
    // pending end-of-race pause.
    PauseRace();
    // Both are needed: with the timer still running, the next frame would put the old slow motion
    // back over the scale of 1.
    mTimeDilationTimer = 0.0f;
    TimeScale = 1.0f;
    RaceManager->OnResetRace();
    mVehicleManager.OnRaceReset();
    if (GhostRecorder) GhostRecorder->OnResetRace();
    if (CameraManager) CameraManager->OnResetRace();
    mPhysicsSimulation->OnRaceReset();
    ClearSkidmarks();
    // FrameUpdate does not refresh the stadium time while paused, so the reset time is shown from
    // here, after the manager has been reset.
    if (kiln::Track* track = Track()) TrackAccess::SetStadiumTime(*track, RaceManager->CurrentRaceTime());
}

void RaceComponents::PauseRace() {
    mVehicleManager.OnRacePaused();
    Paused = true;
    // Clearing the delay here and in ResumeRace keeps a pause left over from a finished race from
    // stopping the next one.
    mPauseDelay = 0.0f;
    mPauseDelayArmed = false;
}

void RaceComponents::StartRace() {
    RaceManager->OnStartRace();
    if (GhostRecorder) GhostRecorder->OnStartRace();
    if (CameraManager) CameraManager->OnStartRace();
    // Resuming comes last, so the manager, ghosts and cameras have started before the cars resume.
    ResumeRace();
}

void RaceComponents::ResumeRace() {
    mVehicleManager.OnRaceResumed();
    Paused = false;
    mPauseDelay = 0.0f;
    mPauseDelayArmed = false;
}

void RaceComponents::FinishRace() {
    // The race may already be over when this is called, and EndRace must not run a second time.
    if (!RaceManager->IsGameOver()) RaceManager->EndRace();
    mVehicleManager.OnRaceFinished();
    if (GhostRecorder) GhostRecorder->OnRaceFinished();
    if (CameraManager) CameraManager->OnRaceFinished();
    mPauseDelay = _raceEndPauseDelay;
    // The cars keep running during the delay, and FrameUpdate pauses the race once it has passed.
    // A delay of 0 arms nothing, so no automatic pause follows.
    mPauseDelayArmed = mPauseDelay > 0.0f;
}

void RaceComponents::CacheRaceEvents() {
    // The scene is searched only while the list is empty. If no object has the tag, the next call
    // searches again.
    if (RaceEvents.empty()) RaceEvents = engine::GameObject::FindGameObjectsWithTag("RaceEvent");
}

}  // namespace kiln
