/*
 * Checks a moving average over a fixed number of samples and a frame rate counter built on total
 * time.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "race/ui/AverageTracker.h"

namespace kiln {
namespace {

TEST(AverageTracker, NewestSampleFirstOldestDropsOut) {
    AverageTracker seven(7);
    seven.SetAverage(10);
    EXPECT_EQ(seven.Average, 10.0f);
    seven.AddValue(3);
    // SetAverage counts as seven samples of 10, one of which gives way: (6 · 10 + 3) / 7 = 9.
    EXPECT_EQ(seven.Average, 9.0f);

    AverageTracker three(3);
    for (const float v : {1.0f, 2.0f, 3.0f}) three.AddValue(v);
    EXPECT_EQ(three.Average, 2.0f);
    three.AddValue(7);  // 1 drops out
    EXPECT_EQ(three.Average, 4.0f);
    EXPECT_THROW(AverageTracker(0), std::invalid_argument);
}

TEST(AverageFPSTracker, TruncatedFramesPerSecondInSinglePrecision) {
    AverageFPSTracker tracker;
    // With no frames recorded the answer is 0, not a division by zero.
    EXPECT_EQ(tracker.AverageFPS(), 0);
    const struct {
        int Frames;
        float Length;
        int Fps;
    } cases[] = {{30, 1.0f / 30.0f, 29}, {60, 1.0f / 60.0f, 60}, {3, 0.05f, 20}};
    // Thirty frames of 1/30 s add up in float to slightly more than 1 s, so the rate falls just
    // under 30 and truncates to 29.
    for (const auto& c : cases) {
        tracker.Reset();
        for (int i = 0; i < c.Frames; ++i) tracker.Record(c.Length);
        EXPECT_EQ(tracker.FramesRecorded, c.Frames);
        EXPECT_EQ(tracker.AverageFPS(), c.Fps) << c.Frames;
    }
    tracker.Reset();
    EXPECT_EQ(tracker.TotalTime, 0.0f);
    EXPECT_EQ(tracker.FramesRecorded, 0);
    EXPECT_EQ(tracker.AverageFPS(), 0);
}

}  // namespace
}  // namespace kiln
