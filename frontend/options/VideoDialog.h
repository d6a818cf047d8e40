#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/rendering/VideoPlayer.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "frontend/options/OptionsServices.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

// A video with a scrub bar (a 0..1 slider), replay, continue and close
// buttons, and an overlay animation that follows the video time; its video
// events change the playback speed or hold the video paused for a while.
class VideoView : public UIAnimatedView {
    KILN_REFLECT(VideoView)

public:
    VideoView() = default;
    // Handlers and timers are the copy's own.
    VideoView(const VideoView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VideoView>(*this); }

    engine::Ref<engine::Button> ReplayButton;
    engine::Ref<engine::Button> ContinueButton;
    engine::Ref<engine::Button> CloseButton;
    std::function<void()> Finished;
    std::function<void(const std::string& errorMessage)> ErrorReceived;
    engine::Ref<engine::Slider> _scrollbar;
    engine::Ref<engine::VideoPlayer> _videoPlayer;
    engine::Ref<engine::RawImage> _videoTarget;
    engine::Ref<kiln::PlayablesController> _uiOverlayTrack;
    float MaximumPreparationTime = 2.0f;

    void Setup(const std::string& url);
    void PlayWhenReady(float initialTime, float initialPlaybackSpeed);
    void Pause();
    void Resume();
    bool IsPaused() const;
    void Stop();

    bool IsStarting() const { return mStartRoutine.IsRunning(); }
    float PauseTimer() const { return mPauseTimer; }

    void OnVideoEvent(const VideoTimelineEventMarker& marker);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

private:
    engine::Routine StartPlayback(float initialTime, float initialPlaybackSpeed);
    void OnScrubbed(float value);
    void ListenToPlayer(bool listen);

    engine::RoutineHandle mStartRoutine;
    bool mListening = false;
    int mScrubListener = 0;
    float mIsScrollSeekTimer = 0.0f;
    float mPauseTimer = 0.0f;
};

// Plays a video shipped with the application (_url, relative to the raw
// files folder): it starts once its transition in completes, pauses while
// another screen covers it, and closes on an error.
class VideoDialogController : public UIViewControllerOf<VideoView> {
    KILN_REFLECT(VideoDialogController)

public:
    // Closing goes back unless the asset says otherwise.
    VideoDialogController();

    std::string _url;
    LocalisationData* Localisation = nullptr;

    const std::string& URL() const { return mURL; }
    void OnClosePressed();
    void OnReplayPressed();
    void OnErrorReceived(const std::string& errorMessage);

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnFocusLost(bool wasStolen) override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;

private:
    std::string mURL;
    bool mWasFocusPaused = false;
    std::function<void()> mCloseHandler;
    std::function<void()> mReplayHandler;
    int mCloseListener = 0;
    int mContinueListener = 0;
    int mReplayListener = 0;
};

}  // namespace kiln
