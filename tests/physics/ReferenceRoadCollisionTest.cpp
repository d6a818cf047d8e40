#include "bench/ReferenceTrack.h"
#include "engine/loop/Engine.h"
#include "engine/math/Quaternion.h"
#include "physics/CollisionManager.h"
#include "tests/physics/CollisionFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kiln
