#pragma once

// Lays the segment templates of a library end to end on the grid from a
// track description, checks joins and overlaps, dresses and bounds the track,
// wires the run-time track root and its lighting, and joins the segments'
// spline pieces into one navigation spline. Authoring only.

#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/splines/Spline.h"
#include "tracks/authoring/BuiltTrack.h"
#include "tracks/authoring/TrackData.h"
#include "tracks/authoring/TrackEnvironment.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

class TrackBuilder : public engine::Component {
public:
    enum class BuildModes { Clone = 0, LinkedCopy = 1 };

    static inline const char* const MaterialTunnelVariantSuffixes[] = {"", "_tunnel"};
    static inline const char* const MaterialWeatherVariantSuffixes[] = {"", "_overcast"};
    static inline const char* const MaterialLightingVariantSuffixes[] = {"", "_night"};
    static inline const char* const MaterialSeriesVariantSuffixes[] = {"", "_medium", "_hard", "_expert"};
    static inline const char* const MaterialBrandingVariantSuffixes[] = {"", "_alpine"};
    static constexpr const char* MaterialFileExtension = ".mat";

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackBuilder>(*this); }

    BuildModes BuildMode = BuildModes::Clone;
    engine::Ref<kiln::TrackData> TrackData;
    engine::Ref<kiln::TrackEnvironment> TrackEnvironment;
    engine::Ref<kiln::BuiltTrack> BuiltTrack;
    // Whether the application is running (not the editor's edit mode).
    bool ApplicationIsPlaying = true;

    // A placement snapped to whole quarter cells (horizontal), eighths of a
    // vertical cell and quarter turns, halves to even, with what strayed
    // further than 0.1.
    struct Snap {
        engine::Vector3 Position;
        float Yaw = 0.0f;
        bool InaccurateRotation = false;
        bool InaccuratePosition = false;
        engine::Vector3 Offset;
    };
    static Snap SnapPlacement(const engine::Matrix4x4& placement, float gridSize);

    void BuildTrack(const TrackSegmentLibrary& trackSegmentLibrary, const TrackDressingLibrary* trackDressingLibrary);
    void SetIssue(BuiltTrack::IssueTypes type);
    void ClearBuiltTrack();
    static void RebuildSpline(engine::Spline& spline);
    static void RebuildSplines(engine::GameObject& object);
    static void RebuildAllSplines();
};

}  // namespace kiln
