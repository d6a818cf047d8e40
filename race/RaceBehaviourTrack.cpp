/*
 * Links the drift zone state to a gate through mActiveChargedGate, a plain pointer that is not
 * owned: a zone start sets it, drifting frames update its charge, and firing clears it. Respawn
 * searches forward along the spline for clear track and leaves the actual move to
 * SnapToTrackAtPosition. Both do nothing while the controller has no spline.
 */
#include <cmath>

#include "core/log/Logger.h"
#include "race/RaceBehaviour.h"
#include "tracks/Track.h"

// The race rules' use of the track: charged boost gates, and putting the car
// back over the navigation spline.
namespace kiln {

bool RaceBehaviour::HasActiveChargedGate() const { return mActiveChargedGate != nullptr; }

float RaceBehaviour::ChargedGateCharge() const {
    return mActiveChargedGate ? mActiveChargedGate->GetChargePercent() : 0.0f;
}

void RaceBehaviour::StartChargingGate(const engine::GameObject& driftZoneStart) {
    const auto* ref = driftZoneStart.GetComponent<ChargedGateRef>();
    if (ref == nullptr || !ref->Gate) return;
    mActiveChargedGate = ref->Gate.Get();
    // The gate may still hold charge from an earlier pass, so it starts again from zero.
    mActiveChargedGate->SetCharge(0.0f);
}

void RaceBehaviour::UpdateActiveGateCharge() {
    if (!mActiveChargedGate) return;
    // Both values are running totals since the zone's start, so the charge is overwritten, not
    // added to: drifting 3 and then 4 units sets 3 and then 7.
    mActiveChargedGate->SetCharge(mActiveChargedGate->ChargeType == ChargedGate::ChargeTypes::ChargeTime
                                      ? mDriftZoneDriftTime
                                      : mDriftZoneDriftDist);
}

void RaceBehaviour::FireActiveGate(float lengthSeconds) {
    if (!mActiveChargedGate) return;
    // The power is read before the charge is cleared, since it may depend on it.
    if (Controller) Controller->StartBoost(mActiveChargedGate->GetGatePower(), lengthSeconds);
    mActiveChargedGate->SetCharge(0.0f);
    // Dropping the gate makes a second charged trigger do nothing until another zone start picks a
    // gate.
    mActiveChargedGate = nullptr;
}

void RaceBehaviour::SnapToTrackAtPosition(engine::Vector3 position, bool maintainOffset) {
    if (!Controller || !Vehicle || !Controller->Spline || Controller->Spline->spline() == nullptr) return;
    const engine::Spline& spline = *Controller->Spline->spline();
    const engine::SplineSample sample = spline.Project(position);
    engine::Vector3 offset;
    // With maintainOffset the car keeps the offset it has now from its current spline sample, and
    // position only selects where on the spline it lands. Otherwise the offset comes from position
    // itself.
    if (maintainOffset) {
        const engine::SplineSample& current = Controller->Spline->result();
        offset = SplineUtils::ClampToTrack(current, Controller->transform().position(), Bounds);
    } else {
        offset = SplineUtils::ClampToTrack(sample, position, Bounds);
    }
    const engine::Quaternion rotation = engine::Quaternion::LookRotation(sample.direction, sample.normal);
    Vehicle->SnapTo(sample.position + offset, rotation, 0.0f, std::nullopt, std::nullopt, std::nullopt, false);
}

void RaceBehaviour::Respawn() {
    if (!Controller || !Controller->Spline || Controller->Spline->spline() == nullptr) return;
    const engine::Spline& spline = *Controller->Spline->spline();
    // The search starts 25 units ahead of the car and moves on by 10 after each failure, so the
    // five tries lie 25, 35, 45, 55 and 65 units ahead.
    double percent = SplineUtils::TravelDistance(spline, Controller->Spline->result().percent, 25.0f,
                                                 engine::SplineDirection::Forward);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const engine::SplineSample sample = spline.Evaluate(percent);
        engine::Vector3 point;
        std::string layer;
        // The ray starts 10 units above the spline along its normal and runs 20 units, so it finds
        // surfaces up to 10 units above or below. A miss, an obstacle or an unknown layer moves on
        // to the next try; after the fifth the car stays where it is.
        if (Raycast && Raycast(sample.position + sample.normal * 10.0f, -sample.normal, 20.0f, point, layer)) {
            if (layer == "Obstacles" || layer == "DriveableObstacles" || layer == "Vehicles") {
                Logger::Log("Retry respawn.");
            } else if (layer == "Track") {
                SnapToTrackAtPosition(point, true);
                Logger::Log("Succesful respawn.");
                return;
            }
        }
        percent = SplineUtils::TravelDistance(spline, percent, 10.0f, engine::SplineDirection::Forward);
    }
}

}  // namespace kiln
