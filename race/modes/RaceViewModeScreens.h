#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "race/modes/FTUERaceController.h"

namespace kiln {

class RaceView;

// The race-mode screens over the race HUD: the view's show, idle and pause
// states, the touch buttons' restart attention, the target panel and time,
// the ghost marker. Where the screen leaves to (pause, results, dialogues,
// lesson screens) and the hint overlays are the hosting screen's, handed in
// as calls.
class RaceViewModeScreens final : public ITutorialRaceScreens {
public:
    struct Exits {
        std::function<void()> OpenPause;
        std::function<void()> OpenRaceResults;
        std::function<void(const std::string&, const std::vector<std::string>&)> OpenDialogue;
        std::function<void(bool)> OpenControls;
        std::function<void()> OpenPowerslideIntro;
        std::function<void()> OpenPowerslide;
        std::function<void()> OpenEndRace;
        std::function<void(bool)> ShowHintOverlay;  // true shows, false hides
        std::function<void(TutorialOverlay, bool)> ShowOverlay;
    };

    RaceViewModeScreens(RaceView& view, Exits exits) : mView(&view), mExits(std::move(exits)) {}

    void SetupRaceView(CameraManager* cameras, RaceManager* raceManager, std::int32_t replayTargetCount,
                       bool convertToMi, bool allowRestart) override;
    void ShowRaceView(bool doCountdown) override;
    void OpenPause() override { Call(mExits.OpenPause); }
    void OpenRaceResults() override { Call(mExits.OpenRaceResults); }
    void ShowTarget(const CampaignRaceTarget::Display& display) override;
    void ShowTargetPanel(bool visible) override;
    void ShowReplayTarget(const ReplayTargetInfo& target) override;
    std::optional<std::int32_t> MinimumDisplayedFPS() const override;
    void ShowHintOverlay() override;
    void HideHintOverlay() override;
    void SetRestartAttention(bool on) override;
    void OpenDialogue(const std::string& headerStringId, const std::vector<std::string>& stringIds) override;
    void OpenControls(bool showTutorial) override;
    void OpenPowerslideIntro() override { Call(mExits.OpenPowerslideIntro); }
    void OpenPowerslide() override { Call(mExits.OpenPowerslide); }
    void OpenEndRace() override;
    void ShowOverlay(TutorialOverlay overlay) override;
    void HideOverlay(TutorialOverlay overlay) override;
    bool OverlayShown(TutorialOverlay overlay) const override { return mOverlays[static_cast<int>(overlay)]; }
    void PlayIdle() override;
    void SetCanPause(bool canPause) override;
    void SetTouchButtonsEnabled(bool enabled) override;
    void SetRestartUsable(bool usable) override;
    void SetupFTUERaceView() override;

    bool HintOverlayShown() const { return mHintShown; }

private:
    static void Call(const std::function<void()>& exit) {
        if (exit) exit();
    }
    RaceView* View() const { return mView.Get(); }

    engine::Ref<RaceView> mView;
    Exits mExits;
    bool mHintShown = false;
    bool mOverlays[3] = {false, false, false};
};

}  // namespace kiln
