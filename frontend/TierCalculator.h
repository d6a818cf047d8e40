#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/Component.h"
#include "race/ui/AverageTracker.h"

namespace kiln {

class PerformanceSettings;

// Measures the device: applies the quality tiers one after another from the
// lowest and keeps climbing while the frame rate under a tier stays at
// PassFPS or more. Lives in the tutorial race scene; the tiering screen
// steps it once per rendered frame with the unscaled frame time.
class TierCalculator : public engine::Component {
public:
    enum class States { Idle = 0, Running = 1, Success = 2, Failed = 3 };

    std::int32_t PassFPS = 28;
    float MaximumDeltaTime = 1.0f / 15.0f;
    std::int32_t FramesBetweenTestsCount = 10;
    float TestDuration = 1.0f;
    std::int32_t CalculatedTierIndex = -1;
    States State = States::Idle;
    std::int32_t CurrentTestTierIndex = 0;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TierCalculator>(*this); }

    // std::invalid_argument naming "performanceSettings" for null;
    // std::logic_error while a test runs.
    void Begin(PerformanceSettings* performanceSettings);
    void TestTier(std::int32_t index);
    void Step(float deltaTime);
    void Finish(std::int32_t calculatedTierIndex, bool success);

    // Whether automatic collection is held (the headless runtime has none to
    // suspend; the flag shows the measurement's span).
    bool CollectionSuspended() const { return mCollectionSuspended; }

private:
    void Result(std::int32_t tierIndex);

    std::int32_t mBestPassTier = -1;
    std::int32_t mFramesBetweenTests = 0;
    float mTestTimer = 0.0f;
    AverageFPSTracker mTracker;
    PerformanceSettings* mPerformanceSettings = nullptr;
    bool mCollectionSuspended = false;
};

}  // namespace kiln
