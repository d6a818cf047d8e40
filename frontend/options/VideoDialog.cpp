/*
 * Plays a video in a dialog, with a scrub bar and an overlay animation tied to the video's time.
 * The controller calls Setup before its transition in, so preparation can begin early, then
 * PlayWhenReady once the transition completes, and Stop before it leaves. Starting is a routine
 * that waits across frames for the player. From then on Update drives the overlay from the
 * player's time and LateUpdate moves the bar, while two timers shared with the event and scrub
 * handlers decide when the video is held and when the bar is left alone.
 */
#include "frontend/options/VideoDialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/log/Logger.h"
#include "data/LocalisationData.h"
#include "engine/device/StreamingAssets.h"
#include "engine/loop/Time.h"

namespace kiln {

KILN_FIELD_TABLE(VideoView, UIAnimatedView, KILN_FIELD(ReplayButton), KILN_FIELD(ContinueButton),
                 KILN_FIELD(CloseButton), KILN_FIELD(_scrollbar), KILN_FIELD(_videoPlayer), KILN_FIELD(_videoTarget),
                 KILN_FIELD(_uiOverlayTrack), KILN_FIELD(MaximumPreparationTime))
KILN_FIELD_TABLE(VideoDialogController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_url))

namespace {
// After a seek the bar is left alone this long, so it does not jump back.
constexpr float ScrollSeekHoldSeconds = 0.05f;
// How close the player's time must come to a start time.
constexpr double StartTimeTolerance = 0.1;
}  // namespace

// ---------------------------------------------------------------------------
// The view

VideoView::VideoView(const VideoView& other)
    : UIAnimatedView(other),
      ReplayButton(other.ReplayButton),
      ContinueButton(other.ContinueButton),
      CloseButton(other.CloseButton),
      _scrollbar(other._scrollbar),
      _videoPlayer(other._videoPlayer),
      _videoTarget(other._videoTarget),
      _uiOverlayTrack(other._uiOverlayTrack),
      MaximumPreparationTime(other.MaximumPreparationTime) {}

void VideoView::Awake() {
    UIAnimatedView::Awake();
    if (engine::Slider* bar = _scrollbar.Get()) {
        mScrubListener = bar->onValueChanged.AddListener([this](float value) { OnScrubbed(value); });
    }
    ListenToPlayer(true);
}

void VideoView::OnDestroy() {
    if (engine::Slider* bar = _scrollbar.Get(); bar != nullptr && mScrubListener != 0) {
        bar->onValueChanged.RemoveListener(mScrubListener);
    }
    ListenToPlayer(false);
    UIAnimatedView::OnDestroy();
}

// The player's callbacks are single slots, so attaching replaces what was there. They capture this
// view and must be cleared before it goes away, which OnDestroy does. Finished and ErrorReceived
// are looked up at call time, so an owner can set or clear them long after Awake.
void VideoView::ListenToPlayer(bool listen) {
    engine::VideoPlayer* player = _videoPlayer.Get();
    if (player == nullptr) return;
    if (!listen) {
        player->loopPointReached = nullptr;
        player->seekCompleted = nullptr;
        player->errorReceived = nullptr;
        return;
    }
    player->loopPointReached = [this] {
        if (Finished) Finished();
    };
    // The hold starts again here, because a seek may complete well after OnScrubbed asked for it.
    player->seekCompleted = [this] { mIsScrollSeekTimer = ScrollSeekHoldSeconds; };
    player->errorReceived = [this](const std::string& message) {
        if (ErrorReceived) ErrorReceived(message);
    };
}

void VideoView::OnEnable() {
    // Prevents a second listener if the view is enabled twice. Without an overlay the flag stays
    // false, so a later enable tries again.
    if (mListening) return;
    if (kiln::PlayablesController* overlay = _uiOverlayTrack.Get()) {
        overlay->AddListener<VideoTimelineEventMarker>({this, &VideoView::OnVideoEvent});
        mListening = true;
    }
}

void VideoView::OnDisable() {
    if (mListening) {
        if (kiln::PlayablesController* overlay = _uiOverlayTrack.Get()) {
            overlay->RemoveListener<VideoTimelineEventMarker>({this, &VideoView::OnVideoEvent});
        }
        mListening = false;
    }
    mIsScrollSeekTimer = 0.0f;
}

void VideoView::Setup(const std::string& url) {
    if (engine::VideoPlayer* player = _videoPlayer.Get()) {
        player->SetUrl(url);
        player->Prepare();
    }
    // The overlay's first frame shows before the video starts.
    if (kiln::PlayablesController* overlay = _uiOverlayTrack.Get()) overlay->SetTime(0.0, false);
}

void VideoView::PlayWhenReady(float initialTime, float initialPlaybackSpeed) {
    // A request made while a start is still under way is dropped, so pressing replay repeatedly
    // does not stack routines.
    if (mStartRoutine.IsRunning()) return;
    mStartRoutine = StartRoutine(StartPlayback(initialTime, initialPlaybackSpeed));
}

engine::Routine VideoView::StartPlayback(float initialTime, float initialPlaybackSpeed) {
    // One budget covers both waits below. With 2.0 seconds, a preparation that takes 1.5 leaves
    // 0.5 for the seek. It runs on unscaled time, so slowing or stopping game time does not
    // stretch it.
    float budget = MaximumPreparationTime;
    // A hold left from an earlier run would otherwise run out during this one and call Play from
    // Update.
    mPauseTimer = 0.0f;
    engine::VideoPlayer* player = _videoPlayer.Get();
    if (player == nullptr) co_return;
    // When the budget runs out the routine goes on to Play even if the player is not prepared.
    while (!player->isPrepared() && budget > 0.0f) {
        co_await engine::WaitForNextFrame{};
        budget -= engine::Time::unscaledDeltaTime();
    }
    player->SetPlaybackSpeed(initialPlaybackSpeed);
    if (engine::RawImage* target = _videoTarget.Get()) {
        target->SetTexture(player->texture());
        target->SetEnabled(true);
    }
    player->Play();
    player->SetTime(initialTime);
    if (engine::Slider* bar = _scrollbar.Get()) bar->SetValueWithoutNotify(initialTime);
    // Staying here keeps the routine running, and so IsStarting true, until the seek shows in the
    // player's time or the budget is spent.
    while (std::abs(player->time() - static_cast<double>(initialTime)) > StartTimeTolerance && budget > 0.0f) {
        co_await engine::WaitForNextFrame{};
        budget -= engine::Time::unscaledDeltaTime();
    }
}

void VideoView::Pause() {
    if (engine::VideoPlayer* player = _videoPlayer.Get()) player->Pause();
}

void VideoView::Resume() {
    if (engine::VideoPlayer* player = _videoPlayer.Get()) player->Play();
}

bool VideoView::IsPaused() const {
    const engine::VideoPlayer* player = _videoPlayer.Get();
    // Anything other than playing counts as paused, including no player, a stopped one or one not
    // yet started.
    return player == nullptr || !player->isPlaying();
}

void VideoView::Stop() {
    // The routine goes first; one still waiting would otherwise wake on a later frame and call
    // Play on the stopped player.
    if (mStartRoutine.IsRunning()) StopRoutine(mStartRoutine);
    if (engine::VideoPlayer* player = _videoPlayer.Get()) player->Stop();
    if (engine::RawImage* target = _videoTarget.Get()) {
        target->SetTexture(nullptr);
        target->SetEnabled(false);
    }
}

void VideoView::OnVideoEvent(const VideoTimelineEventMarker& marker) {
    engine::VideoPlayer* player = _videoPlayer.Get();
    if (player == nullptr) return;
    player->SetPlaybackSpeed(marker.PlaybackSpeed);
    // A marker without a duration changes only the speed. With 1.5 the video pauses and Update
    // resumes it after about 1.5 seconds of game time.
    if (marker.PauseDuration > 0.0f) {
        player->Pause();
        mPauseTimer = marker.PauseDuration;
    }
}

void VideoView::Update() {
    engine::VideoPlayer* player = _videoPlayer.Get();
    if (mPauseTimer > 0.0f) {
        mPauseTimer -= engine::Time::deltaTime();
        if (mPauseTimer < 0.0f && player != nullptr) player->Play();
    }
    // The overlay advances only with a playing video, so it stands still during a hold as well.
    if (player != nullptr && player->isPlaying()) {
        if (kiln::PlayablesController* overlay = _uiOverlayTrack.Get()) overlay->SetTime(player->time(), true);
    }
}

void VideoView::LateUpdate() {
    if (mPauseTimer > 0.0f) return;
    // With the hold at 0.05 and frames of 0.02 seconds, the bar is left alone for three frames and
    // follows the video again on the fourth.
    if (mIsScrollSeekTimer > 0.0f) {
        mIsScrollSeekTimer -= engine::Time::deltaTime();
        return;
    }
    const engine::VideoPlayer* player = _videoPlayer.Get();
    engine::Slider* bar = _scrollbar.Get();
    if (player != nullptr && bar != nullptr && player->isPlaying() && player->length() > 0.0) {
        // Setting the value without notifying keeps this from reaching OnScrubbed, which would
        // seek the video on every frame. At 15 seconds of a 60 second video the bar stands at
        // 0.25; the length check above avoids dividing by zero.
        bar->SetValueWithoutNotify(static_cast<float>(std::clamp(player->time() / player->length(), 0.0, 1.0)));
    }
}

void VideoView::OnScrubbed(float value) {
    engine::VideoPlayer* player = _videoPlayer.Get();
    if (player == nullptr || !player->isPrepared()) return;
    // The reverse of the bar's mapping: 0.25 on a 60 second video seeks to 15 seconds. An
    // unprepared player was turned away above.
    player->SetTime(player->length() * static_cast<double>(value));
    mIsScrollSeekTimer = ScrollSeekHoldSeconds;
    // Scrubbing ends an event's hold, and the video plays on from the new position even if it was
    // paused.
    mPauseTimer = 0.0f;
    if (!player->isPlaying()) player->Play();
}

// ---------------------------------------------------------------------------
// The controller

VideoDialogController::VideoDialogController() {
    _backHandler = BackHandlerType::Transition;
    _backTransition.TransitionType = UITransitionType::Back;
}

void VideoDialogController::OnFirstTimeAddedToHeirarchy() {
    UIViewControllerOf<VideoView>::OnFirstTimeAddedToHeirarchy();
    // Built once, so changing _url afterwards has no effect. A relative _url is appended to the
    // folder, while an absolute one replaces it, as path's / operator does.
    mURL = (std::filesystem::path(engine::StreamingAssets::Path()) / _url).generic_string();
    mCloseHandler = [this] { OnClosePressed(); };
    mReplayHandler = [this] { OnReplayPressed(); };
}

void VideoDialogController::OnBeforeTransitionIn() {
    VideoView* view = View();
    if (view == nullptr) return;
    view->Setup(mURL);
    mWasFocusPaused = false;
    if (Localisation != nullptr) Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void VideoDialogController::OnTransitionInComplete() {
    VideoView* view = View();
    if (view == nullptr) return;
    if (engine::Button* close = view->CloseButton.Get()) mCloseListener = close->onClick.AddListener(mCloseHandler);
    // Continue shares the close handler, so both buttons leave the dialog.
    if (engine::Button* next = view->ContinueButton.Get()) mContinueListener = next->onClick.AddListener(mCloseHandler);
    if (engine::Button* replay = view->ReplayButton.Get()) mReplayListener = replay->onClick.AddListener(mReplayHandler);
    // Set before playback is requested, so that an error raised during the start reaches the
    // controller.
    view->ErrorReceived = [this](const std::string& message) { OnErrorReceived(message); };
    view->PlayWhenReady(0.0f, 1.0f);
}

void VideoDialogController::OnFocusLost(bool /*wasStolen*/) {
    VideoView* view = View();
    // Only a video this call pauses is flagged. One that was already paused stays unflagged, and
    // regaining focus then leaves it alone.
    if (view != nullptr && !view->IsPaused()) {
        view->Pause();
        mWasFocusPaused = true;
    }
}

void VideoDialogController::OnFocusRegained(const std::string& /*focusTag*/) {
    VideoView* view = View();
    if (view != nullptr && mWasFocusPaused && view->IsPaused()) {
        mWasFocusPaused = false;
        view->Resume();
    }
}

void VideoDialogController::OnBeforeTransitionOut() {
    VideoView* view = View();
    if (view == nullptr) return;
    view->Stop();
    // Resetting the id through the reference makes a second detach harmless and leaves the fields
    // ready for the next time the dialog is shown.
    auto detach = [](engine::Button* button, int& id) {
        if (button != nullptr && id != 0) button->onClick.RemoveListener(id);
        id = 0;
    };
    detach(view->CloseButton.Get(), mCloseListener);
    detach(view->ContinueButton.Get(), mContinueListener);
    detach(view->ReplayButton.Get(), mReplayListener);
    view->ErrorReceived = nullptr;
}

void VideoDialogController::OnClosePressed() { TransitionBack(); }

void VideoDialogController::OnReplayPressed() {
    if (VideoView* view = View()) view->PlayWhenReady(0.0f, 1.0f);
}

void VideoDialogController::OnErrorReceived(const std::string& errorMessage) {
    Logger::LogError(name() + ": " + errorMessage);
    TransitionBack();
}

}  // namespace kiln
