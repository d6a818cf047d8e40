#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {

// A video screen. Nothing is decoded on this machine: the player keeps the
// state a real one reports. Preparing a source takes _preparationFrames
// frames; playing advances the time by the unscaled frame time times the
// playback speed up to _clipLength seconds, where it stops and reports the
// end; a seek is reported done one frame after it was asked for. Scene
// tiering switches the component off to stop video on low tiers.
class VideoPlayer : public Component, public Reflected {
    KILN_REFLECT(VideoPlayer)
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VideoPlayer>(*this); }

    // Scene video: the clip's name only.
    std::string clip;
    // The stand-in's clip: its length and how long preparing takes.
    float _clipLength = 10.0f;
    int _preparationFrames = 2;

    const std::string& url() const { return mUrl; }
    void SetUrl(std::string url);
    // Starts preparing the current source; an empty source reports an error.
    void Prepare();
    bool isPrepared() const { return mPrepared; }
    void Play();
    void Pause();
    // Back to the start, unprepared.
    void Stop();
    bool isPlaying() const { return mPlaying; }
    bool isPaused() const { return mPrepared && !mPlaying; }
    double time() const { return mTime; }
    // Clamped to the clip; ignored until the source is prepared.
    void SetTime(double time);
    double length() const { return mPrepared ? _clipLength : 0.0; }
    float playbackSpeed() const { return mPlaybackSpeed; }
    void SetPlaybackSpeed(float speed) { mPlaybackSpeed = speed; }
    // The picture the player renders into; set once prepared.
    const std::shared_ptr<const Texture>& texture() const { return mTexture; }

    std::function<void()> loopPointReached;
    std::function<void()> seekCompleted;
    std::function<void(const std::string& message)> errorReceived;

    // For the runner and tests: the decoder failing now.
    void RaiseError(const std::string& message);

protected:
    void Update() override;

private:
    std::string mUrl;
    bool mPreparing = false;
    bool mPrepared = false;
    bool mPlaying = false;
    bool mSeekPending = false;
    bool mPlayWhenPrepared = false;
    int mFramesPreparing = 0;
    double mTime = 0.0;
    float mPlaybackSpeed = 1.0f;
    std::shared_ptr<const Texture> mTexture;
};

}  // namespace engine
