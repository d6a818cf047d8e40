/*
 * Checks the fixed-capacity containers that collision results are collected in, without an engine
 * or a scene. A manifold takes contacts until it is full and then throws, and clearing resets its
 * count but neither its capacity nor its slots. A tracker combines several such lists and clears
 * them together.
 */
#include "physics/CollisionInfo.h"
#include "physics/CollisionManifold.h"
#include "physics/CollisionTracker.h"
#include "physics/RaycastResult.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kiln {
namespace {

using engine::Vector3;

TEST(CollisionManifold, HasSpaceUntilFullAndClearKeepsCapacity) {
    CollisionManifold manifold(32);
    // Stops at 31 of 32, so HasSpace is checked on both sides of the last free slot.
    for (int i = 0; i < 31; ++i) {
        manifold.AddContact({Vector3(static_cast<float>(i), 0.0f, 0.0f), Vector3::Up(), -0.01f * i});
    }
    EXPECT_TRUE(manifold.HasSpace());
    manifold.AddContact({Vector3(31.0f, 0.0f, 0.0f), Vector3::Up(), 0.0f});
    EXPECT_FALSE(manifold.HasSpace());
    // A full manifold throws instead of dropping or overwriting a contact, so callers should ask
    // HasSpace first. The failed call leaves the count at 32.
    EXPECT_THROW(manifold.AddContact({}), std::out_of_range);
    EXPECT_EQ(manifold.ContactCount(), 32);

    // Read back in the order added.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(manifold.GetContact(i).Point.x, static_cast<float>(i));
    }

    manifold.Clear();
    EXPECT_EQ(manifold.ContactCount(), 0);
    EXPECT_EQ(manifold.MaxContactCount(), 32);
    EXPECT_TRUE(manifold.HasSpace());
    EXPECT_EQ(manifold.GetContact(5).Point.x, 5.0f);  // stale slot below the capacity
    // Reads are bounded by the capacity, not the count: index 5 works on a cleared manifold, index
    // 32 does not.
    EXPECT_THROW(manifold.GetContact(32), std::out_of_range);
}

TEST(CollisionTracker, CapacitiesAndClear) {
    struct Case {
        int contacts;
        int triggers;
    };
    // The second case uses two different sizes, so swapped constructor arguments would show. The
    // vertex list holds 32 in both.
    for (const Case c : {Case{32, 32}, Case{8, 4}}) {
        CollisionTracker tracker(c.contacts, c.triggers);
        EXPECT_EQ(tracker.BumpStopManifold.MaxContactCount(), c.contacts);
        EXPECT_EQ(tracker.WallManifold.MaxContactCount(), c.contacts);
        EXPECT_EQ(tracker.GroundManifold.MaxContactCount(), c.contacts);
        EXPECT_EQ(tracker.OverlappingTriggers.MaxCount(), c.triggers);
        EXPECT_EQ(tracker.CollidingChassisVertices.MaxCount(), 32);

        // One entry goes into each of the five lists, so a Clear that forgot one would leave the
        // sum above zero.
        tracker.GroundManifold.AddContact({});
        tracker.WallManifold.AddContact({});
        tracker.BumpStopManifold.AddContact({});
        tracker.OverlappingTriggers.Add(nullptr);
        tracker.CollidingChassisVertices.Add(3);
        tracker.Clear();
        EXPECT_EQ(tracker.GroundManifold.ContactCount() + tracker.WallManifold.ContactCount() +
                      tracker.BumpStopManifold.ContactCount() + tracker.OverlappingTriggers.Count +
                      tracker.CollidingChassisVertices.Count,
                  0);
    }
}

}  // namespace
}  // namespace kiln
