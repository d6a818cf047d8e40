#pragma once

// The game's segment library and environments, made in code: straights,
// corners of three radii, slopes, banked turns, a magnetic section, a jump
// gap, start and finish lines, each with its spline piece, road surface and
// dressings; environments with their terrain tiles, ground tiles, walls and
// reset bounds; and the authoring database that names them.

#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/splines/SplinePoint.h"
#include "tracks/authoring/TrackData.h"
#include "tracks/authoring/TrackEnvironment.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

struct SegmentShape {
    std::string Name;
    int SizeX = 1, SizeZ = 1, Height = 2;
    std::vector<engine::SplinePoint> Points;  // in the segment's frame
    bool StartLine = false, FinishLine = false, Magnetic = false, Gap = false;
};

class SegmentLibrary {
public:
    static constexpr const char* LibraryName = "kiln_segments";
    static constexpr float GridSize = 64.0f;
    static constexpr float RoadWidth = 16.0f;

    // Spline pieces in a segment's frame. Bank in degrees, positive leaning left.
    static std::vector<engine::SplinePoint> Straight(engine::Vector3 from, engine::Vector3 to, float width,
                                                     float bankFrom = 0.0f, float bankTo = 0.0f);
    // A quarter turn about centre from the entry (heading +z) to the exit.
    static std::vector<engine::SplinePoint> QuarterTurn(engine::Vector3 entry, bool left, float radius, float width,
                                                        float bank = 0.0f);

    // A template object with its segment, spline piece ("spline") and road
    // surface ("road"), under parent.
    static TrackSegment* MakeSegment(engine::Transform* parent, const SegmentShape& shape);

    // The library's object (switched off, so its templates never show).
    static TrackSegmentLibrary* Build();
    // An environment template by name: "usa_day", "usa_dusk", "alpine" (a
    // new root object).
    static engine::GameObject* BuildEnvironment(const std::string& name);
    static std::vector<std::string> EnvironmentNames() { return {"usa_day", "usa_dusk", "alpine"}; }
    // The lighting set-up an environment uses ("Day", "Dusk", "Alpine").
    static std::string LightingOf(const std::string& environment);

    // The authoring database over a library and the environments; it becomes
    // TrackEditorDB::Instance.
    static TrackEditorDB* BuildDatabase(TrackSegmentLibrary* library);
};

}  // namespace kiln
