/*
 * Exercises a lock-free stack, first from one thread and then from many, and an atomic increment
 * on a plain integer field. In the threaded stack tests each pushed value is unique across threads
 * and serves as an index into a table of counts, so a lost item shows as 0 and one delivered twice
 * as 2. The tables are checked only after the threads are joined, when the stack must also be
 * empty.
 */
#include "engine/tasks/Interlocked.h"
#include "engine/tasks/LockFreeStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(LockFreeStack, PopsNewestFirstAndSnapshotsTopToBottom) {
    LockFreeStack<int> stack;
    EXPECT_FALSE(stack.TryPop().has_value());
    EXPECT_EQ(stack.Count(), 0);
    stack.Push(1);
    stack.Push(2);
    stack.Push(3);
    EXPECT_EQ(stack.Count(), 3);
    // A snapshot copies without removing: the pop below still returns 3.
    EXPECT_EQ(stack.Snapshot(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(stack.TryPop(), 3);
    // Goes on top of what is left, so 4 comes out before 2.
    stack.Push(4);
    EXPECT_EQ(stack.TryPop(), 4);
    EXPECT_EQ(stack.TryPop(), 2);
    EXPECT_EQ(stack.TryPop(), 1);
    EXPECT_FALSE(stack.TryPop().has_value());
    EXPECT_EQ(stack.Count(), 0);
}

// Eight pushers, while the main thread pops and walks snapshots: every value
// comes out exactly once and the count ends at zero.
TEST(LockFreeStack, ConcurrentPushesLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    LockFreeStack<std::shared_ptr<const int>> stack;
    std::atomic<int> finished{0};
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t) {
        pushers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Gives each thread its own block of numbers: thread 2 at i = 17 pushes 2 * 5000 +
                // 17 = 10017. The highest is 39999, the last index of seen.
                stack.Push(std::make_shared<const int>(t * kPerThread + i));
            }
            ++finished;
        });
    }

    // Plain ints are enough, as only the main thread pops.
    std::vector<int> seen(kThreads * kPerThread, 0);
    int snapshotsTaken = 0;
    auto drain = [&] {
        while (auto item = stack.TryPop()) {
            ++seen[static_cast<std::size_t>(**item)];
        }
    };
    while (finished.load() < kThreads) {
        for (const auto& item : stack.Snapshot()) {
            ASSERT_LT(*item, kThreads * kPerThread);
        }
        ++snapshotsTaken;
        drain();
    }
    for (std::thread& pusher : pushers) {
        pusher.join();
    }
    // Needed after the joins: a pusher may add its last items after the loop's final drain and
    // before the loop sees it finished.
    drain();

    EXPECT_EQ(stack.Count(), 0);
    EXPECT_GT(snapshotsTaken, 0);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

// Several poppers and snapshot walkers at once with pushers: the case whose
// node reclamation must not free what another reader still holds. Many short
// rounds, so that some stacks are destroyed with popped nodes still waiting.
TEST(LockFreeStack, ConcurrentPopsAndSnapshotsTakeEachItemOnce) {
    constexpr int kRounds = 40;
    constexpr int kPushers = 4;
    constexpr int kPoppers = 4;
    constexpr int kPerPusher = 500;
    for (int round = 0; round < kRounds; ++round) {
        LockFreeStack<int> stack;
        std::atomic<int> pushersDone{0};
        // Atomic because several poppers count at once, and a value wrongly popped twice could be
        // counted by two of them together.
        std::vector<std::atomic<int>> seen(kPushers * kPerPusher);
        std::vector<std::thread> threads;
        for (int t = 0; t < kPushers; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerPusher; ++i) {
                    stack.Push(t * kPerPusher + i);
                }
                ++pushersDone;
            });
        }
        for (int p = 0; p < kPoppers; ++p) {
            threads.emplace_back([&, p] {
                for (;;) {
                    // Read before draining, not after. A pusher counts itself done after its last
                    // push, so when this is true everything is already on the stack and the drain
                    // below leaves nothing. Read afterwards, it could miss items pushed in
                    // between.
                    const bool last = pushersDone.load() == kPushers;
                    if (p % 2 == 0) {
                        // The result is dropped; what matters is walking the nodes while other
                        // threads pop them.
                        stack.Snapshot();
                    }
                    while (auto item = stack.TryPop()) {
                        ++seen[static_cast<std::size_t>(*item)];
                    }
                    if (last) {
                        return;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(stack.Count(), 0);
        for (const std::atomic<int>& n : seen) {
            ASSERT_EQ(n.load(), 1) << "round " << round;
        }
    }
}

TEST(Interlocked, ConcurrentIncrementsOfAPlainFieldAreNotLost) {
    struct Record {
        std::int32_t InstanceCount = 1;
    } record;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&record] {
            for (int i = 0; i < 10000; ++i) {
                // A plain ++ here would be a data race and could lose steps. Starting from 1,
                // eight threads of 10000 increments give 80001.
                Interlocked::Increment(record.InstanceCount);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(Interlocked::Read(record.InstanceCount), 80001);
}

}  // namespace
}  // namespace engine
