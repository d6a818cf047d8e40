#include "race/RaceBehaviour.h"

// Not yet wired to the track's gates and spline clamp.
namespace kiln {

bool RaceBehaviour::HasActiveChargedGate() const { return mActiveChargedGate != nullptr; }
float RaceBehaviour::ChargedGateCharge() const { return 0.0f; }
void RaceBehaviour::StartChargingGate(const engine::GameObject&) {}
void RaceBehaviour::UpdateActiveGateCharge() {}
void RaceBehaviour::FireActiveGate(float) { mActiveChargedGate = nullptr; }
void RaceBehaviour::SnapToTrackAtPosition(engine::Vector3, bool) {}
void RaceBehaviour::Respawn() {}

}  // namespace kiln
