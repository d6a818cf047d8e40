// kiln-trackgen: writes the track scenes of the title data into the content
// folder (scene, road hierarchy), checks committed ones, and draws plan views.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kiln-trackgen/PlanView.h"
#include "engine/storage/Files.h"
#include "tracks/TrackGenerator.h"
#include "tracks/authoring/TrackExport.h"

// Generates the scenes the title data names from their specs alone, or with --check compares the
// committed files with what would be generated. The specs are walked in order, and each generated
// track passes its files and icon through emit, which writes or compares. A track with an authored
// data file is left to kiln-trackbuild but still counts as handled. Status 2 means --only named an
// unknown scene; status 1 means an exception or, in a check, differing files.
int main(int argc, char** argv) {
    CLI::App app{"kiln-trackgen: generates the track scenes the title data names (road mesh and its hierarchy, walls, "
                 "navigation spline, start grid, checkpoints, finish, gates, reset volume, preview camera, lighting) into "
                 "the content folder; the same inputs give the same bytes"};
    std::string content = "content";
    std::string titleData;
    std::string maps;
    std::string only;
    bool check = false;
    app.add_option("--content", content, "content folder to write into")->capture_default_str();
    app.add_option("--title-data", titleData, "title data seed (default: <content>/backend/TitleData.json)");
    app.add_option("--map", maps, "also draw a plan view of each track as <folder>/<race type>_<scene>.png");
    app.add_option("--only", only, "generate only this scene name");
    app.add_flag("--check", check, "write nothing: fail when a file differs from what would be written");
    CLI11_PARSE(app, argc, argv);

    try {
        // Worked out after parsing, since the default lies under whatever folder --content gave.
        if (titleData.empty()) titleData = (std::filesystem::path(content) / "backend" / "TitleData.json").string();
        const std::vector<kiln::TrackSpec> specs = kiln::TrackGenerator::SpecsFromTitleData(engine::ReadFileText(titleData));
        int differing = 0;
        int done = 0;
        // Writing and checking share this one path, so a check covers exactly the files a normal
        // run would write.
        auto emit = [&](const kiln::GeneratedFile& file) {
            const std::filesystem::path path = std::filesystem::path(content) / file.Path;
            if (check) {
                // A missing file counts as differing, and the existence test keeps the read from
                // being tried on it.
                if (!std::filesystem::exists(path) || engine::ReadFileBytes(path) != file.Bytes) {
                    std::printf("kiln-trackgen: %s differs from the generator's output\n", file.Path.c_str());
                    ++differing;
                }
                return;
            }
            std::filesystem::create_directories(path.parent_path());
            engine::WriteFileAtomic(path, file.Bytes);
        };
        // The shared files are handled before the tracks and whatever --only says.
        for (const kiln::GeneratedFile& file : kiln::TrackGenerator::SharedFiles()) emit(file);
        const std::filesystem::path tracks = std::filesystem::path(content) / kiln::TrackSceneBuilder::DataFolder;
        for (const kiln::TrackSpec& spec : specs) {
            if (!only.empty() && spec.SceneName != only) continue;
            // Tracks authored as data files are kiln-trackbuild's.
            if (std::filesystem::exists(kiln::TrackSceneBuilder::DataFile(tracks, spec))) {
                std::printf("kiln-trackgen: %s/%s: built from its track data file by kiln-trackbuild\n",
                            spec.RaceType.c_str(), spec.SceneName.c_str());
                // Counting the skipped track keeps the progress figures in step with the list. It
                // also lets --only name such a track without ending in the unknown scene error
                // below.
                ++done;
                continue;
            }
            const kiln::GeneratedTrack track = kiln::TrackGenerator::Build(spec);
            for (const kiln::GeneratedFile& file : kiln::TrackGenerator::Files(track)) emit(file);
            // Passes the whole list, so that of several specs with one scene name the first writes
            // the icon, even when --only leaves the others out.
            for (const kiln::GeneratedFile& file : kiln::TrackIconFiles(track, specs)) emit(file);
            if (!maps.empty()) kiln::DrawMap(track, std::filesystem::path(maps) / (spec.RaceType + "_" + spec.SceneName + ".png"));
            // The total is the number of specs in the title data, so with --only a single track
            // out of 40 prints [1/40].
            std::printf("kiln-trackgen: [%d/%zu] %s/%s: %s, %.0f m, %zu walls\n", ++done, specs.size(),
                        spec.RaceType.c_str(), spec.SceneName.c_str(), spec.Closed ? "loop" : "point to point",
                        track.CentreLineLength, track.Walls.size());
        }
        // Nothing was counted, so no spec has that scene name.
        if (!only.empty() && done == 0) {
            std::fprintf(stderr, "kiln-trackgen: the title data names no scene \"%s\"\n", only.c_str());
            return 2;
        }
        // Differences are gathered over the whole run and turned into the status here, so one
        // check names them all.
        if (differing > 0) {
            std::fprintf(stderr, "kiln-trackgen: %d file(s) differ; run kiln-trackgen to regenerate\n", differing);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln-trackgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
