#pragma once

#include <filesystem>

#include "tracks/TrackGenerator.h"

namespace kiln {

// Plan view: road, walls, centre line, checkpoints (blue), finish (white and
// black), boost gate (green), drift zone (orange) and its charged gate
// (yellow), start slots (white).
void DrawMap(const GeneratedTrack& track, const std::filesystem::path& file);

}  // namespace kiln
