/*
 * Exercises the path by which background work gets back to the main thread: closures are posted
 * from any thread, wait in the dispatcher, and run when the main thread pumps. Delays go through
 * the same pump and are measured on a supplied clock, so the tests move time by hand instead of
 * sleeping. Cancellation tokens cut across both sides, ending a delay early or keeping a queued
 * pool job from starting. The last test checks that an engine frame pumps its own dispatcher.
 */
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using std::chrono::milliseconds;

// A dispatcher on a clock the test moves by hand.
struct ManualClockDispatcher {
    // Declared before Dispatcher so that it holds 1000 before the clock function can be called.
    // That function captures this, so a copied or moved struct would go on reading the Now of the
    // original object.
    milliseconds Now{1000};
    MainThreadDispatcher Dispatcher{[this] { return Now; }};
};

TEST(MainThreadDispatcher, RunsPostedWorkInOrderAndDefersWorkPostedDuringAPump) {
    MainThreadDispatcher dispatcher;
    std::vector<std::string> ran;
    dispatcher.Post([&] { ran.push_back("a"); });
    dispatcher.Post([&] {
        ran.push_back("b");
        dispatcher.Post([&] { ran.push_back("posted during pump"); });
    });
    dispatcher.Post([&] { ran.push_back("c"); });

    // Pump returns how many items it ran. The closure posted by "b" waits for the next call,
    // giving 3, then 1, then 0; work that keeps posting more work therefore cannot hold a pump
    // forever.
    EXPECT_EQ(dispatcher.Pump(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dispatcher.Pump(), 1);
    EXPECT_EQ(ran.back(), "posted during pump");
    EXPECT_EQ(dispatcher.Pump(), 0);
}

TEST(MainThreadDispatcher, WorkPostedFromOtherThreadsRunsOnTheMainThread) {
    MainThreadDispatcher dispatcher;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::vector<int> values;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // ranOn and values need no lock, because the closures that write to them run one
                // after another inside Pump, not on the posting threads.
                dispatcher.Post([&, t, i] {
                    ranOn.push_back(std::this_thread::get_id());
                    values.push_back(t * 100 + i);
                });
            }
        });
    }
    // Joining first puts all 4 * 100 posts ahead of the pump; without it the count could fall
    // short of 400.
    for (std::thread& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(dispatcher.Pump(), 400);
    // The values t * 100 + i cover 0 to 399 without overlap, so a set of 400 shows that nothing
    // was lost or run twice.
    EXPECT_EQ(std::set<int>(values.begin(), values.end()).size(), 400u);
    for (std::thread::id id : ranOn) {
        ASSERT_EQ(id, mainThread);
    }
}

TEST(MainThreadDispatcher, ThrowingWorkIsLoggedAndThePumpGoesOn) {
    MainThreadDispatcher dispatcher;
    LogCapture capture;
    bool after = false;
    dispatcher.Post([] { throw std::runtime_error("bad work"); });
    dispatcher.Post([&] { after = true; });
    EXPECT_NO_THROW(dispatcher.Pump());
    EXPECT_TRUE(after);
    // The logged text is the exception's type name followed by its message.
    EXPECT_TRUE(capture.Contains(LogType::Exception, "std::runtime_error: bad work"));
}

TEST(MainThreadDispatcher, PumpBelongsToTheMainThreadAndIsNotReentrant) {
    MainThreadDispatcher dispatcher;
    // The expectation sits inside the thread's function because an exception that escaped it would
    // terminate the process.
    std::thread other([&] { EXPECT_THROW(dispatcher.Pump(), std::logic_error); });
    other.join();

    LogCapture capture;
    // The inner Pump throws, and the outer one treats that like any failing work: it logs the
    // exception and returns normally, hence one log entry and no throw here.
    dispatcher.Post([&] { dispatcher.Pump(); });
    dispatcher.Pump();
    EXPECT_EQ(capture.Count(LogType::Exception), 1);
    // An empty function is refused at the call to Post, where the caller can still be found,
    // rather than later in the pump.
    EXPECT_THROW(dispatcher.Post({}), std::invalid_argument);
}

TEST(MainThreadDispatcher, DelayCompletesInTheFirstPumpAfterItRunsOut) {
    ManualClockDispatcher clock;
    std::vector<std::string> done;
    // With the clock at 1000 the three deadlines are 1100, 1050 and 1000. The pump at 1000
    // completes the last, the pump at 1099 completes the second, and the pump at 1100 completes
    // the first, since reaching the deadline exactly is enough.
    clock.Dispatcher.Delay(100, {}, [&](bool canceled) { done.push_back(canceled ? "100 canceled" : "100"); });
    clock.Dispatcher.Delay(50, {}, [&](bool canceled) { done.push_back(canceled ? "50 canceled" : "50"); });
    clock.Dispatcher.Delay(0, {}, [&](bool) { done.push_back("0"); });

    clock.Dispatcher.Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"0"}));
    clock.Now += milliseconds(99);
    clock.Dispatcher.Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"0", "50"}));
    clock.Now += milliseconds(1);
    clock.Dispatcher.Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"0", "50", "100"}));
    // A completed delay is dropped, so nothing is left to count.
    EXPECT_EQ(clock.Dispatcher.Pump(), 0);
    EXPECT_THROW(clock.Dispatcher.Delay(-1, {}, [](bool) {}), std::invalid_argument);
}

TEST(MainThreadDispatcher, DelaysThatRunOutTogetherCompleteByDeadlineAfterPostedWork) {
    ManualClockDispatcher clock;
    std::vector<std::string> done;
    clock.Dispatcher.Delay(30, {}, [&](bool) { done.push_back("30"); });
    clock.Dispatcher.Delay(10, {}, [&](bool) { done.push_back("10 first"); });
    clock.Dispatcher.Delay(10, {}, [&](bool) { done.push_back("10 second"); });
    clock.Dispatcher.Post([&] { done.push_back("posted"); });
    // At 1030 all three delays are due at once. Posted work goes first although it was added last,
    // then the deadlines 1010, 1010 and 1030, with equal ones in the order they were added.
    clock.Now += milliseconds(30);
    clock.Dispatcher.Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"posted", "10 first", "10 second", "30"}));
}

TEST(Cancellation, CancelledTokenEndsADelayEarlyAtTheNextPump) {
    ManualClockDispatcher clock;
    CancellationTokenSource source;
    std::vector<std::string> done;
    clock.Dispatcher.Delay(1000, source.Token(), [&](bool canceled) { done.push_back(canceled ? "canceled" : "elapsed"); });
    clock.Dispatcher.Delay(1000, {}, [&](bool canceled) { done.push_back(canceled ? "other canceled" : "other elapsed"); });
    clock.Dispatcher.Pump();
    EXPECT_TRUE(done.empty());

    std::thread([&] { source.Cancel(); }).join();  // any thread may cancel
    EXPECT_TRUE(source.IsCancellationRequested());
    // The clock still stands at 1000, so the token alone ends the first delay. Its callback runs
    // in this pump with true, not inside Cancel on the cancelling thread.
    clock.Dispatcher.Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"canceled"}));
    clock.Now += milliseconds(1000);
    clock.Dispatcher.Pump();
    // The cancelled delay is gone and does not report again when its original deadline passes.
    EXPECT_EQ(done, (std::vector<std::string>{"canceled", "other elapsed"}));
}

TEST(Cancellation, TokensShareTheSourceFlagAndOutliveIt) {
    CancellationToken none;
    EXPECT_FALSE(none.CanBeCanceled());
    EXPECT_FALSE(none.IsCancellationRequested());

    // Declared outside the block so that it is still there to be asked after the source has been
    // destroyed.
    CancellationToken kept;
    {
        CancellationTokenSource source;
        kept = source.Token();
        CancellationToken copy = kept;
        EXPECT_TRUE(copy.CanBeCanceled());
        EXPECT_FALSE(copy.IsCancellationRequested());
        source.Cancel();
        // Cancelling twice is allowed and changes nothing.
        source.Cancel();
        EXPECT_TRUE(copy.IsCancellationRequested());
    }
    EXPECT_TRUE(kept.IsCancellationRequested());
}

TEST(WorkerPool, RunsJobsOnItsThreadsAndCarriesResultsAndErrors) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.ThreadCount(), 3);
    std::vector<std::future<std::thread::id>> ids;
    for (int i = 0; i < 30; ++i) {
        ids.push_back(pool.Submit([] { return std::this_thread::get_id(); }));
    }
    std::set<std::thread::id> threads;
    for (auto& id : ids) {
        threads.insert(id.get());
    }
    // An upper bound and not an equality: a quick worker may take several jobs, so some threads
    // may get none.
    EXPECT_LE(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    std::future<int> value = pool.Submit([] { return 6 * 7; });
    std::future<void> failing = pool.Submit([] { throw std::runtime_error("job failed"); });
    EXPECT_EQ(value.get(), 42);
    // The job's exception is kept in its future and rethrown by get, leaving the pool thread
    // running.
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_THROW(WorkerPool(0), std::invalid_argument);
}

TEST(WorkerPool, CancelledTokenKeepsAQueuedJobFromStarting) {
    WorkerPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the pool's single thread, so the next job has to stay in the queue until release is
    // set.
    std::future<void> blocker = pool.Submit([released] { released.wait(); });

    CancellationTokenSource source;
    bool ran = false;
    std::future<void> queued = pool.Submit([&ran] { ran = true; }, source.Token());
    source.Cancel();
    // Must come after Cancel. In the other order the worker could start the queued job before the
    // token was cancelled.
    release.set_value();
    blocker.get();
    EXPECT_THROW(queued.get(), OperationCanceledError);
    EXPECT_FALSE(ran);
}

TEST(WorkerPool, ResultReachesTheMainThreadThroughTheDispatcher) {
    MainThreadDispatcher dispatcher;
    std::thread::id deliveredOn;
    int delivered = 0;
    {
        WorkerPool pool(2);
        pool.Submit([&dispatcher, &deliveredOn, &delivered] {
            const int result = 7;
            // result is captured by value because the job has returned, and its locals are gone,
            // by the time Pump runs this closure.
            dispatcher.Post([&, result] {
                deliveredOn = std::this_thread::get_id();
                delivered = result;
            });
        });
    }  // destruction waits for the job
    // Leaving the block has destroyed the pool, so the post has already happened and the count of
    // 1 does not depend on timing.
    EXPECT_EQ(dispatcher.Pump(), 1);
    EXPECT_EQ(delivered, 7);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace engine

namespace {

TEST(EngineDispatcher, PostedWorkRunsAtTheServiceStageOfTheNextFrame) {
    engine::Engine engine;
    std::vector<std::string> order;
    engine.AddFrameHook(engine::FrameHook::Services, [&] { order.push_back("hook"); });
    std::thread worker([&] { engine.dispatcher().Post([&] { order.push_back("posted"); }); });
    worker.join();
    EXPECT_TRUE(order.empty());
    engine.RunFrame(0.02f, 0.02);
    // The hook was registered before the work was posted, yet runs second: the frame pumps the
    // dispatcher ahead of its Services hooks.
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "hook"}));

    bool done = false;
    engine.dispatcher().Delay(1000, {}, [&](bool) { done = true; });
    engine.RunFrame(0.5f, 0.5);
    EXPECT_FALSE(done);
    engine.RunFrame(0.5f, 0.5);
    EXPECT_TRUE(done);  // the delay follows the engine's clock, not the wall
}

}  // namespace
