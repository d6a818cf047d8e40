#include <gtest/gtest.h>

#include "core/review/RateAppManager.h"
#include "engine/device/Device.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"

#include <vector>

namespace kiln {
namespace {

class RateAppManagerTest : public ::testing::Test {
protected:
    RateAppManagerTest() {
        engine::StoreReview::Reset();
        engine::Device::SetPlatform(engine::RuntimePlatform::Android);
    }
    ~RateAppManagerTest() override {
        engine::Device::Reset();
        engine::StoreReview::Reset();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine.RunFrame(0.02f, 0.02, 0);
        }
    }
    // The callback captures the fixture by pointer, so it stays valid after the manager that
    // received it is gone.
    RateAppManager::Callback Record() {
        return [this](bool success) { results.push_back(success); };
    }

    engine::LogCapture capture;
    engine::Engine engine;
    std::vector<bool> results;
};

TEST_F(RateAppManagerTest, PrepareThenShowRunsTheStoreFlow) {
    // With a delay of 3, two frames leave the request pending and the next two, four in total,
    // complete it.
    engine::StoreReview::SetRequestOutcome(engine::ReviewErrorCode::NoError, 3);
    RateAppManager manager;
    manager.PrepareRateApp(Record());
    Frames(2);
    EXPECT_TRUE(results.empty());  // the store is still working
    Frames(2);
    EXPECT_EQ(results, (std::vector<bool>{true}));
    ASSERT_NE(manager.ReviewInfo(), nullptr);

    manager.ShowRateApp(Record());
    manager.ShowRateApp(Record());  // the same information may launch again
    Frames(2);
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(engine::StoreReview::LaunchCount(), 2);
    EXPECT_EQ(engine::StoreReview::LastLaunchedInfoId(), manager.ReviewInfo()->Id);
}

TEST_F(RateAppManagerTest, ShowBeforePreparingWarnsAndFailsOnce) {
    RateAppManager manager;
    manager.ShowRateApp(Record());
    Frames(2);
    // The refusal still reaches the callback, exactly once, and LaunchCount() below stays 0
    // because the store is not asked.
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "RateAppHandler not prepared: Android."));
    EXPECT_EQ(engine::StoreReview::LaunchCount(), 0);
}

TEST_F(RateAppManagerTest, FailedPreparationKeepsEarlierInformation) {
    RateAppManager manager;
    manager.PrepareRateApp(Record());
    Frames(2);
    const auto first = manager.ReviewInfo();
    ASSERT_NE(first, nullptr);

    engine::StoreReview::SetRequestOutcome(engine::ReviewErrorCode::NetworkError);
    manager.PrepareRateApp(Record());
    Frames(2);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "NetworkError"));
    // A failed request leaves the stored pointer alone, so the launch below still has information
    // to work with and fails only through its own InternalError.
    EXPECT_EQ(manager.ReviewInfo(), first);

    engine::StoreReview::SetLaunchOutcome(engine::ReviewErrorCode::InternalError);
    manager.ShowRateApp(Record());
    Frames(2);
    EXPECT_EQ(results, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "InternalError"));
}

TEST_F(RateAppManagerTest, OtherPlatformsAnswerAtOnceAndIosNever) {
    engine::Device::SetPlatform(engine::RuntimePlatform::LinuxHeadless);
    RateAppManager manager;
    manager.PrepareRateApp(Record());
    manager.ShowRateApp(Record());
    manager.ShowRateApp(nullptr);  // an absent callback is allowed
    // No frame has run yet, so both answers came inside the calls; the third call had no callback
    // to record.
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "ShowRateApp Unsupported platform: LinuxHeadless."));

    engine::Device::SetPlatform(engine::RuntimePlatform::IOS);
    results.clear();
    manager.PrepareRateApp(Record());
    manager.ShowRateApp(Record());
    Frames(3);
    EXPECT_TRUE(results.empty());
    // The count covers both halves of the test: neither LinuxHeadless nor IOS sent a request to
    // the store.
    EXPECT_EQ(engine::StoreReview::RequestCount(), 0);
}

TEST_F(RateAppManagerTest, ManagerDroppedWhileTheStoreWorksStillCallsBack) {
    {
        // The inner scope destroys the manager before any frame runs, so the answer arrives with
        // only the callback left.
        RateAppManager manager;
        manager.PrepareRateApp(Record());
    }
    Frames(2);
    EXPECT_EQ(results, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace kiln
