#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "data/TutorialHelpers.h"
#include "engine/scene/Transform.h"
#include "race/modes/RaceModeGhosts.h"
#include "race/modes/RestartTutorialRunner.h"
#include "race/modes/TimeTrialRules.h"

namespace kiln {

class CameraManager;
class GhostHandle;
class KilnApplication;
class MenuState;
class RaceComponents;
class RaceManager;
class TouchButtonsInputBinding;

// What the race modes ask of the ghost services: the loaded ghosts, replay
// target 0, the lap just recorded and the rating-ghost download.
class IRaceModeGhosts {
public:
    virtual ~IRaceModeGhosts() = default;
    // In the service's stored order.
    virtual std::vector<const GhostHandle*> LoadedGhosts() const = 0;
    virtual bool HasLoadedGhost(std::int32_t hashKey) const = 0;
    virtual void SetMaxDurationSeconds(std::int32_t seconds) = 0;
    virtual void SetReplayGhost(std::int32_t targetIndex, const GhostChoice& choice) = 0;
    // The time of record target 0's last recording; none without one.
    virtual std::optional<std::int32_t> LastRecordingTime() const = 0;
    // Writes that recording as the player's ghost file; false when it failed.
    virtual bool SaveLastRecording() = 0;
    virtual void DownloadTrackGhost(const TitleData::GhostMetadata& ghost) = 0;
};

// No ghost service: nothing loaded, nothing recorded, nothing fetched.
class NoRaceModeGhosts final : public IRaceModeGhosts {
public:
    std::vector<const GhostHandle*> LoadedGhosts() const override { return {}; }
    bool HasLoadedGhost(std::int32_t) const override { return false; }
    void SetMaxDurationSeconds(std::int32_t) override {}
    void SetReplayGhost(std::int32_t, const GhostChoice&) override {}
    std::optional<std::int32_t> LastRecordingTime() const override { return std::nullopt; }
    bool SaveLastRecording() override { return false; }
    void DownloadTrackGhost(const TitleData::GhostMetadata&) override {}
};

// The tutorial steps a race completes (the front end's step recorder also
// sends them to the server).
class ITutorialSteps {
public:
    virtual ~ITutorialSteps() = default;
    virtual bool IsComplete(PlayerData::Tutorials step) const = 0;
    virtual void Complete(PlayerData::Tutorials step, const std::vector<PlayerData::Tutorials>& skipped) = 0;
};

// Steps kept in the player data only (a race run without a signed-in
// application).
class PlayerDataTutorialSteps final : public ITutorialSteps {
public:
    explicit PlayerDataTutorialSteps(PlayerData& playerData) : mPlayerData(playerData) {}
    bool IsComplete(PlayerData::Tutorials step) const override { return mPlayerData.HasCompletedTutorial(step); }
    void Complete(PlayerData::Tutorials step, const std::vector<PlayerData::Tutorials>& skipped) override {
        TutorialHelpers::Targets targets;
        targets.Player = &mPlayerData;
        TutorialHelpers::CompleteTutorialStep(targets, step, skipped);
    }

private:
    PlayerData& mPlayerData;
};

// The signed-in player's steps: recorded, reported and saved.
class ApplicationTutorialSteps final : public ITutorialSteps {
public:
    explicit ApplicationTutorialSteps(KilnApplication& application) : mApplication(application) {}
    bool IsComplete(PlayerData::Tutorials step) const override {
        const PlayerData* player = TutorialHelpers::TargetsOf(mApplication).Player;
        return player != nullptr && player->HasCompletedTutorial(step);
    }
    void Complete(PlayerData::Tutorials step, const std::vector<PlayerData::Tutorials>& skipped) override {
        TutorialHelpers::CompleteTutorialStep(mApplication, step, skipped);
    }

private:
    KilnApplication& mApplication;
};

// The ghost the HUD's marker and status widget present.
struct ReplayTargetInfo {
    bool Shown = false;  // a ghost is replaying and ghosts are visible
    bool Disabled = false;  // ghosts are switched off in the menu
    bool IsPersonalBest = false;
    bool IsPersonalBestFallback = false;
    bool WorldRecord = false;
    std::string Name;
    std::int32_t Time = 0;
    kiln::Medal Medal = kiln::Medal::None;
    std::int32_t SkillRating = -1;
    std::int32_t Rank = -1;
    bool ShowNamePlates = false;
    // The replayed ghost's car, which its marker follows; none without one.
    engine::Transform* GhostCar = nullptr;
};

// What a race-mode screen shows and where it leaves to: the race view, the
// pause and results exits, the restart hint. The screens implement it over
// the HUD and the screen manager; headless runs record it.
class IRaceModeScreens : public IRestartHintView {
public:
    // The HUD's set-up for this race: whom it follows, how many ghost markers.
    virtual void SetupRaceView(CameraManager* /*cameras*/, RaceManager* /*raceManager*/,
                               std::int32_t /*replayTargetCount*/, bool /*convertToMi*/, bool /*allowRestart*/) {}
    virtual void ShowRaceView(bool /*doCountdown*/) {}
    virtual void OpenPause() {}
    virtual void OpenRaceResults() {}
    virtual void ShowTarget(const CampaignRaceTarget::Display& /*display*/) {}
    virtual void ShowTargetPanel(bool /*visible*/) {}
    virtual void ShowReplayTarget(const ReplayTargetInfo& /*target*/) {}
    // The lowest frame rate the HUD's indicator showed; none without one.
    virtual std::optional<std::int32_t> MinimumDisplayedFPS() const { return std::nullopt; }
    void ShowHintOverlay() override {}
    void HideHintOverlay() override {}
    void SetRestartAttention(bool /*on*/) override {}
};

// Everything a race-mode screen works with.
struct RaceModeServices {
    RaceComponents* Race = nullptr;
    MenuState* Menu = nullptr;
    const TitleData* Title = nullptr;
    PlayerData* Player = nullptr;
    ITutorialSteps* TutorialSteps = nullptr;
    IRaceModeGhosts* Ghosts = nullptr;
    IRaceModeScreens* Screens = nullptr;
    GhostChoicePlayer SignedInPlayer;
    std::function<void()> SaveMenuState;
    bool UnitsAreImperial = false;
    // The HUD's touch buttons, made an input of the player's car while the
    // screen is shown; none when another input drives (a scripted driver).
    TouchButtonsInputBinding* TouchButtons = nullptr;
};

}  // namespace kiln
