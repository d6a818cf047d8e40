// kiln-trackbuild: builds track data files (svtd_xml) with the game's segment
// library into race scenes, in the format kiln-trackgen writes; checks
// committed ones, and draws plan views.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kiln-trackgen/PlanView.h"
#include "engine/loop/Engine.h"
#include "engine/storage/Files.h"
#include "tracks/TrackGenerator.h"
#include "tracks/authoring/TrackExport.h"

namespace {

namespace fs = std::filesystem;

// Turns authored track data files into race scenes, or with --check compares the committed scenes
// with what would be built. The title data is read first, and a job list is made either from its
// specs that have a data file or from the files given on the command line. One builder then works
// through the jobs, and each finished track passes through emit, which writes or compares its
// files. Status 2 means the request named nothing that can be built; status 1 means an exception
// or, in a check, differing files.
struct Job {
    kiln::TrackSpec Spec;
    fs::path DataFile;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln-trackbuild: builds track data files (svtd_xml: segments of the game's segment library, their "
                 "dressings, the start cell, the environment) into the race scenes the title data names, in the format "
                 "kiln-trackgen writes (road and its hierarchy, walls, navigation spline, start grid, checkpoints, "
                 "finish, gates, reset volume, preview camera, lighting); the same inputs give the same bytes.\n"
                 "Without files, builds every track of the title data that has a data file under <tracks>/<race type>/"
                 "<scene>.svtd_xml; a file given by path is built into the scene named by its folder and name."};
    std::string content = "content";
    std::string titleData;
    std::string tracks;
    std::string maps;
    std::string only;
    std::vector<std::string> files;
    bool check = false;
    app.add_option("--content", content, "content folder to write into")->capture_default_str();
    app.add_option("--title-data", titleData, "title data seed (default: <content>/backend/TitleData.json)");
    app.add_option("--tracks", tracks, "folder of the track data files (default: <content>/TrackData)");
    app.add_option("--map", maps, "also draw a plan view of each track as <folder>/<race type>_<scene>.png");
    app.add_option("--only", only, "build only this scene name");
    app.add_flag("--check", check, "write nothing: fail when a file differs from what would be written");
    app.add_option("files", files, "track data files to build instead (<race type>/<scene>.svtd_xml)");
    CLI11_PARSE(app, argc, argv);

    try {
        // The defaults are worked out after parsing because they depend on --content: with
        // --content out, the title data is out/backend/TitleData.json.
        if (titleData.empty()) titleData = (fs::path(content) / "backend" / "TitleData.json").string();
        if (tracks.empty()) tracks = (fs::path(content) / kiln::TrackSceneBuilder::DataFolder).string();
        const std::string extension = "." + kiln::TrackData::GetFileExtension(kiln::TrackData::FileFormat::BasicXML);
        // The specs are read even when files are given by path. They complete the specs of known
        // scenes and decide which track owns a shared icon.
        const std::vector<kiln::TrackSpec> specs = kiln::TrackGenerator::SpecsFromTitleData(engine::ReadFileText(titleData));
        std::vector<Job> jobs;
        if (files.empty()) {
            for (const kiln::TrackSpec& spec : specs) {
                if (!only.empty() && spec.SceneName != only) continue;
                const fs::path file = kiln::TrackSceneBuilder::DataFile(tracks, spec);
                // A spec without a data file is passed over without a message, since kiln-trackgen
                // generates those tracks.
                if (fs::exists(file)) jobs.push_back({spec, file});
            }
            // An empty list is an error only when a scene was asked for by name. Without --only it
            // means there is nothing to build, and the run ends with 0.
            if (!only.empty() && jobs.empty()) {
                std::fprintf(stderr, "kiln-trackbuild: no data file for a scene \"%s\" of the title data\n", only.c_str());
                return 2;
            }
        } else {
            for (const std::string& name : files) {
                const fs::path file(name);
                kiln::TrackSpec spec;
                // The race type is the name of the file's folder and the scene is the file name
                // without its extension: Campaign/usa_easy_01.svtd_xml gives Campaign and
                // usa_easy_01.
                spec.RaceType = file.parent_path().filename().string();
                spec.SceneName = file.stem().string();
                // The names become paths under the content folder: plain names only.
                const bool plain = spec.RaceType.find_first_of("/\\.") == std::string::npos &&
                                   spec.SceneName.find_first_of("/\\.") == std::string::npos;
                // A bare file name has no folder and so an empty race type, and is refused. So are
                // a folder written as .. and a name such as a.b.svtd_xml, whose stem still holds a
                // dot. The return comes before anything has been written.
                if (spec.RaceType.empty() || spec.SceneName.empty() || !plain || file.extension() != extension) {
                    std::fprintf(stderr, "kiln-trackbuild: %s does not name <race type>/<scene>%s\n", name.c_str(),
                                 extension.c_str());
                    return 2;
                }
                // A scene the title data knows takes over its whole spec. An unknown one can still
                // be built, with the two names set and the other fields at their defaults.
                for (const kiln::TrackSpec& known : specs) {
                    if (known.RaceType == spec.RaceType && known.SceneName == spec.SceneName) spec = known;
                }
                jobs.push_back({spec, file});
            }
        }

        engine::Engine engine;
        kiln::TrackSceneBuilder builder;

        int differing = 0;
        // Every output file goes through here, so writing and checking cover the same set of
        // files.
        auto emit = [&](const kiln::GeneratedFile& file) {
            const fs::path path = fs::path(content) / file.Path;
            if (check) {
                // A missing file counts as differing. The existence test comes first so that the
                // read is not tried on a file that is not there.
                if (!fs::exists(path) || engine::ReadFileBytes(path) != file.Bytes) {
                    std::printf("kiln-trackbuild: %s differs from the builder's output\n", file.Path.c_str());
                    // Counted rather than returned at once, so one check lists all the differing
                    // files.
                    ++differing;
                }
                return;
            }
            fs::create_directories(path.parent_path());
            engine::WriteFileAtomic(path, file.Bytes);
        };
        // Files common to the tracks are written once, and not at all when there is no track to
        // build.
        if (!jobs.empty()) {
            for (const kiln::GeneratedFile& file : kiln::TrackGenerator::SharedFiles()) emit(file);
        }
        int done = 0;
        for (Job& job : jobs) {
            bool warnings = false;
            // The flag is fresh for each track, so a warning is reported against the file that
            // caused it. Warnings do not change the exit status.
            const kiln::GeneratedTrack track = builder.Build(job.DataFile, job.Spec, &warnings);
            if (warnings) {
                std::fprintf(stderr, "kiln-trackbuild: %s: built with warnings (see above)\n", job.DataFile.string().c_str());
            }
            // From here on the spec is the one in the built track, not the job's, so the messages
            // and map names describe the result.
            const kiln::TrackSpec& spec = track.Spec;
            for (const kiln::GeneratedFile& file : kiln::TrackGenerator::Files(track)) emit(file);
            // Gets the full list from the title data rather than the jobs, so the owner of a
            // shared icon does not depend on which tracks are being built.
            for (const kiln::GeneratedFile& file : kiln::TrackIconFiles(track, specs)) emit(file);
            if (!maps.empty()) kiln::DrawMap(track, fs::path(maps) / (spec.RaceType + "_" + spec.SceneName + ".png"));
            std::printf("kiln-trackbuild: [%d/%zu] %s/%s: %s, %.0f m, %zu walls\n", ++done, jobs.size(),
                        spec.RaceType.c_str(), spec.SceneName.c_str(), spec.Closed ? "loop" : "point to point",
                        track.CentreLineLength, track.Walls.size());
        }
        // The count rises only in check mode, so an ordinary build does not end here.
        if (differing > 0) {
            std::fprintf(stderr, "kiln-trackbuild: %d file(s) differ; run kiln-trackbuild to rebuild\n", differing);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln-trackbuild: %s\n", error.what());
        return 1;
    }
    return 0;
}
