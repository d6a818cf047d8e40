#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {

// A particle emitter reduced to the state game code sets and reads: playing
// or paused, the emission rate multiplier, the constant x force over
// lifetime, and how far it was advanced. Nothing is simulated or drawn.
class ParticleSystem : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ParticleSystem>(*this); }

    bool isPlaying() const { return mPlaying; }
    bool isPaused() const { return mPaused; }
    bool isEmitting() const { return mPlaying && !mPaused; }

    void Play() {
        mPlaying = true;
        mPaused = false;
        ++mPlayCount;
    }
    void Pause() {
        if (mPlaying) mPaused = true;
    }
    // Stops emitting and clears the particles alive.
    void Stop() {
        mPlaying = false;
        mPaused = false;
        mAlive = 0.0f;
    }
    // Advances by hand (this system, and its children's when asked).
    void Simulate(float dt, bool withChildren = true) {
        Advance(dt);
        if (!withChildren) return;
        // Walked in place: the car's effects step their smoke every frame.
        gameObject()->ForEachComponentInChildren<ParticleSystem>(true, [this, dt](ParticleSystem* child) {
            if (child != this) child->Advance(dt);
        });
    }

    float emissionRateMultiplier = 1.0f;
    // The constant x of force over lifetime.
    float forceOverLifetimeX = 0.0f;

    float simulatedTime() const { return mSimulatedTime; }
    // Particles emitted and not cleared: rate × multiplier × simulated time.
    float particleCount() const { return mAlive; }
    int playCount() const { return mPlayCount; }
    float rateOverTime = 10.0f;

private:
    void Advance(float dt) {
        mSimulatedTime += dt;
        if (mPlaying && !mPaused) mAlive += rateOverTime * emissionRateMultiplier * dt;
    }

    bool mPlaying = false;
    bool mPaused = false;
    float mSimulatedTime = 0.0f;
    float mAlive = 0.0f;
    int mPlayCount = 0;
};

}  // namespace engine
