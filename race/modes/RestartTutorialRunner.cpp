/*
 * Decides frame by frame when to point the player to the restart button. FromPlayer takes a
 * snapshot of the car, and Evaluate adds it to running timers until a trigger starts an attention
 * period. While that period runs nothing new is measured; its end clears the timers, and Reset
 * also forgets that the hint was shown.
 */
#include "race/modes/RestartTutorialRunner.h"

#include <cmath>

#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "vehicles/VehicleController.h"

namespace kiln {

RestartHintCarState RestartHintCarState::FromPlayer(const Player* player) {
    RestartHintCarState state;
    const RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    const VehicleController* controller = player != nullptr ? player->Controller() : nullptr;
    if (rules == nullptr || controller == nullptr) {
        // Infinity is never below the stuck speed, and the remaining defaults describe a car on
        // the track without collisions.
        state.Speed = INFINITY;
        return state;
    }
    // Signed: backing away from a wall counts as stuck too.
    state.Speed = controller->Speed();
    state.WithinTrackBounds = rules->IsCarWithinTrackBounds();
    state.IsOffTrack = rules->IsOffTrack;
    state.NumCollisions = rules->NumCollisions;
    state.LastCollisionSpeed = rules->LastCollisionSpeed;
    return state;
}

void RestartTutorialRunner::Evaluate(IRestartHintView& view, const RestartHintCarState& car, float frameTime,
                                     bool paused, RaceManager::RaceStage stage) {
    if (!Enabled || paused || stage != RaceManager::RaceStage::Race) return;
    if (mAttentionTimer > 0.0f) {
        mAttentionTimer -= frameTime;
        // Landing exactly on 0 ends it too; otherwise the timers would stay
        // uncleared and the hint would fire again at once.
        if (mAttentionTimer <= 0.0f) {
            mStuckTimer = mOffTrackDuration = mAttentionTimer = 0.0f;
            view.HideHintOverlay();
            view.SetRestartAttention(false);
        }
        return;
    }
    // Neither timer falls back while the car recovers: separate slow moments add up.
    if (car.Speed < _stuckSpeed) mStuckTimer += frameTime;
    if (!car.WithinTrackBounds) mOffTrackDuration += frameTime;

    // IsOffTrack fires at once, the timers only when full: at the default 3 s, six slow frames of
    // 0.5 s are enough.
    const bool hard = car.IsOffTrack || mOffTrackDuration >= _offTrackDuration || mStuckTimer >= _stuckDuration;
    // The stored count changes only on firing, so a hit during the attention period can still fire
    // afterwards.
    const bool hit = car.NumCollisions > mNumCollisions && car.LastCollisionSpeed > _collisionTriggerStrength;
    if (!hard && !hit) return;
    DidFire = true;
    mNumCollisions = car.NumCollisions;
    mAttentionTimer = _attentionTimerSeconds;
    view.SetRestartAttention(true);
    // A collision alone opens the overlay only once per Reset; the other triggers open it each
    // time.
    if (hard || !mHasShownOverlay) view.ShowHintOverlay();
    mHasShownOverlay = true;
}

void RestartTutorialRunner::Reset(IRestartHintView& view) {
    if (mAttentionTimer > 0.0f) view.SetRestartAttention(false);
    view.HideHintOverlay();
    mHasShownOverlay = false;
    mNumCollisions = 0;
    mStuckTimer = mOffTrackDuration = mAttentionTimer = 0.0f;
    DidFire = false;
}

}  // namespace kiln
