/*
 * Runs playback as a state machine without decoding: requests set flags, and Update acts on them
 * once per call. Preparation counts calls and then publishes a texture, after which playing moves
 * the clock. Flags are cleared before the matching callback runs, so a handler may call back into
 * the player.
 */
#include "engine/rendering/VideoPlayer.h"

#include <algorithm>

#include "engine/loop/Time.h"

namespace engine {

// Setting the current url again changes nothing, so playback goes on; another url needs Prepare or
// Play again.
void VideoPlayer::SetUrl(std::string url) {
    if (url == mUrl) return;
    mUrl = std::move(url);
    mPreparing = false;
    mPrepared = false;
    mPlaying = false;
    mTime = 0.0;
    mTexture.reset();
}

void VideoPlayer::Prepare() {
    if (mPrepared || mPreparing) return;
    if (mUrl.empty()) {
        RaiseError("The video player has no source.");
        return;
    }
    mPreparing = true;
    mFramesPreparing = 0;
}

void VideoPlayer::Play() {
    if (!mPrepared) {
        mPlayWhenPrepared = true;
        Prepare();
        return;
    }
    mPlaying = true;
}

// Cancels a pending Play too, but lets a preparation under way finish.
void VideoPlayer::Pause() {
    mPlayWhenPrepared = false;
    mPlaying = false;
}

void VideoPlayer::Stop() {
    mPlayWhenPrepared = false;
    mPreparing = false;
    mPrepared = false;
    mPlaying = false;
    mSeekPending = false;
    mTime = 0.0;
    mTexture.reset();
}

// Several seeks before the next Update give a single seekCompleted.
void VideoPlayer::SetTime(double time) {
    if (!mPrepared) return;
    mTime = std::clamp(time, 0.0, static_cast<double>(_clipLength));
    mSeekPending = true;
}

void VideoPlayer::RaiseError(const std::string& message) {
    mPlaying = false;
    mPreparing = false;
    if (errorReceived) errorReceived(message);
}

void VideoPlayer::Update() {
    // With the default of 2, the second Update completes preparation; returning there keeps the
    // clock at its start until the next one.
    if (mPreparing && ++mFramesPreparing >= _preparationFrames) {
        mPreparing = false;
        mPrepared = true;
        mTexture = std::make_shared<Texture>(Texture{mUrl, 1280, 720});
        if (mPlayWhenPrepared) {
            mPlayWhenPrepared = false;
            mPlaying = true;
        }
        return;
    }
    if (mSeekPending) {
        mSeekPending = false;
        if (seekCompleted) seekCompleted();
    }
    if (!mPlaying) return;
    mTime += static_cast<double>(Time::unscaledDeltaTime() * mPlaybackSpeed);
    if (mTime >= _clipLength) {
        // The time is pinned and playing ended before the callback, so a handler can loop with
        // SetTime(0) and Play.
        mTime = _clipLength;
        mPlaying = false;
        if (loopPointReached) loopPointReached();
    }
}

}  // namespace engine
