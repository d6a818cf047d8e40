#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "data/TitleData.h"
#include "engine/json/Json.h"
#include "engine/loop/Engine.h"
#include "engine/time/DateTime.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/RaceModeControllers.h"

namespace kiln {

class MenuState;
class PlayerData;
class RaceComponents;

// The title data as the back end serves it from the content's seed at `now`:
// every key of the seed, and the daily race schedule rolled forward from its
// rotation, so that a current daily race exists. std::runtime_error naming
// the key that does not read.
// The resolved title keeps campaign and scheduled daily tracks only, so the
// seed's track records come along for the tutorial track.
struct ServedSeedTitleData {
    std::unique_ptr<TitleData> Title;
    engine::OrderedMap<std::string, TitleData::TrackData> TrackRecords;
};
ServedSeedTitleData LoadServedSeedTitleData(const std::filesystem::path& contentFolder, engine::DateTime now);

// The race-mode screens of a headless run: every prompt, hint and screen
// change is written to the log, and every dialogue and lesson screen is
// answered a few frames after it opened, as a player tapping through it.
class HeadlessRaceModeScreens final : public ITutorialRaceScreens {
public:
    static constexpr int AnswerAfterFrames = 3;

    // Every line is also handed to onLine (the command prints them).
    std::function<void(const std::string&)> OnLine;
    const TitleData* Localisation = nullptr;
    std::string Language = "en-GB";

    void ShowRaceView(bool doCountdown) override;
    void OpenPause() override;
    void OpenRaceResults() override;
    void ShowTarget(const CampaignRaceTarget::Display& display) override;
    void ShowTargetPanel(bool visible) override;
    void ShowReplayTarget(const ReplayTargetInfo& target) override;
    void ShowHintOverlay() override;
    void HideHintOverlay() override;
    void SetRestartAttention(bool on) override;
    void OpenDialogue(const std::string& headerStringId, const std::vector<std::string>& stringIds) override;
    void OpenControls(bool showTutorial) override;
    void OpenPowerslideIntro() override;
    void OpenPowerslide() override;
    void OpenEndRace() override;
    void ShowOverlay(TutorialOverlay overlay) override;
    void HideOverlay(TutorialOverlay overlay) override;
    bool OverlayShown(TutorialOverlay overlay) const override;
    void SetCanPause(bool) override {}
    void SetTouchButtonsEnabled(bool) override {}

    // The localised text of a string id (the id itself when the table lacks it).
    std::string Text(const std::string& stringId) const;
    void Write(const std::string& line);

    // One frame passed: the focus tag of a screen that closes now, or empty.
    std::string FrameAdvance();

    const std::vector<std::string>& Lines() const { return mLines; }
    bool Left() const { return mLeft; }

    // The tutorial's texts for the hint overlays and the lesson screens.
    const FTUERaceSettings* TutorialTexts = nullptr;

private:
    void OpenScreen(const std::string& focusTag);

    std::vector<std::string> mLines;
    bool mLeft = false;
    bool mHintShown = false;
    bool mOverlays[3] = {false, false, false};
    std::string mOpenFocusTag;
    int mFramesOpen = 0;
};

// One race-mode screen run headless on a loaded race: transition in, rendered
// frames of a fixed length until the screen leaves for its results, then the
// overview of the lap.
struct HeadlessModeRunResult {
    bool Finished = false;
    std::int64_t Frames = 0;
    TimeTrialLapResult Lap;  // timed laps
    engine::Json TutorialEvent;  // the tutorial's race summary event body
};

HeadlessModeRunResult RunHeadlessTimeTrial(engine::Engine& engine, TimeTrialRaceController& controller,
                                           HeadlessRaceModeScreens& screens, float frameTime, std::int64_t maxFrames);

HeadlessModeRunResult RunHeadlessTutorial(engine::Engine& engine, FTUERaceController& controller,
                                          HeadlessRaceModeScreens& screens, ITutorialSteps& steps,
                                          RaceComponents& race, float frameTime, std::int64_t maxFrames);

}  // namespace kiln
