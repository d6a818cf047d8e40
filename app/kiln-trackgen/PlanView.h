#pragma once

#include <filesystem>
#include <vector>

#include "tracks/TrackGenerator.h"

namespace kiln {

// Plan view: road, walls, centre line, checkpoints (blue), finish (white and
// black), boost gate (green), drift zone (orange) and its charged gate
// (yellow), start slots (white).
void DrawMap(const GeneratedTrack& track, const std::filesystem::path& file);

// The track's menu icon ("<scene>_thumb", in the "UI-TrackMenu" collection):
// the road's shape, and its folder's catalogue file. One icon per scene name:
// a daily track that shares a campaign track's name shares its icon, so only
// the first spec of a name in `specs` writes one (none for the others).
std::vector<GeneratedFile> TrackIconFiles(const GeneratedTrack& track, const std::vector<TrackSpec>& specs);

}  // namespace kiln
