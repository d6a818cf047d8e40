/*
 * Checks how log lines are filtered by severity and handed to listeners, including listeners that
 * throw, remove themselves, or come and go while other threads write. A LogCapture collects the
 * lines that a test then inspects. Filter and listeners belong to the static Log and outlive a
 * single test, so the fixture restores the filter and tests remove the listeners they add.
 */
#include "engine/log/Log.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { mSavedFilter = Log::Filter(); }
    // Runs even when a fatal assertion ends a test early, so a narrowed filter cannot drop lines
    // in later tests.
    void TearDown() override { Log::SetFilter(mSavedFilter); }

private:
    LogType mSavedFilter = LogType::Info;
};

TEST_F(LogTest, FilterDropsLinesBelowItsLevel) {
    // One row per filter level, with the count expected of each kind. Under Warning, for example,
    // the Info line is dropped and the other three arrive.
    struct Case {
        LogType Filter;
        int Info, Warning, Error, Exception;
    };
    const Case cases[] = {
        {LogType::Info, 1, 1, 1, 1},
        {LogType::Warning, 0, 1, 1, 1},
        {LogType::Error, 0, 0, 1, 1},
        {LogType::Exception, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LogTypeName(c.Filter));
        // New for each row, so counts do not add up across rows.
        LogCapture capture;
        Log::SetFilter(c.Filter);
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        Log::Exception("x", "at somewhere");
        EXPECT_EQ(capture.Count(LogType::Info), c.Info);
        EXPECT_EQ(capture.Count(LogType::Warning), c.Warning);
        EXPECT_EQ(capture.Count(LogType::Error), c.Error);
        EXPECT_EQ(capture.Count(LogType::Exception), c.Exception);
    }
}

TEST_F(LogTest, ListenerGetsMessageStackTraceAndKind) {
    LogCapture capture;
    Log::Error("plain error");
    Log::Exception("boom", "frame 1\nframe 2");
    // Given an exception object, the message is built from its type name and its what() text.
    Log::Exception(std::out_of_range("index 7"));
    const std::vector<LogLine> lines = capture.Lines();
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Type, LogType::Error);
    EXPECT_EQ(lines[0].Message, "plain error");
    EXPECT_EQ(lines[0].StackTrace, "");
    EXPECT_EQ(lines[1].Type, LogType::Exception);
    EXPECT_EQ(lines[1].StackTrace, "frame 1\nframe 2");
    EXPECT_EQ(lines[2].Message, "std::out_of_range: index 7");
}

TEST_F(LogTest, ThrowingListenerDoesNotStopOthersOrTheWriter) {
    LogCapture capture;
    const int id = Log::AddListener([](std::string_view, std::string_view, LogType) { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(Log::Error("still delivered"));
    Log::RemoveListener(id);
    EXPECT_TRUE(capture.Contains(LogType::Error, "still delivered"));
}

TEST_F(LogTest, ListenerMayRemoveItselfWhileRunning) {
    std::atomic<int> calls{0};
    // Declared before the lambda, which captures it by reference: the value is assigned once
    // AddListener returns and read only when a line is logged.
    int id = 0;
    id = Log::AddListener([&](std::string_view, std::string_view, LogType) {
        ++calls;
        // A removal that waited for running calls to end would hang here, since it is made from
        // inside such a call.
        EXPECT_TRUE(Log::RemoveListener(id));
    });
    LogCapture capture;  // keeps the lines off stderr
    Log::Error("first");
    Log::Error("second");
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(Log::RemoveListener(id));
}

// Eight writers at once, while a ninth thread adds and removes listeners: the
// steady listener sees every line exactly once, and a listener is never
// called after its removal returned.
TEST_F(LogTest, EveryLineReachesListenersFromEightThreads) {
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 2000;
    LogCapture capture;

    std::atomic<bool> writing{true};
    std::atomic<int> callsAfterRemoval{0};
    std::thread churn([&] {
        while (writing.load()) {
            // Held by shared pointer, so that a call arriving too late would still read a live
            // flag and be counted.
            auto removed = std::make_shared<std::atomic<bool>>(false);
            const int id = Log::AddListener([removed, &callsAfterRemoval](std::string_view, std::string_view, LogType) {
                if (removed->load()) {
                    ++callsAfterRemoval;
                }
            });
            std::this_thread::yield();
            Log::RemoveListener(id);
            // Set only once RemoveListener has returned. A call that sees true therefore began, or
            // was still running, after the removal.
            removed->store(true);
        }
    });

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                Log::Write(i % 2 == 0 ? LogType::Error : LogType::Exception,
                           "w" + std::to_string(t) + ":" + std::to_string(i), "trace");
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Stopped only after the writers are joined, so listeners keep changing during all of the
    // writing.
    writing.store(false);
    churn.join();

    const std::vector<LogLine> lines = capture.Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    std::set<std::string> seen;
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.StackTrace, "trace");
        seen.insert(line.Message);
    }
    // The size check alone would miss one line lost and another doubled; the set of distinct
    // messages catches that.
    EXPECT_EQ(seen.size(), lines.size());
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

}  // namespace
}  // namespace engine
