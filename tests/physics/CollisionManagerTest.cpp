/*
 * Checks how a CollisionManager answers queries against a hierarchy built over the track's shapes:
 * a ray gets the first mesh hit in walk order, and a chassis gets ground contacts, wall contacts
 * and overlapping triggers gathered in a CollisionTracker. Tests place shapes on engine objects,
 * hand them over with SetEnvironmentCollision, query, then compare shapes and counts. The
 * hierarchy has to be set before a query can find anything, while switches such as HitByRaycast
 * are read at query time and may change afterwards. Several expectations rest on the order in
 * which the hierarchy yields its shapes, so positions and list order matter.
 */
#include "physics/CollisionManager.h"

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::LogType;
using engine::Vector3;
using kiln::testing::MakeBox;
using kiln::testing::MakeChassis;
using kiln::testing::MakeCubeWall;
using kiln::testing::MakeFlatSquare;

// The engine is declared first, so it is built before the log capture and the manager and outlives
// both; the fixtures need it running to create their objects. A new instance is made for each
// test, so no track or log line carries over.
class CollisionManagerTest : public ::testing::Test {
protected:
    engine::Engine mEngine;
    engine::LogCapture mLog;
    CollisionManager mManager;

    // Sets a track without magnetic fields. A test that replaces its shapes must call this again
    // before the next query, or the manager still holds the old ones.
    void SetTrack(std::vector<ICollisionShape*> shapes) { mManager.SetEnvironmentCollision(shapes, {}); }
};

// Two squares at different heights split into a root and two leaves, hence three nodes with one
// item each, while the single field needs one node. The build lines end in elapsed time and shape
// count: "0, 2" for the squares, "0, 1" for the field.
TEST_F(CollisionManagerTest, SetUpLogsBuildTimesAndStatistics) {
    BvhTriangleMeshShape* low = MakeFlatSquare(5.0f, 0.0f);
    BvhTriangleMeshShape* high = MakeFlatSquare(5.0f, 1.0f);
    BoxShape* field = MakeBox(Vector3::Zero(), Vector3::One(), true);
    const std::vector<ICollisionShape*> shapes = {low, high};
    const std::vector<ICollisionShape*> fields = {field};
    mManager.SetEnvironmentCollision(shapes, fields);
    ASSERT_NE(mManager.TrackBVH, nullptr);
    ASSERT_NE(mManager.MagneticFieldBVH, nullptr);
    EXPECT_EQ(mManager.TrackBVH->Nodes.size(), 3u);
    EXPECT_EQ(mManager.MagneticFieldBVH->Nodes.size(), 1u);

    // The engine runs on a manual clock here, so no real time passes.
    const std::vector<engine::LogLine> lines = mLog.Lines();
    // An assert, since the indexing below would run past the end with fewer lines. The track gives
    // a build line and a statistics line, the fields a build line only.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Type, LogType::Info);
    EXPECT_EQ(lines[0].Message, "bvhBuilder.Create(trackCollisionShapes): 0, 2");
    EXPECT_EQ(lines[1].Message, "TrackBVH: MaxDepth: 0, MaxNodeItems: 1");
    EXPECT_EQ(lines[2].Message, "bvhBuilder.Create(magneticFields): 0, 1");
}

// Covers two states with nothing to find: a manager that was never given a track, and one given an
// empty list.
TEST_F(CollisionManagerTest, WithoutATrackNothingIsFound) {
    ChassisShape* chassis = MakeChassis(0.02f);
    CollisionTracker tracker(32, 32);
    mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::Zero, tracker);
    EXPECT_EQ(tracker.GroundManifold.ContactCount(), 0);
    // Filled with values that are not the defaults, so the null shape and zero distance below show
    // that a miss resets the result instead of leaving it untouched.
    RaycastResult result(chassis, Vector3(1, 2, 3), 4.0f, Vector3(0, 1, 0));
    EXPECT_FALSE(mManager.Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 10.0f, result));
    EXPECT_EQ(result.Shape, nullptr);
    EXPECT_EQ(result.Distance, 0.0f);

    SetTrack({});
    mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::Zero, tracker);
    EXPECT_EQ(tracker.GroundManifold.ContactCount(), 0);
    EXPECT_FALSE(mManager.Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 10.0f, result));
}

// Two flat squares, one at y = 0 (low) and one at y = 1 (high). The track
// hierarchy splits them on y with the greater half first, so every walk
// reaches the high one first.
TEST_F(CollisionManagerTest, RaycastAnswersTheFirstHitInWalkOrder) {
    // The three flags apply to the high square only; the low one keeps its defaults and serves as
    // the fallback when the high one is skipped.
    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float distance;
        bool highHitByRaycast;
        bool highActive;
        bool highCollidable;
        int expected;  // 0 none, 1 low, 2 high
        float expectedDistance;
    };
    // Distances follow from the heights: from y = -5 upward the low square is 5 away and the high
    // one 6, and from y = 5 downward the high one is 4 away. A length of 3 stops at y = 2 and
    // misses, while a length of 4 ends on y = 1 and counts, so the limit is inclusive. Corners and
    // edges count as hits too, but a ray lying in a square's plane does not.
    const Case cases[] = {
        {"upward: the high one though the low one is nearer", {1, -5, 2}, {0, 1, 0}, 10, true, true, true, 2, 6},
        {"downward", {1, 5, 2}, {0, -1, 0}, 10, true, true, true, 2, 4},
        {"the high one invisible to rays", {1, -5, 2}, {0, 1, 0}, 10, false, true, true, 1, 5},
        {"inactive shapes are still hit", {1, -5, 2}, {0, 1, 0}, 10, true, false, true, 2, 6},
        {"not collidable is still hit", {1, -5, 2}, {0, 1, 0}, 10, true, true, false, 2, 6},
        {"too short", {1, 5, 2}, {0, -1, 0}, 3, true, true, true, 0, 0},
        {"ending exactly on the surface", {1, 5, 2}, {0, -1, 0}, 4, true, true, true, 2, 4},
        {"through a corner", {5, 5, 5}, {0, -1, 0}, 10, true, true, true, 2, 4},
        {"along an edge", {5, 5, 0.5f}, {0, -1, 0}, 10, true, true, true, 2, 4},
        {"in the plane of the high one", {-10, 1, 0}, {1, 0, 0}, 20, true, true, true, 0, 0},
    };
    BvhTriangleMeshShape* low = MakeFlatSquare(5.0f, 0.0f);
    BvhTriangleMeshShape* high = MakeFlatSquare(5.0f, 1.0f);
    SetTrack({low, high});
    // The hierarchy is built once, before the loop, so the flags set here take effect without a
    // rebuild. Each case sets all three, so nothing leaks from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        high->HitByRaycast = c.highHitByRaycast;
        high->gameObject()->SetActive(c.highActive);
        high->Collidable = c.highCollidable;
        RaycastResult result;
        const bool hit = mManager.Raycast(c.origin, c.direction, c.distance, result);
        EXPECT_EQ(hit, c.expected != 0);
        const ICollisionShape* expectedShape = c.expected == 0 ? nullptr : c.expected == 1 ? low : high;
        EXPECT_EQ(result.Shape, expectedShape);
        EXPECT_NEAR(result.Distance, c.expectedDistance, 1e-5f);
        if (hit) {
            // The winding's normal, not turned toward the ray.
            EXPECT_EQ(result.Normal, Vector3(0, 1, 0));
            // The hit point must lie on the plane of the expected square, which also catches a
            // right shape paired with the wrong point.
            EXPECT_NEAR(result.Point.y, c.expected == 1 ? 0.0f : 1.0f, 1e-6f);
        }
    }
}

// A track of overlapping squares at several heights among many walls and
// boxes: rays skip the subtrees that hold no mesh, and must still answer
// what the full walk of the hierarchy answers (the first mesh in walk order
// that is hit).
TEST_F(CollisionManagerTest, RaysAnswerAsTheFullWalkAmongWallsAndBoxes) {
    std::vector<ICollisionShape*> shapes;
    std::vector<BvhTriangleMeshShape*> squares;
    // Squares are 6 wide and 4 apart, so neighbours overlap by 2 in x, and their heights cycle
    // through 0, 0.25 and 0.5. A ray in an overlap can hit two of them, which makes the walk order
    // matter.
    for (int i = 0; i < 7; ++i) {
        BvhTriangleMeshShape* square = MakeFlatSquare(3.0f, 0.0f);
        square->transform()->SetPosition(Vector3(4.0f * static_cast<float>(i), 0.25f * static_cast<float>(i % 3), 0.0f));
        squares.push_back(square);
    }
    // Two rows of obstacles run along the sides of the squares, x from -4 to 31.4. Every third one
    // is a box, alternately trigger and solid, and the others are walls; none of them may ever
    // answer a ray.
    for (int i = 0; i < 60; ++i) {
        const float x = -4.0f + 0.6f * static_cast<float>(i);
        const float z = (i % 2 == 0 ? -3.5f : 3.5f) + 0.1f * static_cast<float>(i % 5);
        if (i % 3 == 0) {
            shapes.push_back(MakeBox(Vector3(x, 0.5f, z), Vector3(0.5f, 1.0f, 0.5f), i % 6 == 0));
        } else {
            shapes.push_back(MakeCubeWall(Vector3(x, 0.5f, z), ConvexHullBVH::Types::BoxString));
        }
        // Meshes at scattered places in the shape list, so that they sit in
        // different subtrees.
        if (i % 9 == 4) {
            // The condition holds for i = 4, 13, 22, 31, 40, 49 and 58, seven times for seven
            // squares, so back() is never called on an empty vector. Squares are taken from the
            // end, the one at x = 24 first.
            shapes.push_back(squares.back());
            squares.pop_back();
        }
    }
    for (BvhTriangleMeshShape* square : squares) shapes.push_back(square);
    SetTrack(shapes);
    ASSERT_NE(mManager.TrackBVH, nullptr);

    // The hierarchy's own segment walk, every leaf's items in order.
    const auto fullWalk = [&](Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
        // The callback returns true to end the walk at the first hit, so a later mesh cannot
        // overwrite the result, and false to go on to the next leaf.
        bool hit = false;
        mManager.TrackBVH->FindOverlapping(origin, direction, distance, [&](std::span<ICollisionShape* const> items) {
            for (ICollisionShape* shape : items) {
                BvhTriangleMeshShape* mesh = shape->AsTriangleMesh();
                // Only HitByRaycast is consulted, not Collidable or the active state, to match the
                // rule that inactive and non-collidable meshes are still hit.
                if (mesh != nullptr && mesh->HitByRaycast && mesh->PerformRaycast(origin, direction, distance, result)) {
                    hit = true;
                    return true;
                }
            }
            return false;
        });
        return hit;
    };
    // The last has a component whose reciprocal overflows: its box tests do
    // not grow with the box, so it walks every node that holds a mesh.
    const Vector3 directions[] = {{0, -1, 0}, {0, 1, 0}, Vector3(0.3f, -1.0f, 0.2f).Normalized(),
                                  Vector3(-1.0f, -0.1f, 0.0f).Normalized(), {1e-39f, -1.0f, 0.0f}};
    int hits = 0;
    int rays = 0;
    for (const Vector3 direction : directions) {
        // About 90 by 16 origins for each direction, reaching past the outer edges of the squares
        // so that some rays miss. The uneven steps keep most origins off the meshes' edges.
        for (float x = -4.0f; x <= 29.0f; x += 0.37f) {
            for (float z = -4.0f; z <= 4.0f; z += 0.53f) {
                // The start height depends on the direction so that a ray of length 4 crosses the
                // squares: straight down it runs from y = 2.1 to -1.9, straight up from -1.9 to
                // 2.1. The shallow direction starts near y = 0.3, already below the squares at
                // 0.5.
                const Vector3 origin(x, -direction.y * 2.0f + 0.1f, z);
                RaycastResult expected;
                RaycastResult actual;
                const bool expectedHit = fullWalk(origin, direction, 4.0f, expected);
                const bool actualHit = mManager.Raycast(origin, direction, 4.0f, actual);
                ++rays;
                hits += actualHit ? 1 : 0;
                // An assert, so the first disagreement ends the test instead of repeating over
                // thousands of rays. The values below are compared exactly, without a tolerance.
                ASSERT_EQ(actualHit, expectedHit) << origin.x << " " << origin.z;
                if (expectedHit) {
                    EXPECT_EQ(actual.Shape, expected.Shape) << origin.x << " " << origin.z;
                    EXPECT_EQ(actual.Point, expected.Point);
                    EXPECT_EQ(actual.Distance, expected.Distance);
                }
            }
        }
    }
    // Both answers occur often, so the comparison means something.
    EXPECT_GT(hits, rays / 4);
    // At least one ray has to miss, or a Raycast that reported a hit every time would pass
    // unnoticed.
    EXPECT_LT(hits, rays);
}

// The key has three ranks: Quad walls, then BoxString walls, then everything else as equals. Equal
// keys keep their walk order, so the sort changes nothing among meshes, boxes and bare walls.
TEST_F(CollisionManagerTest, CandidateOrderIsAWellFormedStableKey) {
    using Comparer = CollisionManager::ContactGeneratorContext::CollisionShapeComparer;
    CompositeConvexHullShape* quad = MakeCubeWall(Vector3::Zero(), ConvexHullBVH::Types::Quad);
    CompositeConvexHullShape* boxString = MakeCubeWall(Vector3::Zero(), ConvexHullBVH::Types::BoxString);
    // Bare walls never get Initialise, so they have no hull hierarchy to take a type from. The
    // comparer must still accept them and ranks them with the meshes.
    CompositeConvexHullShape* bare = engine::GameObject::Create()->AddComponent<CompositeConvexHullShape>();
    CompositeConvexHullShape* bare2 = engine::GameObject::Create()->AddComponent<CompositeConvexHullShape>();
    BvhTriangleMeshShape* mesh = MakeFlatSquare(1.0f, 0.0f);
    BvhTriangleMeshShape* mesh2 = MakeFlatSquare(1.0f, 0.0f);
    BoxShape* box = MakeBox(Vector3::Zero(), Vector3::One(), false);

    const Comparer comparer;
    // Antisymmetric where the pairwise rule is not (two bare walls, a mesh
    // against a bare wall).
    EXPECT_EQ(comparer.Compare(bare, bare2), 0);
    EXPECT_EQ(comparer.Compare(mesh, bare), 0);
    EXPECT_EQ(comparer.Compare(bare, mesh), 0);
    EXPECT_LT(comparer.Compare(quad, boxString), 0);
    EXPECT_LT(comparer.Compare(boxString, mesh), 0);
    EXPECT_GT(comparer.Compare(box, quad), 0);

    CollisionManager::ContactGeneratorContext context;
    // Quad and boxString move to the front from places 5 and 3; the other five stay in the order
    // mesh, bare, box, mesh2, bare2. An unstable sort could swap those and change which contacts
    // are found first.
    const std::vector<ICollisionShape*> walkOrder = {mesh, bare, box, boxString, mesh2, quad, bare2};
    const std::vector<ICollisionShape*> expected = {quad, boxString, mesh, bare, box, mesh2, bare2};
    for (std::size_t i = 0; i < walkOrder.size(); ++i) {
        context.Candidates[i] = walkOrder[i];
    }
    // The array is filled directly here, so the count has to be set by hand before sorting.
    context.CandidateCount = static_cast<int>(walkOrder.size());
    context.SortCandidates();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(context.Candidates[i], expected[i]) << i;
    }
}

// The wall spans x from -1.42 to -0.42 and the chassis starts at -0.5, so they overlap by 0.08 in
// x but 0.22 in y. The shallowest way out is therefore sideways, through the wall's face.
TEST_F(CollisionManagerTest, QuadWallHitFaceOnEndsTheGroundContacts) {
    // The wall sits left of the chassis's centre and lower than the road, so
    // the hierarchy walk reaches the road first; the sort puts the wall ahead.
    struct Case {
        ConvexHullBVH::Types mode;
        int groundContacts;
    };
    // Without the stop, six ground contacts: two bottom corners lie on the
    // road's shared diagonal and count for both its triangles.
    for (const Case c : {Case{ConvexHullBVH::Types::Quad, 0}, Case{ConvexHullBVH::Types::BoxString, 6}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        BvhTriangleMeshShape* road = MakeFlatSquare(5.0f, 0.0f);
        CompositeConvexHullShape* wall = MakeCubeWall(Vector3(-0.92f, -0.3f, 0.0f), c.mode);
        ChassisShape* chassis = MakeChassis(0.02f);
        SetTrack({road, wall});
        CollisionTracker tracker(32, 32);
        mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::Zero, tracker);
        EXPECT_EQ(tracker.GroundManifold.ContactCount(), c.groundContacts);
        EXPECT_GT(tracker.WallManifold.ContactCount(), 0);
        // Each turn builds its own scene, and the next SetTrack replaces the shapes before another
        // detection runs.
        for (engine::GameObject* o : {road->gameObject(), wall->gameObject(), chassis->gameObject()}) {
            engine::Object::DestroyImmediate(o);
        }
    }
}

// The box reaches from z = 0.4 to 1.4 and the chassis to z = 0.5, so they overlap by 0.1 in each
// case, and only speed and the Trigger flag decide the outcome.
TEST_F(CollisionManagerTest, TriggerBoxesBySpeed) {
    struct Case {
        const char* name;
        float kph;
        bool trigger;
        bool overlapping;
        bool wallContacts;
    };
    // The minimum is 30 for each box. It is compared with the size of the speed, so -40 passes,
    // and 30 itself is enough. A box that is not a trigger stays solid at 100, whatever its
    // minimum.
    const Case cases[] = {
        {"below its minimum speed: solid", 20.0f, true, false, true},
        {"reversing fast enough: a trigger", -40.0f, true, true, false},
        {"at exactly the minimum", 30.0f, true, true, false},
        {"a solid box", 100.0f, false, false, true},
    };
    ChassisShape* chassis = MakeChassis(0.02f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxShape* box = MakeBox(Vector3(0.0f, 0.4f, 0.9f), Vector3(2, 2, 1), c.trigger, 30.0f);
        SetTrack({box});
        CollisionTracker tracker(32, 32);
        mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::FromKPH(c.kph), tracker);
        EXPECT_EQ(tracker.OverlappingTriggers.Count, c.overlapping ? 1 : 0);
        if (c.overlapping) {
            EXPECT_EQ(tracker.OverlappingTriggers[0], box);
        }
        // A box is either a trigger or a solid wall in one detection, never both, so the two
        // expectations are opposites in each case.
        EXPECT_EQ(tracker.WallManifold.ContactCount() > 0, c.wallContacts);
        engine::Object::DestroyImmediate(box->gameObject());
    }
}

// All shapes share a box centre, so the track hierarchy is one leaf and the
// walk gives them in list order: the trigger comes after what ends the
// contact search.
TEST_F(CollisionManagerTest, TriggersAreTestedAfterTheContactSearchEnds) {
    struct Case {
        const char* name;
        bool quadWall;
        int groundCapacity;
    };
    // The road alone would give six ground contacts, so a capacity of 4 fills up before the road
    // is done. In the second case there is room for 32, and the wall ends the search instead.
    const Case cases[] = {
        {"ground manifold full", false, 4},
        {"Quad wall hit face on", true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BvhTriangleMeshShape* road = MakeFlatSquare(5.0f, 0.0f);
        CompositeConvexHullShape* wall = MakeCubeWall(Vector3::Zero(), ConvexHullBVH::Types::Quad);
        BoxShape* checkpoint = MakeBox(Vector3::Zero(), Vector3(2, 2, 2), true);
        ChassisShape* chassis = MakeChassis(0.02f);
        if (c.quadWall) {
            SetTrack({road, wall, checkpoint});
        } else {
            SetTrack({road, checkpoint});
        }
        // Guards the premise: with more than one node the walk might not follow list order, and
        // the checkpoint might no longer come last.
        ASSERT_EQ(mManager.TrackBVH->Nodes.size(), 1u);
        CollisionTracker tracker(c.groundCapacity, 32);
        mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::FromKPH(50.0f), tracker);
        // Zero with the Quad wall, because sorting puts it ahead of the road although the road is
        // listed first.
        EXPECT_EQ(tracker.GroundManifold.ContactCount(), c.quadWall ? 0 : 4);
        ASSERT_EQ(tracker.OverlappingTriggers.Count, 1);
        EXPECT_EQ(tracker.OverlappingTriggers[0], checkpoint);
        for (engine::GameObject* o :
             {road->gameObject(), wall->gameObject(), checkpoint->gameObject(), chassis->gameObject()}) {
            engine::Object::DestroyImmediate(o);
        }
    }
}

TEST_F(CollisionManagerTest, CandidatesBeyondSixtyFourAreDroppedWithOneErrorLine) {
    ChassisShape* chassis = MakeChassis(0.02f);
    std::vector<ICollisionShape*> triggers;
    // Boxes are 1 m wide and shifted by 0.01 each. The last spans x from 0.14 to 1.14 and still
    // overlaps the chassis, so all 65 qualify and exactly one is dropped.
    for (int i = 0; i < 65; ++i) {
        triggers.push_back(MakeBox(Vector3(0.01f * static_cast<float>(i), 0.5f, 0.0f), Vector3::One(), true));
    }
    SetTrack(triggers);
    // Drops what the set-up logged, so the error count below covers the detection alone.
    mLog.Clear();
    // Room for 80 triggers, more than the 65 boxes, so the limit of 64 must come from the
    // candidate list and not from the tracker.
    CollisionTracker tracker(32, 80);
    mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::Zero, tracker);
    EXPECT_EQ(tracker.OverlappingTriggers.Count, 64);
    EXPECT_EQ(mLog.Count(LogType::Error), 1);
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Intersecting items full - will be missing collision items!"));
}

// Contacts obey the active state and Collidable but ignore HitByRaycast, the reverse of what rays
// do.
TEST_F(CollisionManagerTest, GroundContactsHonourTheMeshSwitches) {
    struct Case {
        const char* name;
        bool active;
        bool collidable;
        bool hitByRaycast;
        int contacts;
    };
    const Case cases[] = {
        {"collidable", true, true, true, 4},
        {"invisible to rays still collides", true, true, false, 4},
        {"not collidable", true, false, true, 0},
        {"inactive", false, true, true, 0},
    };
    ChassisShape* chassis = MakeChassis(0.02f);
    BvhTriangleMeshShape* road = MakeFlatSquare(5.0f, 0.0f);
    // Off the shared diagonal, so each bottom vertex lies over one triangle.
    chassis->transform()->SetPosition(Vector3(2.0f, 0.48f, -2.0f));
    // The track is set once; the switches changed in the loop must take effect without building it
    // again.
    SetTrack({road});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        road->gameObject()->SetActive(c.active);
        road->Collidable = c.collidable;
        road->HitByRaycast = c.hitByRaycast;
        CollisionTracker tracker(32, 32);
        mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::Zero, tracker);
        EXPECT_EQ(tracker.GroundManifold.ContactCount(), c.contacts);
        // With each corner over a single triangle, recorded vertices and contacts match one to
        // one.
        EXPECT_EQ(tracker.CollidingChassisVertices.Count, c.contacts);
    }
}

}  // namespace
}  // namespace kiln
