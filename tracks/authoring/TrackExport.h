#pragma once

// Turns a built track into the race scene the game loads, in the format the
// track generator writes: the navigation spline resampled into a centre line
// (with its banking), walls along it, the start grid the start line carries,
// and what the builder leaves unset for a race: checkpoint triggers, the
// finish trigger, the preview camera and the collision-system override.

#include <filesystem>
#include <string>
#include <vector>

#include "tracks/TrackGenerator.h"
#include "tracks/authoring/BuiltTrack.h"
#include "tracks/authoring/TrackBuilder.h"

namespace kiln {

class TrackExport {
public:
    // spec gives the race type, scene name, difficulty and lighting; whether
    // the track is a loop and its width come from the built track. Throws
    // std::invalid_argument for a build without a navigation spline or a
    // start line.
    static GeneratedTrack Layout(const BuiltTrack& built, TrackSpec spec);
};

// Builds track data files with the game's segment library into race scene
// layouts: the authoring scene (library, database, builder) made once, one
// build per file. Needs a running engine.
class TrackSceneBuilder {
public:
    static constexpr const char* DataFolder = "TrackData";

    TrackSceneBuilder();
    ~TrackSceneBuilder();
    TrackSceneBuilder(const TrackSceneBuilder&) = delete;
    TrackSceneBuilder& operator=(const TrackSceneBuilder&) = delete;

    // Where a track's data file lies: <tracks>/<race type>/<scene>.svtd_xml.
    static std::filesystem::path DataFile(const std::filesystem::path& tracks, const TrackSpec& spec);

    // The layout of the scene one data file builds into. spec names the
    // scene; its difficulty and lighting come from the file. Throws naming
    // the file when it cannot be read or the build has a fatal issue;
    // warnings sets whether the build raised issues that are not fatal.
    GeneratedTrack Build(const std::filesystem::path& dataFile, TrackSpec spec, bool* warnings = nullptr);

private:
    TrackSegmentLibrary* mLibrary = nullptr;
    TrackBuilder* mBuilder = nullptr;
    kiln::TrackData* mData = nullptr;
};

}  // namespace kiln
