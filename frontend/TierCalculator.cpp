/*
 * Runs a small state machine that Begin starts at tier 0 and Step advances frame by frame: settle,
 * measure, then judge the average. A pass moves on to the next available tier; a failure falls
 * back to the last tier that passed, or to 0. Result and Finish both end the run and lift the
 * collection flag, after which Step does nothing until Begin is called again.
 */
#include "frontend/TierCalculator.h"

#include <algorithm>
#include <stdexcept>

#include "vehicles/PerformanceSettings.h"

namespace kiln {

void TierCalculator::Begin(PerformanceSettings* performanceSettings) {
    if (performanceSettings == nullptr) throw std::invalid_argument("performanceSettings");
    if (State == States::Running) throw std::logic_error("Cannot not begin test when already running");
    // Only a start that goes ahead suspends collection: a refused one would never restore it.
    mCollectionSuspended = true;
    mPerformanceSettings = performanceSettings;
    mBestPassTier = -1;
    State = States::Running;
    TestTier(0);
}

void TierCalculator::TestTier(std::int32_t index) {
    CurrentTestTierIndex = index;
    if (mPerformanceSettings != nullptr) mPerformanceSettings->ApplyTier(index);
    mFramesBetweenTests = FramesBetweenTestsCount;
    mTestTimer = TestDuration;
    mTracker.Reset();
}

void TierCalculator::Step(float deltaTime) {
    if (State != States::Running) return;
    // One hitch counts for at most MaximumDeltaTime: with the default 1/15 s, a 0.5 s stall is
    // recorded as about 0.067 s.
    const float dt = std::min(deltaTime, MaximumDeltaTime);
    // A tier change settles first: FramesBetweenTestsCount + 1 frames go unmeasured.
    if (mFramesBetweenTests >= 0) {
        --mFramesBetweenTests;
        return;
    }
    if (mTestTimer > 0.0f) {
        mTracker.Record(dt);
        mTestTimer -= dt;
        return;
    }
    if (mTracker.AverageFPS() >= PassFPS) {
        const std::int32_t next = CurrentTestTierIndex + 1;
        if (mPerformanceSettings != nullptr && next < mPerformanceSettings->TierCount() &&
            mPerformanceSettings->DeviceTierIsAvailable(next)) {
            // The passed tier is kept before climbing, as the next may fail: tier 1 passing and
            // tier 2 failing gives 1.
            mBestPassTier = CurrentTestTierIndex;
            TestTier(next);
        } else {
            Result(CurrentTestTierIndex);
        }
    } else {
        Result(mBestPassTier >= 0 ? mBestPassTier : 0);
    }
}

void TierCalculator::Result(std::int32_t tierIndex) {
    mCollectionSuspended = false;
    CalculatedTierIndex = tierIndex;
    State = States::Success;
}

void TierCalculator::Finish(std::int32_t calculatedTierIndex, bool success) {
    mCollectionSuspended = false;
    CalculatedTierIndex = calculatedTierIndex;
    State = success ? States::Success : States::Failed;
}

}  // namespace kiln
