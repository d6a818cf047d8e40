#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kiln {

struct RaceCommandOptions {
    std::string Track;
    std::string Driver = "scripted";
    std::string ReplayFile;
    int Laps = 1;
    // Ghosts.
    std::string Player;           // custom login id on the back end; empty: offline
    bool UploadGhost = false;     // save and upload the first finished lap
    std::string SaveGhostFile;    // also write the first finished lap to this file
    std::string GhostFile;        // race against this ghost file
    std::string RaceGhost;        // race against PLAYER_ID:TIME_MS, downloaded from the ghost service
    std::string GhostMode = "frame";
    // Where the back end is: the data folder of the embedded service, or a running service.
    std::string DataFolder;
    std::string BackendAddress;
    // Empty: a bare race. "campaign", "daily" or "tutorial": the race-mode
    // screen's rules around the lap, ending on its overview.
    std::string Mode;
};

// `kiln race`: one race on a track scene, headless, from the countdown to the finish.
CLI::App* AddRaceCommand(CLI::App& app, RaceCommandOptions& options);
int RunRaceCommand(const RaceCommandOptions& options, const std::string& contentFolder);

}  // namespace kiln
