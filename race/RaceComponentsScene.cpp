#include "race/RaceComponents.h"

// The scene side of the race root.
namespace kiln {

Skidmarks* RaceComponents::SkidmarkRenderer() const { return nullptr; }
Skidmarks* RaceComponents::RacingLineSkidmarks() const { return nullptr; }
void RaceComponents::ClearSkidmarks() {}
void RaceComponents::SetupLighting(kiln::Track&) {}
void RaceComponents::ApplyCurrentPerformanceTier() {}
void RaceComponents::SubscribeToVehicleLoader() {}
void RaceComponents::Subscribe() {}
void RaceComponents::Unsubscribe() {}
void RaceComponents::AddVehicleToScene(Vehicle&, bool) {}
void RaceComponents::RemoveVehicleFromScene(Vehicle&) {}
void RaceComponents::SetupProximityFadeout(Vehicle&) {}
void RaceComponents::FrameUpdateLighting() {}
void RaceComponents::UpdateAudioListener() {}

}  // namespace kiln
