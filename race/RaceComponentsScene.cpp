/*
 * Ties the race root to the things a car shows up in: track lighting, lens flares, scene tiering
 * and the ghost fade-out. A device tier arrives in ApplyPerformanceSettings, through the settings'
 * tiering event or by a direct call, and is kept in CurrentTier, which the helpers that add cars
 * read later. SetupLighting has to run before the tier is applied, because lighting and flares are
 * skipped while their handles are empty. Cars come and go through AddVehicleToScene and
 * RemoveVehicleFromScene, while a tier change rebuilds the lighting entries from the vehicle
 * manager's list.
 */
#include "race/RaceComponents.h"

#include "engine/scene/GameObject.h"
#include "race/ghosts/GhostRecorder.h"
#include "race/cameras/CameraManager.h"
#include "tracks/LensFlareManager.h"
#include "tracks/MeshUtils.h"
#include "tracks/Track.h"
#include "tracks/TrackLighting.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleVisuals.h"

// The scene side of the race root: mark renderers, track lighting, lens
// flares, scene tiers, the car loader and the ghosts' proximity fade-out.
namespace kiln {

kiln::Skidmarks* RaceComponents::SkidmarkRenderer() const { return Skidmarks.Get(); }

kiln::Skidmarks* RaceComponents::RacingLineSkidmarks() const { return RacingLine.Get(); }

// RacingLine is not touched here, so the ghosts' racing lines stay.
void RaceComponents::ClearSkidmarks() {
    if (Skidmarks) Skidmarks->Clear();
}

void RaceComponents::SetupLighting(kiln::Track& track) {
    engine::GameObject& root = *track.gameObject();
    kiln::TrackLighting* lighting = root.GetComponent<kiln::TrackLighting>();
    // A component already on the track object is reused, so a repeated call does not stack a
    // second one.
    if (lighting == nullptr) lighting = root.AddComponent<kiln::TrackLighting>();
    mTrackLighting = lighting;
    // The callback looks up mPhysicsSimulation at each cast, so this root and its simulation must
    // exist whenever a ray is cast.
    auto raycast = [this](engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result) {
        return mPhysicsSimulation->Raycast(origin, direction, distance, result);
    };
    lighting->OnRaceLoaded(raycast);
    mLensFlareManager = engine::Object::FindObjectOfType<kiln::LensFlareManager>();
    if (mLensFlareManager) mLensFlareManager->Initialise(raycast);
}

// With settings present, the tier comes back only through the event, so Subscribe must have run
// first or this root would miss it.
void RaceComponents::ApplyCurrentPerformanceTier() {
    if (PerformanceSettings && PerformanceSettings->CurrentTier()) {
        // Raises the tiering event, which reaches ApplyPerformanceSettings.
        const PerformanceTier current = *PerformanceSettings->CurrentTier();
        PerformanceSettings->ApplyTier(&current);
        return;
    }
    ApplyPerformanceSettings(CurrentTier);
}

void RaceComponents::ApplyPerformanceSettings(const PerformanceTier& tier) {
    // Stored before the rest because AddVehicleToLighting and SetupProximityFadeout read
    // CurrentTier, not the parameter.
    CurrentTier = tier;
    mVehicleManager.ApplyPerformanceTier(tier);
    if (CameraManager) CameraManager->ApplyCullingSettings(tier);
    // No sun light in the scenes yet, so no shadow cull distances to set.
    if (mLensFlareManager) {
        // Emptying the list first keeps a repeated tier from adding a light twice, and leaves none
        // when the tier turns flares off.
        mLensFlareManager->RemoveAllLights();
        if (tier.LensFlareEnabled) {
            for (LensFlareLightSource* source : engine::Object::FindObjectsOfType<LensFlareLightSource>()) {
                mLensFlareManager->AddLight(*source);
            }
        }
    }
    if (mTrackLighting) {
        mTrackLighting->SetPostEffectsEnabled(tier.PostEffectsEnabled);
        // Rig and reflection mode are handed over when a car is added, so a new tier needs each
        // car taken out and added again.
        mTrackLighting->RemoveAllDynamicObjects();
        for (const engine::Ref<Vehicle>& vehicle : mVehicleManager.Vehicles()) {
            if (!vehicle) continue;
            const Player* player = RaceManager ? RaceManager->GetPlayerForVehicle(vehicle.Get()) : nullptr;
            AddVehicleToLighting(*vehicle, player != nullptr && player->PlayerIndex == 0);
        }
    }
    SetupReplayTargetProximityFadeout();
    if (SceneTiering) SceneTiering->ApplyTiering(tier.VideoTier, tier.ShadowCulledLayerMask());
}

void RaceComponents::AddVehicleToLighting(Vehicle& vehicle, bool isPostEffectWeightSource) {
    if (!mTrackLighting) return;
    kiln::TrackLighting::DynamicReflectionSettings settings;
    auto mode = kiln::TrackLighting::ReflectionModes::Static;
    if (CurrentTier.ReflectionTier == PerformanceTier::ReflectionTiers::Dynamic) {
        mode = kiln::TrackLighting::ReflectionModes::Dynamic;
        settings.CullMask = CurrentTier.DynamicReflectionCullingMask;
        settings.FarPlaneDistance = CurrentTier.DynamicReflectionFarPlaneDistance;
        settings.ShadowDistance = CurrentTier.DynamicReflectionShadowDistance;
    }
    // Assigned only for the car that is the source, so adding ghosts after player 0's car leaves
    // the source alone.
    if (isPostEffectWeightSource) mTrackLighting->PostEffectWeightSource = vehicle.Effects();
    mTrackLighting->AddVehicle(vehicle, CurrentTier.UseRealTimeLightingRig, mode, settings);
}

void RaceComponents::AddVehicleToScene(Vehicle& vehicle, bool isPostEffectWeightSource) {
    if (SceneTiering) SceneTiering->AddVehicle(vehicle, CurrentTier.ShadowCulledLayerMask());
    AddVehicleToLighting(vehicle, isPostEffectWeightSource);
}

void RaceComponents::RemoveVehicleFromScene(Vehicle& vehicle) {
    if (mTrackLighting) mTrackLighting->RemoveDynamicObject(vehicle);
    if (SceneTiering) SceneTiering->RemoveVehicle(vehicle);
}

// Does nothing unless the local player has a car and this vehicle is displayed as a ghost; the
// tier then picks alpha fading or switching by activation.
void RaceComponents::SetupProximityFadeout(Vehicle& vehicle) {
    Player* local = LocalPlayer();
    VehicleVisuals* visuals = vehicle.Visuals();
    if (local == nullptr || !local->Vehicle || visuals == nullptr ||
        visuals->DisplayMode() != VehicleVisuals::DisplayModes::Ghost) {
        return;
    }
    visuals->EnableProximityFadeout(&local->Vehicle->transform(), CurrentTier.FadeoutGhostUsingAlpha
                                                                       ? VehicleVisuals::FadeoutTypes::Alpha
                                                                       : VehicleVisuals::FadeoutTypes::Activation);
}

// Only the first replay target, index 0, gets the fade-out.
void RaceComponents::SetupReplayTargetProximityFadeout() {
    if (!GhostRecorder || GhostRecorder->ReplayTargetCount() == 0) return;
    if (Vehicle* ghost = GhostRecorder->ReplayTargetVehicle(0)) SetupProximityFadeout(*ghost);
}

void RaceComponents::SubscribeToVehicleLoader() {
    if (mVehicleLoader && !mSubscribedToLoader) {
        mVehicleLoader->Subscribe(*this);
        mSubscribedToLoader = true;
    }
}

void RaceComponents::Subscribe() {
    // Zero stands for no subscription, so calling this twice registers one handler. The handler
    // captures this root, so Unsubscribe must run before the root goes.
    if (mTieringSubscription == 0) {
        mTieringSubscription =
            kiln::PerformanceSettings::SubscribeApplyTiering([this](const PerformanceTier& tier) { ApplyPerformanceSettings(tier); });
    }
}

void RaceComponents::Unsubscribe() {
    if (mTieringSubscription != 0) kiln::PerformanceSettings::UnsubscribeApplyTiering(mTieringSubscription);
    mTieringSubscription = 0;
    // The loader may already be gone, in which case there is nothing to leave, but the flag is
    // still cleared.
    if (mVehicleLoader && mSubscribedToLoader) mVehicleLoader->Unsubscribe(*this);
    mSubscribedToLoader = false;
}

void RaceComponents::FrameUpdateLighting() {
    if (mTrackLighting) mTrackLighting->FrameUpdate();
}

void RaceComponents::UpdateAudioListener() {}

}  // namespace kiln
