#pragma once

#include <cstdint>

#include "race/RaceManager.h"

namespace kiln {

class Player;

// What the restart hint shows on: its overlay and the HUD's restart button.
// The race screens implement it over the screen manager and the touch binding.
class IRestartHintView {
public:
    virtual ~IRestartHintView() = default;
    virtual void ShowHintOverlay() = 0;
    // Only when the overlay has or is gaining focus.
    virtual void HideHintOverlay() = 0;
    // The restart button's attention state (the restart flag alone) on or off.
    virtual void SetRestartAttention(bool on) = 0;
};

// The car's state the hint watches, read once per frame.
struct RestartHintCarState {
    float Speed = 0.0f;  // m/s
    bool WithinTrackBounds = true;
    bool IsOffTrack = false;
    std::int32_t NumCollisions = 0;
    float LastCollisionSpeed = 0.0f;  // m/s

    // None of the car's rules: a car that cannot be read never fires the hint.
    static RestartHintCarState FromPlayer(const Player* player);
};

// Draws attention to the restart button when the car is stuck, off the track
// or hitting walls, and shows a hint overlay. Editor-set thresholds.
class RestartTutorialRunner {
public:
    float _stuckSpeed = 10.0f;
    float _offTrackDuration = 3.0f;
    float _stuckDuration = 3.0f;
    float _collisionTriggerStrength = 15.0f;
    float _attentionTimerSeconds = 3.0f;

    bool Enabled = false;
    bool DidFire = false;

    // Each frame; only while enabled, not paused and racing.
    void Evaluate(IRestartHintView& view, const RestartHintCarState& car, float frameTime, bool paused,
                  RaceManager::RaceStage stage);
    void Reset(IRestartHintView& view);
    void HideOverlay(IRestartHintView& view) { view.HideHintOverlay(); }

    float StuckTimer() const { return mStuckTimer; }
    float OffTrackTimer() const { return mOffTrackDuration; }
    float AttentionTimer() const { return mAttentionTimer; }

private:
    bool mHasShownOverlay = false;
    std::int32_t mNumCollisions = 0;
    float mStuckTimer = 0.0f;
    float mOffTrackDuration = 0.0f;
    float mAttentionTimer = 0.0f;
};

}  // namespace kiln
