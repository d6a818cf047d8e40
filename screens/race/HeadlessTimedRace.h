#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "race/ghosts/GhostFileService.h"
#include "race/modes/GhostServiceRaceModeGhosts.h"
#include "race/modes/HeadlessModeRun.h"
#include "race/modes/RaceModeControllers.h"
#include "screens/postrace/PostRaceViews.h"
#include "screens/postrace/ResultClaim.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace kiln {

class DatabaseResolver;
class GhostFileService;
class GhostRecorder;
class LocalisationData;
class OwedTrackResults;
class ScriptedDriverInputBinding;

// One campaign or daily race as kiln runs it without a display, on a race
// the loader has loaded: the scripted driver drives the player's car, the
// race modes' ghosts come from the player's ghost file service, the mode's
// screens are written as lines, and the race record is opened as the
// pre-race screen's start opens it. `kiln race --mode` runs it; the menu's
// race shares its driver set-up and overview lines.
class HeadlessTimedRace {
public:
    struct Setup {
        RaceComponents* Race = nullptr;
        MenuState* Menu = nullptr;
        const TitleData* Title = nullptr;
        PlayerData* Player = nullptr;
        ITutorialSteps* TutorialSteps = nullptr;
        GhostFileService* Ghosts = nullptr;  // none: nothing loaded, nothing saved
        // The track's ghosts on the device are loaded first (a load screen may have done it).
        bool LoadTrackGhosts = true;
        GhostChoicePlayer SignedInPlayer;
        std::function<void()> SaveMenuState;
        std::function<void(const std::string& line)> OnLine;
    };

    // std::runtime_error when the race has no player car, track or controls.
    explicit HeadlessTimedRace(const Setup& setup);
    ~HeadlessTimedRace();
    HeadlessTimedRace(const HeadlessTimedRace&) = delete;
    HeadlessTimedRace& operator=(const HeadlessTimedRace&) = delete;

    RaceComponents& Race() const { return *mSetup.Race; }
    RaceType Mode() const { return mMode; }
    TimeTrialRaceController& Controller() { return *mController; }
    HeadlessRaceModeScreens& Screens() { return mScreens; }

    // The race-mode screen comes in (again): a race that is over starts afresh.
    void Begin();
    // After each rendered frame; true once, when the screen leaves for the results.
    bool Frame(float frameTime);

    // What the overview after the lap shows, line by line.
    std::vector<std::string> Overview() const;

private:
    Setup mSetup;
    RaceType mMode = RaceType::Campaign;
    std::unique_ptr<ScriptedDriverInputBinding> mDriver;
    std::unique_ptr<GhostServiceRaceModeGhosts> mGhosts;
    HeadlessRaceModeScreens mScreens;
    std::unique_ptr<TimeTrialRaceController> mController;
    bool mRacing = false;
};

// A ghost file service with the object that hosts its routines; the host
// outlives scene loads, as the application object does, and goes with it.
class HostedGhostFileService {
public:
    // The environment's routine host is filled in here.
    explicit HostedGhostFileService(GhostFileService::Environment environment);
    ~HostedGhostFileService();
    HostedGhostFileService(const HostedGhostFileService&) = delete;
    HostedGhostFileService& operator=(const HostedGhostFileService&) = delete;

    GhostFileService& Service() { return *mService; }

private:
    engine::GameObject* mHost = nullptr;
    std::unique_ptr<GhostFileService> mService;
};

// What the post-race screens need of the signed-in player after a race.
struct PostRaceHandOver {
    PlayerData* Player = nullptr;
    TitleData* Title = nullptr;
    MenuState* Menu = nullptr;
    ITutorialSteps* TutorialSteps = nullptr;
    OwedTrackResults* Owed = nullptr;
    DatabaseResolver* Resolver = nullptr;
    IClaimHeartbeat* Heartbeat = nullptr;
    // The race's recorder, for the ghost it raced (none: no ghost is shown).
    GhostRecorder* Ghosts = nullptr;
    LocalisationData* Localisation = nullptr;
    std::string DeviceId;
    std::string PlayerId;
    std::string DisplayName;

    // The claim's services over that back end (kept by the caller).
    ClaimServices Claim(IResultBackEnd& backEnd) const;
    PostRaceData Data() const;
};

// The scripted driver made an input of the race's player car, which keeps it
// for the race's life; std::runtime_error when the race has no player car,
// track or controls.
std::unique_ptr<ScriptedDriverInputBinding> BindScriptedDriver(RaceComponents& race);

// What the overview after a timed lap shows, line by line, with the car as
// it raced and the lap its ghost car replayed when `race` is given.
std::vector<std::string> LapOverviewLines(const TimeTrialRaceController& controller, const TitleData& title,
                                          RaceComponents* race);

// "64.730 s" for a race time in ms; "none" for no time.
std::string RaceTimeText(std::int32_t milliseconds);

// The file a player's unaccepted results are kept in, under the data folder.
std::string OwedResultsFileName(const std::string& playerId);

}  // namespace kiln
