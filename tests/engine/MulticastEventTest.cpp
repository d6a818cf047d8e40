#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/MulticastEvent.h"

namespace engine {
namespace {

// Handlers that change the list while it is being raised: each case must call
// exactly the handlers it lists, in order, and leave the list consistent.
TEST(MulticastEventTest, HandlersThatChangeTheListDuringARaiseSkipNobody) {
    MulticastEvent<int> event;
    std::vector<std::string> calls;
    MulticastEvent<int>::Token self = 0;
    MulticastEvent<int>::Token third = 0;
    self = event.Subscribe([&](int) {
        calls.push_back("self");
        // Unsubscribing itself must not destroy the running handler nor skip the next one.
        std::string keep = "captured text that outlives the erase";
        EXPECT_TRUE(event.Unsubscribe(self));
        calls.push_back(keep.substr(0, 8));
    });
    event.Subscribe([&](int) {
        calls.push_back("second");
        event.Unsubscribe(third);
        event.Subscribe([&](int) { calls.push_back("added"); });
    });
    third = event.Subscribe([&](int) { calls.push_back("third"); });

    event.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "captured", "second", "added"}));
    EXPECT_EQ(event.Count(), 2u);
    EXPECT_FALSE(event.Unsubscribe(self));
    EXPECT_FALSE(event.Unsubscribe(third));

    calls.clear();
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "added", "added"}));
}

TEST(MulticastEventTest, ARaiseInsideARaiseKeepsRemovedEntriesUntilTheOuterEnds) {
    MulticastEvent<> event;
    int inner = 0;
    int outer = 0;
    MulticastEvent<>::Token last = 0;
    event.Subscribe([&] {
        if (++outer == 1) {
            event.Unsubscribe(last);
            event.Invoke();
        }
    });
    last = event.Subscribe([&] { ++inner; });
    event.Invoke();
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(event.Count(), 1u);

    MulticastEvent<> copy = event;
    event.Invoke();
    copy.Invoke();
    EXPECT_EQ(outer, 4);
}

}  // namespace
}  // namespace engine
