/*
 * Checks the fixed-capacity array's bounds rules, which use two different limits: adding and
 * indexing are checked against capacity, removal against Count. Clearing leaves old values
 * readable, whereas removal shifts later items down and resets the slot that falls free.
 */
#include "physics/FixedSizeArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kiln {
namespace {

TEST(FixedSizeArray, FillsToCapacityAndRefusesOneMore) {
    FixedSizeArray<int> a(32);
    EXPECT_EQ(a.Count, 0);
    EXPECT_EQ(a.MaxCount(), 32);
    EXPECT_FALSE(a.Full());
    for (int i = 0; i < 32; ++i) {
        ASSERT_FALSE(a.Full());
        a.Add(i);
    }
    EXPECT_TRUE(a.Full());
    EXPECT_THROW(a.Add(99), std::out_of_range);
    EXPECT_EQ(a.Count, 32);
    EXPECT_EQ(a[31], 31);
}

TEST(FixedSizeArray, ClearKeepsSlotsAndRemoveResetsVacatedSlot) {
    FixedSizeArray<std::string> a(4);
    a.Add("first");
    a.Add("second");
    a.Clear();
    EXPECT_EQ(a.Count, 0);
    EXPECT_EQ(a[0], "first");  // stale slot, read through the indexer

    a.Add("x");
    a.Add("y");
    // Clear left Count at 0, so "x" overwrote the stale "first" and "y" landed in slot 1, the slot
    // this call resets.
    a.RemoveAt(a.Count - 1);
    EXPECT_EQ(a.Count, 1);
    EXPECT_EQ(a[1], "");
}

TEST(FixedSizeArray, RemoveFirstKeepsOrderOfTheRest) {
    FixedSizeArray<int> a(3);
    a.Add(10);
    a.Add(20);
    a.Add(30);
    a.RemoveAt(0);
    ASSERT_EQ(a.Count, 2);
    EXPECT_EQ(a[0], 20);
    EXPECT_EQ(a[1], 30);
    EXPECT_EQ(a[2], 0);
}

TEST(FixedSizeArray, IndexIsCheckedAgainstCapacityOnly) {
    FixedSizeArray<int> a(2);
    a[1] = 7;  // beyond Count, within capacity: allowed
    EXPECT_EQ(a[1], 7);
    EXPECT_THROW(a[2], std::out_of_range);
    EXPECT_THROW(a[-1], std::out_of_range);
    // Writing slot 1 through the indexer left Count at 0, so there is no item to remove.
    EXPECT_THROW(a.RemoveAt(0), std::out_of_range);
}

struct Pair {
    int a = 0;
    float b = 0.0f;
};

TEST(FixedSizeArray, IndexerGivesReferenceForInPlaceChange) {
    FixedSizeArray<Pair> a(2);
    a.Add(Pair{1, 2.0f});
    a[0].b = 5.0f;
    EXPECT_EQ(a[0].b, 5.0f);
    FixedSizeArray<Pair> copy = a;
    copy[0].a = 9;
    EXPECT_EQ(a[0].a, 1);
    EXPECT_EQ(copy.Count, 1);
}

}  // namespace
}  // namespace kiln
