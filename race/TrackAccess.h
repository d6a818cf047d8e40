#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/splines/Spline.h"

namespace kiln {

class BoxShape;
class SimplePhysicsProp;
class Track;

// What the race reads of the track root, in one place.
namespace TrackAccess {

engine::GameObject* Root(Track& track);
engine::Spline* NavigationSpline(const Track& track);
std::int32_t StartGridCount(const Track& track);
engine::Transform* StartGridSlot(const Track& track, std::int32_t index);
engine::Bounds ResetVolume(const Track& track);
// The live ones, in the track's order.
std::vector<BoxShape*> CheckpointTriggers(const Track& track);
std::vector<SimplePhysicsProp*> SimplePhysicsProps(const Track& track);
void SetStadiumTime(Track& track, std::int32_t milliseconds);

}  // namespace TrackAccess

}  // namespace kiln
