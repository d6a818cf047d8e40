/*
 * Resamples a built track's navigation spline at even steps into a centre line, hands that to the
 * track generator and replaces the generated start slots with the grid of the built start line.
 * The scene builder feeds this step: its constructor sets up one library, database and builder,
 * then each data file is loaded, checked, built, laid out and cleared, in that order. The builder
 * and its data object are reused between files, so builds run one after another.
 */
#include "tracks/authoring/TrackExport.h"

#include <cmath>
#include <stdexcept>

#include "tracks/Track.h"
#include "tracks/authoring/SegmentLibrary.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

using engine::Vector3;

GeneratedTrack TrackExport::Layout(const BuiltTrack& built, TrackSpec spec) {
    const Track* track = built.GetComponent<Track>();
    const engine::Spline* spline = track != nullptr ? track->NavigationSpline.Get() : nullptr;
    if (!built.Built || built.FoundFatalIssues || spline == nullptr) {
        throw std::invalid_argument(spec.SceneName + ": the build failed; there is no navigation spline");
    }
    const TrackSegment* start = nullptr;
    const TrackSegment* finish = nullptr;
    for (const TrackSegment* s : built.Segments) {
        if (start == nullptr && s->IsStartLine) start = s;
        if (finish == nullptr && s->IsFinishLine) finish = s;
    }
    if (start == nullptr || finish == nullptr || track->StartGrid.empty()) {
        throw std::invalid_argument(spec.SceneName + ": the track needs a start line with its grid and a finish line");
    }
    const auto& points = spline->GetPoints();
    const float length = spline->CalculateLength();
    // A loop ends where it began.
    const bool closed = Vector3::Distance(points.front().position, points.back().position) < 0.1f;
    // The spacing is adjusted so that a whole number of sections fits the length. With 100
    // sections a closed track gets 100 points, since the last would repeat the first, while an
    // open one gets 101 to include its end.
    const int sections = static_cast<int>(std::lround(length / TrackGenerator::SampleSpacing));
    const int count = closed ? sections : sections + 1;
    TrackGenerator::CentreLine line;
    line.Closed = closed;
    line.Spacing = static_cast<double>(length) / sections;
    for (int k = 0; k < count; ++k) {
        const float distance = length * static_cast<float>(k) / static_cast<float>(sections);
        const engine::SplineSample sample = spline->Evaluate(spline->Travel(0.0, distance));
        line.Points.push_back({sample.position.x, sample.position.y, sample.position.z});
        line.Up.push_back({sample.normal.x, sample.normal.y, sample.normal.z});
    }
    auto nearest = [&](Vector3 p) {
        int best = 0;
        double bestDistance = 1e30;
        for (int k = 0; k < count; ++k) {
            const auto& q = line.Points[static_cast<std::size_t>(k)];
            const double d = (q[0] - p.x) * (q[0] - p.x) + (q[1] - p.y) * (q[1] - p.y) + (q[2] - p.z) * (q[2] - p.z);
            // The small margin makes a tie keep the lower index.
            if (d < bestDistance - 1e-9) bestDistance = d, best = k;
        }
        return best;
    };
    line.Start = nearest(start->transform()->position());
    line.Finish = closed ? line.Start : nearest(finish->transform()->position());
    // An open track needs at least one section between the lines, so equal indices are refused
    // too.
    if (!closed && line.Finish <= line.Start) throw std::invalid_argument(spec.SceneName + ": the finish lies before the start");
    spec.Closed = closed;
    spec.Width = start->GetWidthIn();
    GeneratedTrack layout = TrackGenerator::FromCentreLine(spec, line);
    // The start grid is the start line's own.
    layout.StartSlots.clear();
    for (std::size_t k = 0; k < track->StartGrid.size(); ++k) {
        const engine::GameObject* slot = track->StartGrid[k].Get();
        // An empty slot is skipped but keeps its number: with the second of three missing, the
        // names are Slot1 and Slot3.
        if (slot == nullptr) continue;
        GeneratedBox box;
        box.Name = "Slot" + std::to_string(k + 1);
        box.Center = slot->transform()->position();
        box.Rotation = slot->transform()->rotation();
        box.Size = {1.8f, 1.2f, 4.2f};
        layout.StartSlots.push_back(box);
    }
    return layout;
}

TrackSceneBuilder::TrackSceneBuilder() {
    mLibrary = SegmentLibrary::Build();
    SegmentLibrary::BuildDatabase(mLibrary);
    engine::GameObject* tool = engine::GameObject::Create("TrackAuthoring");
    engine::GameObject* holder = engine::GameObject::Create("TrackBuilder");
    holder->transform()->SetParent(tool->transform(), false);
    mBuilder = holder->AddComponent<TrackBuilder>();
    mData = holder->AddComponent<kiln::TrackData>();
    mBuilder->TrackData = mData;
}

// The database pointer is shared by the whole program, so another live builder would find it null
// too once this one goes.
TrackSceneBuilder::~TrackSceneBuilder() { TrackEditorDB::Instance = nullptr; }

std::filesystem::path TrackSceneBuilder::DataFile(const std::filesystem::path& tracks, const TrackSpec& spec) {
    return tracks / spec.RaceType / (spec.SceneName + "." + TrackData::GetFileExtension(TrackData::FileFormat::BasicXML));
}

GeneratedTrack TrackSceneBuilder::Build(const std::filesystem::path& dataFile, TrackSpec spec, bool* warnings) {
    const std::string name = dataFile.string();
    try {
        mData->LoadFromFile(name);
    } catch (const std::exception& error) {
        throw std::invalid_argument(name + ": " + error.what());
    }
    // Checked before the build, since mLibrary is the library used whatever the file names.
    if (mData->Data.SegmentLibId.value_or("") != SegmentLibrary::LibraryName) {
        throw std::invalid_argument(name + ": names the segment library \"" + mData->Data.SegmentLibId.value_or("") +
                                    "\", not \"" + SegmentLibrary::LibraryName + "\"");
    }
    mBuilder->BuildTrack(*mLibrary, nullptr);
    const BuiltTrack* built = mBuilder->BuiltTrack.Get();
    if (built->FoundFatalIssues) throw std::invalid_argument(name + ": the build failed (see the log)");
    // Written only after the fatal check, so a load, library or build failure leaves the caller's
    // value as it was.
    if (warnings != nullptr) *warnings = built->FoundIssues;
    // The two enums are joined by number alone, so their values must stay in step.
    spec.Level = static_cast<TrackSpec::Difficulty>(static_cast<int>(mData->Data.Series));
    spec.Lighting = SegmentLibrary::LightingOf(mData->Data.EnvironmentId.value_or(""));
    // The layout reads live objects of the built track, so it has to be finished before the track
    // is cleared.
    GeneratedTrack layout = TrackExport::Layout(*built, spec);
    mBuilder->ClearBuiltTrack();
    return layout;
}

}  // namespace kiln
