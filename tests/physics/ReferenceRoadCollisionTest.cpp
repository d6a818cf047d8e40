#include "bench/ReferenceTrack.h"
#include "engine/loop/Engine.h"
#include "engine/math/Quaternion.h"
#include "physics/CollisionManager.h"
#include "tests/physics/CollisionFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;
using reference::DownRay;
using reference::ReferenceRoad;

// The benchmark's road behind one manager, as the wheels and the step driver use it.
class ReferenceRoadCollisionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sRoad = std::make_unique<ReferenceRoad>(ReferenceRoad::Make());
        sBVH = sRoad->BuildBVH();
    }
    static void TearDownTestSuite() {
        sBVH.reset();
        sRoad.reset();
    }

    void SetUp() override {
        mRoadShape = engine::GameObject::Create("Road")->AddComponent<BvhTriangleMeshShape>();
        mRoadShape->BVH = sBVH;
        const std::vector<ICollisionShape*> shapes = {mRoadShape};
        mManager.SetEnvironmentCollision(shapes, {});
    }

    static std::unique_ptr<ReferenceRoad> sRoad;
    static std::shared_ptr<const IndexedTriangleMeshBVH> sBVH;
    engine::Engine mEngine;
    BvhTriangleMeshShape* mRoadShape = nullptr;
    CollisionManager mManager;
};

std::unique_ptr<ReferenceRoad> ReferenceRoadCollisionTest::sRoad;
std::shared_ptr<const IndexedTriangleMeshBVH> ReferenceRoadCollisionTest::sBVH;

TEST_F(ReferenceRoadCollisionTest, RaySetsHitAndMissAsBuilt) {
    struct Case {
        const char* name;
        std::vector<DownRay> rays;
        bool hit;
    };
    const Case cases[] = {
        {"0.5 m above the road", reference::MakeHitRays(*sRoad, 5000, 1), true},
        {"3 m above the road", reference::MakeNearMissRays(*sRoad, 5000, 2), false},
        {"four wheels along the loop", reference::MakeWheelRays(5000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int wrong = 0;
        for (const DownRay& ray : c.rays) {
            RaycastResult result;
            const bool hit = mManager.Raycast(ray.Origin, DownRay::Direction, DownRay::Length, result);
            if (hit != c.hit) {
                ++wrong;
                continue;
            }
            if (hit) {
                EXPECT_EQ(result.Shape, mRoadShape);
                EXPECT_GT(result.Normal.y, 0.99f);
                EXPECT_NEAR(result.Distance, ray.Origin.y - result.Point.y, 1e-4f);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ReferenceRoadCollisionTest, ChassisSunkIntoTheRoadAtTheStart) {
    ChassisShape* chassis = engine::GameObject::Create("Car")->AddComponent<ChassisShape>();
    chassis->ChassisSize = Vector3(1.8f, 1.2f, 4.2f);
    chassis->RefreshConvexHull();
    const engine::Quaternion facing =
        engine::Quaternion::LookRotation(ReferenceRoad::Tangent(0.0f).Normalized(), Vector3::Up());
    chassis->transform()->SetRotation(facing);
    chassis->transform()->SetPosition(ReferenceRoad::CentreLine(0.0f) + facing * Vector3(0.0f, 0.58f, 0.0f));

    CollisionTracker tracker(32, 32);
    mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::FromKPH(100.0f), tracker);
    ASSERT_EQ(tracker.GroundManifold.ContactCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(tracker.GroundManifold.GetContact(i).Depth, -0.02f, 2e-3f);
        EXPECT_GT(tracker.GroundManifold.GetContact(i).Normal.y, 0.99f);
        EXPECT_EQ(ChassisShape::ClassifyVertex(tracker.CollidingChassisVertices[i]), ChassisShape::VertexTypes::Bottom);
    }
}

// Detection and raycasts run inside every physics step: after set-up they
// must not touch the heap, on the road, against walls, boxes and triggers.
TEST_F(ReferenceRoadCollisionTest, DetectionAndRaycastsAllocateNothing) {
    // Even steps the chassis scrapes a Quad wall (which ends the contact
    // search); odd steps it sits on the road between a BoxString wall and a
    // solid box. A checkpoint covers both places.
    const Vector3 a = ReferenceRoad::CentreLine(0.0f);
    const Vector3 b = a + Vector3(3.0f, 0.0f, 0.0f);
    ChassisShape* chassis = kiln::testing::MakeChassis(0.02f, a);
    CompositeConvexHullShape* quad = kiln::testing::MakeCubeWall(a + Vector3(0.0f, 0.5f, 0.9f), ConvexHullBVH::Types::Quad);
    CompositeConvexHullShape* string =
        kiln::testing::MakeCubeWall(b + Vector3(0.0f, 0.5f, -0.9f), ConvexHullBVH::Types::BoxString);
    BoxShape* solid = kiln::testing::MakeBox(b + Vector3(0.9f, 0.5f, 0.0f), Vector3::One(), false);
    BoxShape* checkpoint = kiln::testing::MakeBox(a + Vector3(1.5f, 0.5f, 0.0f), Vector3(8, 4, 4), true);
    const std::vector<ICollisionShape*> shapes = {mRoadShape, quad, string, solid, checkpoint};
    mManager.SetEnvironmentCollision(shapes, {});
    const std::vector<DownRay> rays = reference::MakeWheelRays(400);

    CollisionTracker tracker(32, 32);
    RaycastResult result;
    int groundContacts = 0;
    int wallContacts = 0;
    int triggers = 0;
    int hits = 0;
    {
        test::AllocationCounter allocations;
        for (int step = 0; step < 100; ++step) {
            tracker.Clear();
            chassis->transform()->SetPosition((step % 2 == 0 ? a : b) +
                                              Vector3(0.0f, 0.48f - 0.0005f * static_cast<float>(step), 0.0f));
            mManager.PerformChassisCollisionDetection(*chassis, SpeedUnit::FromKPH(80.0f), tracker);
            groundContacts += tracker.GroundManifold.ContactCount();
            wallContacts += tracker.WallManifold.ContactCount();
            triggers += tracker.OverlappingTriggers.Count;
            for (int w = 0; w < 4; ++w) {
                const DownRay& ray = rays[static_cast<std::size_t>(step * 4 + w)];
                hits += mManager.Raycast(ray.Origin, DownRay::Direction, DownRay::Length, result) ? 1 : 0;
            }
        }
        EXPECT_EQ(allocations.Count(), 0u);
    }
    EXPECT_GT(wallContacts, 0);
    EXPECT_GT(groundContacts, 0);
    EXPECT_EQ(triggers, 100);
    EXPECT_EQ(hits, 400);
}

// The manager prepares the road's queries; an unprepared twin walks the
// hierarchy as before. Rays (hits, misses, rays along the road and slanted
// ones) and box queries must answer in the same bits, in the same order; once
// the road moves, the prepared data must no longer be used.
TEST_F(ReferenceRoadCollisionTest, PreparedQueriesAnswerInTheSameBits) {
    auto* twin = engine::GameObject::Create("Twin")->AddComponent<BvhTriangleMeshShape>();
    twin->BVH = sBVH;
    std::vector<DownRay> rays = reference::MakeHitRays(*sRoad, 2000, 3);
    const std::vector<DownRay> misses = reference::MakeNearMissRays(*sRoad, 500, 4);
    rays.insert(rays.end(), misses.begin(), misses.end());
    const auto expectSame = [&](const char* when) {
        int hits = 0;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            // Every fourth ray slants, so that no component of its direction is zero.
            const Vector3 direction = i % 4 == 0 ? Vector3(0.3f, -1.0f, 0.2f).Normalized() : DownRay::Direction;
            RaycastResult prepared;
            RaycastResult plain;
            const bool a = mRoadShape->PerformRaycast(rays[i].Origin, direction, 1.5f, prepared);
            const bool b = twin->PerformRaycast(rays[i].Origin, direction, 1.5f, plain);
            ASSERT_EQ(a, b) << when << ", ray " << i;
            if (!a) continue;
            ++hits;
            EXPECT_EQ(std::memcmp(&prepared.Point, &plain.Point, sizeof(Vector3)), 0) << when << ", ray " << i;
            EXPECT_EQ(std::memcmp(&prepared.Normal, &plain.Normal, sizeof(Vector3)), 0) << when << ", ray " << i;
            EXPECT_EQ(std::memcmp(&prepared.Distance, &plain.Distance, sizeof(float)), 0) << when << ", ray " << i;
        }
        EXPECT_GT(hits, 1000) << when;
        for (std::size_t i = 0; i < 50; ++i) {
            const engine::Bounds box(rays[i].Origin, Vector3(3.0f, 2.0f, 5.0f));
            std::vector<Vector3> fromPrepared;
            std::vector<Vector3> fromPlain;
            mRoadShape->FindOverlapping(box, [&](Vector3 v1, Vector3 v2, Vector3 v3) {
                fromPrepared.insert(fromPrepared.end(), {v1, v2, v3});
                return false;
            });
            twin->FindOverlapping(box, [&](Vector3 v1, Vector3 v2, Vector3 v3) {
                fromPlain.insert(fromPlain.end(), {v1, v2, v3});
                return false;
            });
            ASSERT_EQ(fromPrepared.size(), fromPlain.size()) << when << ", box " << i;
            EXPECT_FALSE(fromPrepared.empty()) << when << ", box " << i;
            EXPECT_EQ(std::memcmp(fromPrepared.data(), fromPlain.data(), fromPlain.size() * sizeof(Vector3)), 0)
                << when << ", box " << i;
        }
    };
    expectSame("prepared in place");
    const engine::Quaternion turn = engine::Quaternion::Euler(0.0f, 0.001f, 0.0f);
    for (BvhTriangleMeshShape* shape : {mRoadShape, twin}) {
        shape->transform()->SetPosition(Vector3(0.01f, 0.02f, 0.0f));
        shape->transform()->SetRotation(turn);
    }
    expectSame("after the road moved");
}

// Within a step a repeated ray is answered from memory; the memory ends with
// the step, so a road that moves between steps is seen at once.
TEST_F(ReferenceRoadCollisionTest, RaysRepeatedWithinAStepAnswerAsCast) {
    const Vector3 origin = reference::ReferenceRoad::CentreLine(0.5f) + Vector3(0.0f, 0.5f, 0.0f);
    RaycastResult cast;
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, cast));
    mManager.BeginStepRays();
    RaycastResult first;
    RaycastResult again;
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, first));
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, again));
    EXPECT_EQ(std::memcmp(&first.Point, &cast.Point, sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&again.Point, &cast.Point, sizeof(Vector3)), 0);
    EXPECT_EQ(again.Shape, cast.Shape);
    // A ray one bit longer is cast, not remembered.
    RaycastResult longer;
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, std::nextafter(1.0f, 2.0f), longer));
    EXPECT_EQ(std::memcmp(&longer.Distance, &cast.Distance, sizeof(float)), 0);
    mManager.EndStepRays();

    mRoadShape->transform()->SetPosition(Vector3(0.0f, -0.3f, 0.0f));
    mManager.BeginStepRays();
    RaycastResult moved;
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, moved));
    EXPECT_NEAR(moved.Distance, cast.Distance + 0.3f, 1e-4f);
    mManager.EndStepRays();
}

// A mesh keeps its query frame while its world pose stands: a move of the
// road itself or of an object above it is seen by the next ray.
TEST_F(ReferenceRoadCollisionTest, RaysSeeTheRoadMoveThroughItsParent) {
    const Vector3 origin = reference::ReferenceRoad::CentreLine(1.5f) + Vector3(0.0f, 0.5f, 0.0f);
    RaycastResult before;
    ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, before));
    engine::Transform* holder = engine::GameObject::Create("Holder")->transform();
    mRoadShape->transform()->SetParent(holder, false);
    const struct {
        const char* what;
        Vector3 holderAt;
        Vector3 roadAt;
        float deeper;
    } cases[] = {
        {"the parent moved down", Vector3(0.0f, -0.2f, 0.0f), Vector3::Zero(), 0.2f},
        {"the road moved down under it", Vector3(0.0f, -0.2f, 0.0f), Vector3(0.0f, -0.1f, 0.0f), 0.3f},
        {"both back in place", Vector3::Zero(), Vector3::Zero(), 0.0f},
    };
    for (const auto& c : cases) {
        holder->SetPosition(c.holderAt);
        mRoadShape->transform()->SetLocalPosition(c.roadAt);
        RaycastResult moved;
        ASSERT_TRUE(mManager.Raycast(origin, DownRay::Direction, 1.0f, moved)) << c.what;
        EXPECT_NEAR(moved.Distance, before.Distance + c.deeper, 1e-4f) << c.what;
    }
}

// Five cars' wheels probe about twenty ways a step, each up to three times:
// every repeat is found however the rays' keys fall, up to the memory's
// capacity; past it rays are cast afresh and still answer the same.
TEST_F(ReferenceRoadCollisionTest, EveryRepeatWithinAStepIsRemembered) {
    const std::vector<DownRay> rays =
        reference::MakeHitRays(*sRoad, static_cast<int>(CollisionManager::RememberedRayCapacity) + 8, 3);
    std::vector<RaycastResult> cast(rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i) {
        ASSERT_TRUE(mManager.Raycast(rays[i].Origin, DownRay::Direction, DownRay::Length, cast[i]));
    }
    const auto castAll = [&](std::size_t count) {
        const std::uint64_t before = mManager.RaysCast();
        for (std::size_t i = 0; i < count; ++i) {
            RaycastResult result;
            EXPECT_TRUE(mManager.Raycast(rays[i].Origin, DownRay::Direction, DownRay::Length, result));
            EXPECT_TRUE(result.Shape == cast[i].Shape &&
                        std::memcmp(&result.Point, &cast[i].Point, sizeof(Vector3)) == 0 &&
                        std::memcmp(&result.Distance, &cast[i].Distance, sizeof(float)) == 0 &&
                        std::memcmp(&result.Normal, &cast[i].Normal, sizeof(Vector3)) == 0)
                << "ray " << i;
        }
        return mManager.RaysCast() - before;
    };
    const std::size_t capacity = CollisionManager::RememberedRayCapacity;
    mManager.BeginStepRays();
    EXPECT_EQ(castAll(capacity), capacity);
    EXPECT_EQ(castAll(capacity), 0u);
    EXPECT_EQ(castAll(capacity), 0u);
    // The memory is full: the rest are cast every time.
    EXPECT_EQ(castAll(rays.size()), rays.size() - capacity);
    EXPECT_EQ(castAll(rays.size()), rays.size() - capacity);
    mManager.EndStepRays();
    // A new step remembers afresh; outside steps nothing is remembered.
    mManager.BeginStepRays();
    EXPECT_EQ(castAll(8), 8u);
    EXPECT_EQ(castAll(8), 0u);
    mManager.EndStepRays();
    EXPECT_EQ(castAll(8), 8u);
}

// Stacked, overlapping decks (a bridge over a road, a ramp through both):
// short rays cross several triangles, so the one answered depends on the
// hierarchy's walk order, not on distance. The prepared shape must answer as
// an unprepared twin does, for rays on and beside cell edges too.
TEST(PreparedRaycastTest, StackedDecksAnswerAsTheWalk) {
    engine::Engine engine;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    const auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        const int first = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    };
    for (int i = 0; i < 8; ++i) {
        const float x = static_cast<float>(i) * 2.5f;
        const float y = static_cast<float>(i % 3) * 0.3f;
        quad({x, y, 0.0f}, {x, y, 9.0f}, {x + 4.0f, y, 9.0f}, {x + 4.0f, y, 0.0f});
    }
    quad({0.0f, -0.2f, 0.0f}, {0.0f, 0.9f, 9.0f}, {21.0f, 0.9f, 9.0f}, {21.0f, -0.2f, 0.0f});
    IndexedTriangleMeshBVHBuilder builder;
    const std::shared_ptr<const IndexedTriangleMeshBVH> bvh = builder.Create(vertices, triangles);

    auto* shape = engine::GameObject::Create("Decks")->AddComponent<BvhTriangleMeshShape>();
    shape->BVH = bvh;
    auto* twin = engine::GameObject::Create("Twin")->AddComponent<BvhTriangleMeshShape>();
    twin->BVH = bvh;
    CollisionManager manager;
    const std::vector<ICollisionShape*> shapes = {shape};
    manager.SetEnvironmentCollision(shapes, {});

    int hits = 0;
    for (int ix = 0; ix <= 100; ++ix) {
        for (int iz = 0; iz <= 45; ++iz) {
            // Steps of 0.21 m and 0.2 m land on and next to the edges of every cell.
            const Vector3 origin(-0.3f + 0.21f * static_cast<float>(ix), 1.2f, -0.2f + 0.2f * static_cast<float>(iz));
            for (const Vector3 direction : {Vector3(0.0f, -1.0f, 0.0f), Vector3(0.1f, -1.0f, -0.05f).Normalized()}) {
                RaycastResult prepared;
                RaycastResult plain;
                const bool a = shape->PerformRaycast(origin, direction, 1.6f, prepared);
                const bool b = twin->PerformRaycast(origin, direction, 1.6f, plain);
                ASSERT_EQ(a, b) << ix << ", " << iz;
                if (!a) continue;
                ++hits;
                EXPECT_EQ(std::memcmp(&prepared.Point, &plain.Point, sizeof(Vector3)), 0) << ix << ", " << iz;
                EXPECT_EQ(std::memcmp(&prepared.Distance, &plain.Distance, sizeof(float)), 0) << ix << ", " << iz;
            }
        }
    }
    EXPECT_GT(hits, 5000);
}

// Forty plates stacked a centimetre apart in shuffled heights: a short ray
// over them passes the boxes of more leaves of one cell than are tested
// together, and the leaf answered is the first in walk order, neither the
// nearest nor the first listed for the cell's x-z alone.
TEST(PreparedRaycastTest, ManyStackedPlatesAnswerAsTheWalk) {
    engine::Engine engine;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    for (int i = 0; i < 40; ++i) {
        const float y = static_cast<float>((i * 17) % 40) * 0.01f;
        const float shift = static_cast<float>(i % 5) * 0.1f;
        const int first = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(),
                        {{shift, y, 0.0f}, {shift, y, 2.0f}, {shift + 2.0f, y, 2.0f}, {shift + 2.0f, y, 0.0f}});
        triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    IndexedTriangleMeshBVHBuilder builder;
    const std::shared_ptr<const IndexedTriangleMeshBVH> bvh = builder.Create(vertices, triangles);
    auto* shape = engine::GameObject::Create("Plates")->AddComponent<BvhTriangleMeshShape>();
    shape->BVH = bvh;
    shape->PrepareQueries();
    auto* twin = engine::GameObject::Create("Twin")->AddComponent<BvhTriangleMeshShape>();
    twin->BVH = bvh;
    int hits = 0;
    for (int ix = 0; ix <= 30; ++ix) {
        for (int iz = 0; iz <= 30; ++iz) {
            const Vector3 origin(-0.3f + 0.1f * static_cast<float>(ix), 0.7f, -0.3f + 0.09f * static_cast<float>(iz));
            for (const Vector3 direction : {Vector3(0.0f, -1.0f, 0.0f), Vector3(0.05f, -1.0f, 0.1f).Normalized()}) {
                RaycastResult prepared;
                RaycastResult plain;
                const bool a = shape->PerformRaycast(origin, direction, 1.0f, prepared);
                const bool b = twin->PerformRaycast(origin, direction, 1.0f, plain);
                ASSERT_EQ(a, b) << ix << ", " << iz;
                if (!a) continue;
                ++hits;
                EXPECT_EQ(std::memcmp(&prepared.Point, &plain.Point, sizeof(Vector3)), 0) << ix << ", " << iz;
                EXPECT_EQ(std::memcmp(&prepared.Distance, &plain.Distance, sizeof(float)), 0) << ix << ", " << iz;
            }
        }
    }
    EXPECT_GT(hits, 1000);
}

// A hierarchy from a file need not nest: here the second leaf pokes out of
// the root's box, so a ray over the part outside is never reached by the walk
// although it crosses the leaf's box and triangle. The prepared shape must
// answer as an unprepared twin does on both sides of the root's face.
TEST(PreparedRaycastTest, LeavesOutsideTheirAncestorsAnswerAsTheWalk) {
    engine::Engine engine;
    auto bvh = std::make_shared<IndexedTriangleMeshBVH>();
    bvh->Vertices = {{0, 0, 0}, {0, 0, 10}, {6, 0, 0}, {6, 0, 0}, {6, 0, 10}, {14, 0, 0}};
    bvh->Nodes.resize(3);
    bvh->Nodes[0].AABB.SetMinMax({0, -1, 0}, {10, 1, 10});
    bvh->Nodes[0].EscapeIndex = -1;
    bvh->Nodes[1].AABB.SetMinMax({0, -0.5f, 0}, {6, 0.5f, 10});
    bvh->Nodes[1].Items = {0, 1, 2};
    bvh->Nodes[1].EscapeIndex = 2;
    bvh->Nodes[2].AABB.SetMinMax({6, -0.5f, 0}, {14, 0.5f, 10});
    bvh->Nodes[2].Items = {3, 4, 5};
    bvh->Nodes[2].EscapeIndex = -1;

    auto* shape = engine::GameObject::Create("Loose")->AddComponent<BvhTriangleMeshShape>();
    shape->BVH = bvh;
    shape->PrepareQueries();
    auto* twin = engine::GameObject::Create("Twin")->AddComponent<BvhTriangleMeshShape>();
    twin->BVH = bvh;
    int hits = 0;
    int misses = 0;
    for (const float x : {1.0f, 5.9f, 7.0f, 9.99f, 10.0f, 10.01f, 11.0f, 12.5f}) {
        for (const Vector3 direction : {Vector3(0.0f, -1.0f, 0.0f), Vector3(0.05f, -1.0f, 0.02f).Normalized()}) {
            const Vector3 origin(x, 0.5f, 2.0f);
            RaycastResult prepared;
            RaycastResult plain;
            const bool a = shape->PerformRaycast(origin, direction, 1.0f, prepared);
            const bool b = twin->PerformRaycast(origin, direction, 1.0f, plain);
            ASSERT_EQ(a, b) << x;
            (a ? hits : misses) += 1;
            if (a) {
                EXPECT_EQ(std::memcmp(&prepared.Point, &plain.Point, sizeof(Vector3)), 0) << x;
            }
        }
    }
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

}  // namespace
}  // namespace kiln
