/*
 * Checks race data that needs no track or car: the default config, the buckets of frame and GPU
 * time, the timed input table and the binding that plays it back. Each test builds its objects
 * directly and steps or queries them by hand. GPU times come from FrameTimingManager, whose static
 * state is shared between tests, so the timing tests reset it. The binding reads a parsed table
 * against a clock that the test owns.
 */
#include <gtest/gtest.h>

#include "engine/loop/FrameTimingManager.h"
#include "race/Player.h"
#include "race/RaceConfig.h"
#include "race/RaceTimings.h"
#include "race/controls/InputTable.h"
#include "race/controls/ReplayInputBinding.h"

namespace kiln {
namespace {

TEST(RaceConfig, TheDefaultConfigHasOnePlayerNoGhostsAndATwoSecondCountdown) {
    auto config = RaceConfig::CreateDefaultConfig("usa_easy_01", "USA_Easy_01", nullptr, RaceType::Daily, "p1", "Ann");
    EXPECT_EQ(config->GameOverCondition, RaceConfig::GameOverType::Automatic);
    EXPECT_EQ(config->RaceStartDuration, 2.0f);
    EXPECT_EQ(config->StartGridOffset, 0);
    ASSERT_EQ(config->Players.size(), 1u);
    EXPECT_EQ(config->Players[0].Id, "p1");
    EXPECT_EQ(config->Players[0].Name, "Ann");
    EXPECT_FALSE(config->Ghosts.has_value());
    EXPECT_EQ(config->RaceType, RaceType::Daily);
    // A player who has not finished has the time -1, which cannot be mistaken for a measured time
    // of 0.
    Player player(nullptr);
    EXPECT_FALSE(player.Finished);
    EXPECT_EQ(player.FinishTime, -1);
}

TEST(RaceTimings, FrameRatesAndGpuTimesFallIntoTheirBuckets) {
    RaceTimings timings;
    timings.Reset();
    ASSERT_EQ(timings.FPSBuckets.size(), 6u);
    ASSERT_EQ(timings.GPUTimingBuckets.size(), 11u);
    engine::FrameTimingManager::Reset();
    timings.Step(1.0f / 30.0f);   // bucket 0
    timings.Step(1.0f / 26.0f);   // bucket 4
    timings.Step(1.0f / 25.0f);   // 25 and below: the last
    timings.Step(1.0f / 10.0f);
    EXPECT_FLOAT_EQ(timings.FPSBuckets[0], 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(timings.FPSBuckets[4], 1.0f / 26.0f);
    // Buckets add up seconds, not frames: the steps at 25 and 10 frames per second share the last
    // one, giving 0.04 + 0.1 = 0.14.
    EXPECT_FLOAT_EQ(timings.FPSBuckets[5], 1.0f / 25.0f + 0.1f);
    // No captured GPU time: nothing counted.
    for (float bucket : timings.GPUTimingBuckets) EXPECT_EQ(bucket, 0.0f);

    struct Case {
        double Ms;
        int Bucket;
    };
    // The narrow buckets lie in the middle: 32 and 34 ms share bucket 5, while 31 falls below it
    // and 35 above. 1 and 90 ms land in the first and last of the 11.
    for (const Case c : {Case{32, 5}, Case{34, 5}, Case{31, 4}, Case{30, 4}, Case{35, 6}, Case{36, 6}, Case{1, 0},
                         Case{90, 10}}) {
        // Without this reset, cases that share a bucket, such as 32 and 34, would add up to 1.0
        // and miss the exact 0.5.
        timings.Reset();
        engine::FrameTimingManager::ReportFrameTiming({0.0, c.Ms});
        timings.Step(0.5f);
        EXPECT_EQ(timings.GPUTimingBuckets[static_cast<std::size_t>(c.Bucket)], 0.5f) << c.Ms;
    }
    // Drops the last reported GPU time, which would otherwise be counted by a later test's steps.
    engine::FrameTimingManager::Reset();
}

TEST(RaceTimings, TheSummaryTextListsEveryBucketWithTwoDecimals) {
    RaceTimings timings;
    timings.Reset();
    engine::FrameTimingManager::Reset();
    timings.Step(0.5f);
    // Set after the step, which counts time itself, so the text has a known value large enough to
    // need the thousands separator.
    timings.ElapsedTime = 1234.5f;
    EXPECT_EQ(timings.ToString(),
              "Elapsed: 1,234.50\nFPS(0.00,0.00,0.00,0.00,0.00,0.50)\n"
              "GPU(0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00)");
}

TEST(InputTable, RowsHoldUntilTheNextRowAndMalformedTablesNameTheLine) {
    const InputTable table = InputTable::Parse("# time steering throttle brake\n0 0 1 0\n1500 -0.5 1 0\r\n\n3000 0 0 1\n");
    ASSERT_EQ(table.Rows().size(), 3u);
    EXPECT_EQ(table.At(0).Throttle, 1.0f);
    EXPECT_EQ(table.At(1499).Steering, 0.0f);
    EXPECT_EQ(table.At(1500).Steering, -0.5f);
    EXPECT_EQ(table.At(99999).Brake, 1.0f);
    // Before the first row the input is neutral: the row at 100 asks for full throttle, but at 50
    // it is still 0.
    EXPECT_EQ(InputTable::Parse("100 0 1 0").At(50).Throttle, 0.0f);

    struct Bad {
        const char* Text;
        const char* Says;
    };
    // Lines count from 1. Equal times are refused as well as falling ones, and so are a decimal
    // comma and nan.
    for (const Bad bad : {Bad{"0 0 1", "line 1: expected 4 fields"}, Bad{"0 0 1 0\n0 0 1 0", "line 2: times must increase"},
                          Bad{"0 2 1 0", "line 1: steering 2 is outside"}, Bad{"x 0 1 0", "line 1: time"},
                          Bad{"0 0 1,5 0", "line 1: throttle"}, Bad{"0 0 nan 0", "line 1: throttle"}}) {
        try {
            InputTable::Parse(bad.Text);
            // Reached only when Parse accepts the bad text without throwing.
            ADD_FAILURE() << bad.Text;
        } catch (const InputTableError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.Says), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(InputTable::Load("/nonexistent/inputs.txt"), InputTableError);
}

TEST(ReplayInputBinding, FollowsTheRaceClock) {
    std::int32_t now = 0;
    // The clock captures now by reference, so assigning to now moves the race time. At 2500 the
    // row from 2000 still holds.
    ReplayInputBinding binding(InputTable::Parse("0 0 1 0\n2000 1 0 1"), [&now] { return now; });
    EXPECT_EQ(binding.Throttle(), 1.0f);
    now = 2500;
    EXPECT_EQ(binding.Steering(), 1.0f);
    EXPECT_EQ(binding.Brake(), 1.0f);
    EXPECT_FALSE(binding.AutoAccelerate());
}

}  // namespace
}  // namespace kiln
