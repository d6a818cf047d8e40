#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kiln {

struct RaceCommandOptions {
    std::string Track;
    std::string Driver = "scripted";
    std::string ReplayFile;
    int Laps = 1;
    // Empty: a bare race. "campaign", "daily" or "tutorial": the race-mode
    // screen's rules around the lap, ending on its overview.
    std::string Mode;
};

// `kiln race`: one race on a track scene, headless, from the countdown to the finish.
CLI::App* AddRaceCommand(CLI::App& app, RaceCommandOptions& options);
int RunRaceCommand(const RaceCommandOptions& options, const std::string& contentFolder);

}  // namespace kiln
