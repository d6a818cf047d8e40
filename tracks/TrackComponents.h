#pragma once

namespace kiln {

// Registers every component a track scene names: the track's own, the
// collision components (RegisterPhysicsComponents), the rendering stand-ins
// (engine::RegisterRenderingComponents), Spline and TimeText3D. Safe to call
// more than once; the game calls it at start, tests before loading a scene.
void RegisterTrackComponents();

}  // namespace kiln
