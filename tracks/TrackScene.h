#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "physics/CollisionShape.h"
#include "tracks/Track.h"

namespace kiln {

// A loaded track scene that lacks a piece a race needs; the text names the
// scene and the piece.
class TrackSceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The collision of a track: every collision shape under the track root and
// under objects tagged "TrackCollision", on active objects, in scene order
// (the root's first, each object once).
std::vector<CollisionShape*> CollectTrackCollision(const Track& track);

// The track root of the loaded scenes, checked for what a race cannot do
// without: the root itself, a navigation spline of at least two points with a
// width, a start grid, a road (a triangle-mesh shape with its hierarchy) and a
// finish line (a trigger box tagged "FinishLine"). Throws TrackSceneError
// ("Track scene 'Assets/...': no start grid") for the first piece missing.
Track& RequireTrackScene(const std::string& sceneName);
// The same checks on a given root.
void CheckTrackScene(const std::string& sceneName, const Track* track);

}  // namespace kiln
