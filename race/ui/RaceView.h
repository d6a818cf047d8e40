#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/util/MulticastEvent.h"
#include "race/RaceBehaviour.h"
#include "race/RaceManager.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/TouchButtonsInputBinding.h"
#include "race/ui/FPSIndicator.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/TimeText.h"
#include "vehicles/Vehicle.h"

namespace kiln {


// Plays a state segment when the widget has an animation player; a missing
// segment is not an error for a HUD piece (the look is authored).
void PlayHudState(const engine::Ref<PlayablesController>& controller, const std::string& name);

// Counts the followed car's checkpoints: a text "crossed / count" and one pip
// per checkpoint.
class CheckpointWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(CheckpointWidget)

public:
    CheckpointWidget() = default;
    CheckpointWidget(const CheckpointWidget& other);
    ~CheckpointWidget() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CheckpointWidget>(*this); }

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<LocalisedText> _checkpointsText;
    std::vector<engine::Ref<PlayablesController>> _checkpointPipPlayablesControllers;

    std::string IdleStateAnimation = "State_Idle";
    std::string ActivateStateAnimation = "State_Activate";
    std::string FailedStateAnimation = "State_Failed";
    std::string InactiveStateAnimation = "State_Inactive";
    std::string ActiveTransitionAnimation = "Transition_Activate";
    std::string ActiveStateAnimation = "State_Active";

    void Setup(CameraManager* cameraManager, RaceManager* raceManager);
    void OnFinishMissedCheckpoints(RaceBehaviour& behaviour);
    std::int32_t DisplayCheckpointCount() const { return mDisplayCheckpointCount; }
    std::int32_t CheckpointCount() const { return mCheckpointCount; }
    // The per-frame update; the engine calls it through Update.
    void Refresh();

protected:
    void Update() override { Refresh(); }
    void OnDestroy() override { Unsubscribe(); }

private:
    void Unsubscribe();
    void SetInactive();
    void SetupWidget(std::int32_t crossed);
    void ActivateCheckpoints(std::int32_t crossed);
    void SetTexts(std::int32_t crossed);

    engine::Ref<CameraManager> mCameraManager;
    engine::Ref<RaceManager> mRaceManager;
    engine::Ref<RaceBehaviour> mBehaviour;
    engine::Ref<engine::Transform> mCurrentTarget;
    RaceManager::RaceStage mLastRaceStage = RaceManager::RaceStage::GameOver;
    std::int32_t mCheckpointCount = 0;
    std::int32_t mDisplayCheckpointCount = 0;
    std::uint64_t mFinishToken = 0;
    bool mSubscribed = false;
    std::string mShownState;
};

// Warns that the followed car is off the track, with the seconds left, once
// it has been off for longer than a grace time in total since it last hid.
class OffTrackWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(OffTrackWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OffTrackWidget>(*this); }

    float _displayGraceTime = 0.5f;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<LocalisedText> _timeRemainingText;

    std::string OutStateAnimation = "State_Out";
    std::string TransitionInAnimation = "Transition_In";
    std::string TransitionOutAnimation = "Transition_Out";

    void Setup(CameraManager* cameraManager);
    bool IsShowing() const { return mIsShowing; }
    void Refresh(float frameTime);

protected:
    void Update() override;

private:
    engine::Ref<CameraManager> mCameraManager;
    float mGraceTimer = 0.0f;
    bool mIsShowing = false;
};

// The HUD's widgets, wired in the race screen's template.
class RaceHUDElements : public engine::Component, public engine::Reflected {
    KILN_REFLECT(RaceHUDElements)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceHUDElements>(*this); }

    engine::Ref<engine::Button> PauseButton;
    engine::Ref<LocalisedText> SpeedText;
    engine::Ref<engine::GameObject> TargetPanel;
    // The template's ghost marker and ghost status widget objects; the ghost
    // pieces bind what they show.
    engine::Ref<engine::GameObject> GhostMarker;
    engine::Ref<engine::GameObject> GhostStatusWidget;
    engine::Ref<kiln::OffTrackWidget> OffTrackWidget;
    engine::Ref<kiln::CheckpointWidget> CheckpointWidget;
    engine::Ref<TimeText> MedalTargetTime;
    engine::Ref<TimeText> CurrentTime;
    engine::Ref<engine::GameObject> TargetWidget;
    engine::Ref<FPSTrackerIndicator> FPSIndicator;
    engine::Ref<engine::Image> RestartIcon;
    engine::Ref<engine::Image> FinishIcon;
};

// The base view of every race screen's HUD: the followed car's speed and race
// time, the countdown, "Go", show and finish animations, the touch buttons,
// one marker per replayed ghost, the checkpoint and off-track widgets and the
// pause button. It describes the car the camera follows.
class RaceView : public UIAnimatedView {
    KILN_REFLECT(RaceView)

public:
    struct ReplayTargetInfo {
        engine::Ref<engine::GameObject> Marker;
        std::int32_t Medal = -1;
        std::int32_t Time = -1;
        std::int32_t SkillRating = -1;
        std::int32_t Rank = -1;
        void Reset();
    };

    RaceView() = default;
    RaceView(const RaceView& other);
    ~RaceView() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceView>(*this); }

    engine::Ref<TouchButtonsInputBinding> TouchButtonsInput;
    engine::MulticastEvent<> OnPause;
    engine::Ref<RaceHUDElements> _hudElements;
    engine::Ref<kiln::RaceManager> RaceManager;
    engine::Ref<kiln::CameraManager> CameraManager;
    std::int32_t CurrentTime = 0;
    engine::Ref<Vehicle> TargetVehicle;

    std::string IdleAnimation = "Idle";
    std::string CountdownAnimation = "Countdown";
    std::string ShowAnimation = "Show";
    std::string GoAnimation = "Go";
    std::string FinishAnimation = "Finished";

    void Setup(kiln::CameraManager* cameraManager, kiln::RaceManager* raceManager, int replayTargetCount,
               bool convertToMi, bool allowRestart);
    // Binds marker `targetIndex` to a replayed ghost: the record takes its
    // values, and the marker shows only when there is a ghost car, following
    // it with name plates or behind-only. False (with an error logged) when
    // there are too few markers.
    bool SetupGhostMarker(int targetIndex, engine::Transform* ghostCar, const std::string& ghostName,
                          std::int32_t medal, std::int32_t targetTime, std::int32_t skillRating, std::int32_t rank,
                          bool showNamePlates, bool isWorldRecord);
    ReplayTargetInfo& GetReplayTargetInfo(int index) { return mReplayTargetInfos.at(static_cast<std::size_t>(index)); }
    int ReplayTargetInfoCount() const { return static_cast<int>(mReplayTargetInfos.size()); }

    void PlayIdle();
    void Show(bool doCountdown);
    void Finished();
    void SetCanPause(bool canPause);
    // The speed shown, before rounding is applied (km/h or mph).
    std::int32_t DisplayedSpeed() const { return mDisplayedSpeed; }

    // The per-frame update; the engine calls it through Update.
    void Refresh();

protected:
    void Awake() override;
    void Update() override { Refresh(); }
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    // Called at the end of every frame's update; the campaign and tutorial
    // views add their own.
    virtual void OnUpdate(Vehicle* /*targetVehicle*/) {}

private:
    void RaisePause() { OnPause.Invoke(); }

    std::vector<ReplayTargetInfo> mReplayTargetInfos;
    bool mInfosMade = false;
    bool mConvertToMi = false;
    engine::Ref<engine::Transform> mLastTarget;
    std::int32_t mDisplayedSpeed = -1;
    int mPauseListener = -1;
};

}  // namespace kiln
