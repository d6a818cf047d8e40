/*
 * Measures a race by listening to it while driving the engine frame by frame. Handlers subscribed
 * in the constructor count fixed steps and collect split times; Run clears those counters,
 * restarts the race, renders frames until the local player finishes or the limit is reached, and
 * copies the counters into a Result. The handlers stay subscribed between runs, so one runner can
 * run the same race repeatedly, and the race must outlive the runner because the destructor
 * unsubscribes from it.
 */
#include "race/RaceRunner.h"

#include <cstring>

#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "vehicles/Vehicle.h"

namespace kiln {

RaceRunner::RaceRunner(engine::Engine& engine, RaceComponents& race, float frameTime)
    : mEngine(engine), mRace(race), mFrameTime(frameTime) {
    // Clearing the vector in Run keeps this capacity, so up to 64 splits are stored without a
    // reallocation during the race.
    mSplits.reserve(64);
    mStepToken = mRace.PhysicsSimulation().PreTransformUpdateEventHandlers.Subscribe([this] {
        // Runs after the race manager's part of the step: the step that ends
        // the countdown (and adds no clock time) still counts as countdown.
        if (!mCountdownOver) {
            ++mCountdownSteps;
            mCountdownOver = mRace.RaceManager->Stage != RaceManager::RaceStage::Countdown;
        }
        ++mSteps;
    });
    if (Player* player = mRace.LocalPlayer(); player != nullptr && player->Behaviour() != nullptr) {
        mSplitToken = player->Behaviour()->OnCheckpointCrossed.Subscribe(
            [this](RaceBehaviour&) { mSplits.push_back(mRace.RaceManager->CurrentRaceTime()); });
        mFinishToken = player->Behaviour()->OnFinished.Subscribe([this](RaceBehaviour&) {
            if (mStepsAtFinish < 0) mStepsAtFinish = mSteps;
        });
    }
}

RaceRunner::~RaceRunner() {
    mRace.PhysicsSimulation().PreTransformUpdateEventHandlers.Unsubscribe(mStepToken);
    if (Player* player = mRace.LocalPlayer(); player != nullptr && player->Behaviour() != nullptr) {
        player->Behaviour()->OnCheckpointCrossed.Unsubscribe(mSplitToken);
        player->Behaviour()->OnFinished.Unsubscribe(mFinishToken);
    }
}

RaceRunner::Result RaceRunner::Run(float maxRaceSeconds) {
    mSteps = mCountdownSteps = 0;
    mStepsAtFinish = -1;
    mCountdownOver = false;
    mSplits.clear();
    mRace.ResetRace();
    mRace.StartRace();
    Result result;
    Player* player = mRace.LocalPlayer();
    // The limit is compared with the race clock, which stands still during the countdown, so
    // countdown time does not use it up. It is checked once per frame, so the clock can pass it by
    // part of a frame.
    const std::int32_t limit = static_cast<std::int32_t>(maxRaceSeconds * 1000.0f);
    while (player != nullptr && !player->Finished && mRace.RaceManager->CurrentRaceTime() < limit) {
        // The race runs its own fixed steps; the engine's are not wanted.
        mEngine.RunFrame(mFrameTime, mFrameTime, 0);
        ++result.Frames;
    }
    result.Finished = player != nullptr && player->Finished;
    result.FinishTime = player != nullptr ? player->FinishTime : -1;
    result.Splits = mSplits;
    // A frame can hold several fixed steps, and those after the finish still raise mSteps. The
    // count saved by the finish handler leaves them out; without a finish the total is used.
    result.Steps = mStepsAtFinish >= 0 ? mStepsAtFinish : mSteps;
    result.CountdownSteps = mCountdownSteps;
    result.SimulatedSeconds = static_cast<double>(result.Steps) * static_cast<double>(RaceComponents::FixedStep);
    // Taken before FinishRace so that nothing it changes on the car enters the hash. It describes
    // the state at the end of the last frame, which can be later than the finishing step.
    result.StateHash = StateHash();
    mRace.FinishRace();
    return result;
}

std::uint64_t RaceRunner::StateHash() const {
    // FNV-1a over the raw bits, so any difference in any bit shows.
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            // Shifting takes the bytes from low to high whatever the machine's byte order: 1.0f,
            // or 0x3f800000, is mixed as 00, 00, 80, 3f.
            hash ^= (bits >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    Player* player = mRace.LocalPlayer();
    // Without a car the starting value is returned unmixed, so such runs all hash alike.
    if (player == nullptr || !player->Vehicle) return hash;
    const engine::Transform& transform = player->Vehicle->transform();
    const engine::Vector3 p = transform.position();
    const engine::Quaternion q = transform.rotation();
    const engine::Rigidbody& body = player->Vehicle->Rigidbody();
    const engine::Vector3 v = body.velocity();
    const engine::Vector3 w = body.angularVelocity();
    for (float value : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z,
                        mRace.RaceManager->CurrentRaceTimeSeconds()}) {
        mix(value);
    }
    return hash;
}

}  // namespace kiln
