#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kiln {

// What one generated track is: where it goes (race type and scene name, as
// the race loader addresses it), its shape and its size.
struct TrackSpec {
    enum class Difficulty { Easy = 0, Medium = 1, Hard = 2, Expert = 3 };

    std::string RaceType;   // "Tutorial", "Campaign" or "Daily"
    std::string SceneName;  // the title data's scene name
    Difficulty Level = Difficulty::Easy;
    bool Closed = true;     // a loop with the finish on the start line, else point to point
    float Length = 3000.0f; // centre line from the start line to the finish, metres
    float Width = 16.0f;
    float MinRadius = 150.0f;  // tightest bend of the centre line
    float Hills = 0.0f;        // height of the rises, metres
    std::string Lighting = "Day";
    std::uint32_t Seed = 1;
    // From the title data, seconds: the gold medal and the qualifying time the
    // length is sized for.
    float GoldTime = 0.0f;
    float QualifyingTime = 0.0f;
};

// One generated box: centre, orientation and full size (a BoxShape's object).
struct GeneratedBox {
    std::string Name;
    std::string Tag;
    engine::Vector3 Center;
    engine::Quaternion Rotation;
    engine::Vector3 Size;
};

// The generated geometry, for the scene writer and the plan view.
struct GeneratedTrack {
    TrackSpec Spec;
    // Centre line sampled every SampleSpacing metres from the start line
    // (open tracks also hold the run-up before it and the run-out after the
    // finish): position, forward, right.
    std::vector<engine::Vector3> Centre;
    std::vector<engine::Vector3> Forward;
    std::vector<engine::Vector3> Right;
    int StartIndex = 0;   // sample of the start line
    int FinishIndex = 0;  // sample of the finish line (= StartIndex on a loop)
    float RoadHalfWidth = 0.0f;  // of the mesh, beyond the walls
    std::vector<GeneratedBox> Walls;
    std::vector<GeneratedBox> Checkpoints;
    GeneratedBox Finish;
    std::vector<GeneratedBox> Gates;  // boost, drift-zone start, charged boost
    std::vector<GeneratedBox> StartSlots;  // size = the car's footprint
    engine::Vector3 PreviewCameraPosition;
    engine::Quaternion PreviewCameraRotation;
    float CentreLineLength = 0.0f;  // the navigation spline's samples, start to finish
};

// One file the generator writes, by its path under the content folder.
struct GeneratedFile {
    std::string Path;
    std::vector<std::uint8_t> Bytes;
};

class TrackGenerator {
public:
    static constexpr float SampleSpacing = 4.0f;
    static constexpr int RoadPieceSections = 64;
    static constexpr const char* SceneFolder = "Assets/Scenes/Tracks";
    static constexpr const char* DataFolder = "Assets/Tracks";

    // The tracks of the title data: every TrackData record's race type and
    // scene name, once each, sized from its medal and qualifying times.
    // titleDataJson is the text of content/backend/TitleData.json. Throws
    // std::invalid_argument naming what is missing or malformed.
    static std::vector<TrackSpec> SpecsFromTitleData(const std::string& titleDataJson);

    // The geometry of one track. The same spec gives the same bits.
    static GeneratedTrack Build(const TrackSpec& spec);

    // A centre line sampled at equal steps, from which a track's walls,
    // triggers, gates, start slots and preview camera are laid out.
    struct CentreLine {
        std::vector<std::array<double, 3>> Points;
        // Up directions per sample; empty: up is the vertical, leant only by the slope.
        std::vector<std::array<double, 3>> Up;
        bool Closed = false;
        int Start = 0;   // sample of the start line
        int Finish = 0;  // sample of the finish line (= Start on a loop)
        double Spacing = SampleSpacing;
    };
    static GeneratedTrack FromCentreLine(const TrackSpec& spec, const CentreLine& line);

    // The files of one track: its scene ("Assets/Scenes/Tracks/<type>/<name>.scene.json")
    // and its road pieces' prepared hierarchies ("Assets/Tracks/<type>/<name>/RoadNN.bytes").
    static std::vector<GeneratedFile> Files(const GeneratedTrack& track);
    // Files shared by every track (the lighting set-ups).
    static std::vector<GeneratedFile> SharedFiles();

    static std::string SceneAddress(const TrackSpec& spec) {
        return std::string(SceneFolder) + "/" + spec.RaceType + "/" + spec.SceneName;
    }
};

}  // namespace kiln
