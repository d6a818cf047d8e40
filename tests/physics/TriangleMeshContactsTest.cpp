/*
 * Checks the contacts made between a chassis hull and a triangle mesh. A generator is first reset
 * with the chassis, the manifold to fill and an optional list of vertex indices, and then run
 * against one mesh; the tests read the manifold and the list afterwards. The contact cases cover
 * sinking depth, shared edges, winding and a full manifold. The last test queries the mesh shape
 * directly, with and without triangles.
 */
#include "physics/ConvexHullTriangleMeshShapeContactGenerator.h"

#include "engine/loop/Engine.h"
#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;
using kiln::testing::MakeChassis;
using kiln::testing::MakeFlatSquare;
using kiln::testing::MakeMesh;

class TriangleMeshContactsTest : public ::testing::Test {
protected:
    engine::Engine mEngine;
};

// Returns a sorted copy, so the tests do not depend on the order in which vertices are found.
// Duplicates stay, since a vertex touching two triangles is expected twice.
std::vector<int> Sorted(const FixedSizeArray<int>& list) {
    std::vector<int> v(list.begin(), list.end());
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(TriangleMeshContactsTest, GroundContactsOfASunkChassis) {
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
        // How far the bottom of the chassis lies below y = 0, in metres.
        float sink;
        int manifoldCapacity;
        int contacts;
        // The expected vertex indices in sorted order, repeats included. It can be longer than the
        // contact count when the manifold is full.
        std::vector<int> vertices_;
    };
    // Taken in the order 0, 1, 2, the edges (0, 0, 15) and (15, 0, 0) have the cross product (0,
    // 225, 0), so the triangle faces up.
    const std::vector<Vector3> bigTriangle = {{-5, 0, -5}, {-5, 0, 10}, {10, 0, -5}};
    const std::vector<Vector3> square = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    const std::vector<Case> cases = {
        {"sunk 0.02 into one upward triangle", bigTriangle, {0, 1, 2}, 0.02f, 32, 4, {0, 3, 4, 6}},
        // Bottom corners 3 and 4 lie on the diagonal x = z that the two
        // triangles share: a contact from each, recorded twice.
        {"corners on a shared edge", square, {0, 3, 2, 0, 2, 1}, 0.02f, 32, 6, {0, 3, 3, 4, 4, 6}},
        {"resting exactly on the plane", bigTriangle, {0, 1, 2}, 0.0f, 32, 0, {}},
        {"wholly below the triangle (a bridge deck)", bigTriangle, {0, 1, 2}, 3.0f, 32, 0, {}},
        // The fourth vertex finds the manifold full: it is recorded, its
        // contact dropped, and the query stops.
        {"full manifold", bigTriangle, {0, 1, 2}, 0.02f, 3, 3, {0, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BvhTriangleMeshShape* mesh = MakeMesh(c.vertices, c.triangles);
        ChassisShape* chassis = MakeChassis(c.sink);
        CollisionManifold manifold(c.manifoldCapacity);
        FixedSizeArray<int> collided(32);
        ConvexHullTriangleMeshShapeContactGenerator generator;
        // Reset ties the generator to this case's chassis and outputs, so it has to come before
        // Calculate.
        generator.Reset(*chassis, manifold, &collided);
        generator.Calculate(*mesh);

        // Asserted, not just expected, because the loop below reads that many contacts.
        ASSERT_EQ(manifold.ContactCount(), c.contacts);
        EXPECT_EQ(Sorted(collided), c.vertices_);
        for (int i = 0; i < manifold.ContactCount(); ++i) {
            const Contact& contact = manifold.GetContact(i);
            EXPECT_EQ(contact.Normal, Vector3(0, 1, 0));
            // Depth is the signed distance to the triangle's plane, negative behind it. The
            // literal fits the whole table because the cases that yield contacts are all sunk by
            // 0.02.
            EXPECT_NEAR(contact.Depth, -0.02f, 1e-6f);
            // The vertex itself, not its projection.
            EXPECT_NEAR(contact.Point.y, -0.02f, 1e-6f);
        }
        // The engine lives as long as the test, so objects from one case would otherwise still be
        // there in the next.
        engine::Object::DestroyImmediate(mesh->gameObject());
        engine::Object::DestroyImmediate(chassis->gameObject());
    }
}

// Swapping the last two indices turns the cross product to (0, -225, 0). Depth is then measured
// along the downward normal, so a vertex at height h has depth -h. The upper vertices are more
// than 0.9 m up, hence the bound on depth.
TEST_F(TriangleMeshContactsTest, TheWindingDecidesWhichSidePushes) {
    // Facing down, the triangle's outside is below it: the eight upper
    // vertices are behind it and get pushed down; the sunk bottom ones are
    // in front and get nothing.
    BvhTriangleMeshShape* mesh = MakeMesh({{-5, 0, -5}, {-5, 0, 10}, {10, 0, -5}}, {0, 2, 1});
    ChassisShape* chassis = MakeChassis(0.02f);
    CollisionManifold manifold(32);
    FixedSizeArray<int> collided(32);
    ConvexHullTriangleMeshShapeContactGenerator generator;
    generator.Reset(*chassis, manifold, &collided);
    generator.Calculate(*mesh);
    ASSERT_EQ(manifold.ContactCount(), 8);
    EXPECT_EQ(Sorted(collided), (std::vector<int>{1, 2, 5, 7, 8, 9, 10, 11}));
    for (int i = 0; i < manifold.ContactCount(); ++i) {
        EXPECT_EQ(manifold.GetContact(i).Normal, Vector3(0, -1, 0));
        EXPECT_LT(manifold.GetContact(i).Depth, -0.9f);
    }
}

// The vertex list may be null. The chassis stands away from the centre of the square, and its four
// bottom vertices give one contact apiece, not the six that come when corners lie on a shared
// edge.
TEST_F(TriangleMeshContactsTest, WithoutAVertexListContactsStillCome) {
    BvhTriangleMeshShape* mesh = MakeFlatSquare(5.0f, 0.0f);
    ChassisShape* chassis = MakeChassis(0.02f, Vector3(2.0f, 0.0f, -2.0f));
    CollisionManifold manifold(32);
    ConvexHullTriangleMeshShapeContactGenerator generator;
    generator.Reset(*chassis, manifold, nullptr);
    generator.Calculate(*mesh);
    EXPECT_EQ(manifold.ContactCount(), 4);
}

TEST_F(TriangleMeshContactsTest, ShapeQueriesAndBounds) {
    BvhTriangleMeshShape* mesh = MakeFlatSquare(5.0f, 0.0f);
    mesh->transform()->SetPosition(Vector3(100, 2, 0));
    mesh->transform()->SetLocalScale(Vector3(2, 1, 1));
    // The half size of 5 is doubled by the scale along x and unchanged along z. The centre follows
    // the position.
    const Bounds world = mesh->CalculateWorldBounds();
    EXPECT_EQ(world.center, Vector3(100, 2, 0));
    EXPECT_NEAR(world.extents.x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.extents.z, 5.0f, 1e-4f);

    // Triangles come out in world space, in stored order, until one stops.
    std::vector<Vector3> corners;
    // Returning false asks for the next triangle. Both triangles of the square meet the query box,
    // which gives six corners, at x = 100 - 10 or 100 + 10.
    const auto collect = [&](Vector3 a, Vector3 b, Vector3 c) {
        corners.insert(corners.end(), {a, b, c});
        return false;
    };
    EXPECT_FALSE(mesh->FindOverlapping(Bounds(Vector3(100, 2, 0), Vector3(1, 1, 1)), collect));
    ASSERT_EQ(corners.size(), 6u);
    for (const Vector3& v : corners) {
        EXPECT_NEAR(v.y, 2.0f, 1e-6f);
        EXPECT_NEAR(engine::Mathf::Abs(v.x - 100.0f), 10.0f, 1e-4f);
    }
    int calls = 0;
    // Returning true ends the query after one triangle. The query's own result is still false, so
    // it cannot be read as a sign that something was found.
    EXPECT_FALSE(mesh->FindOverlapping(Vector3(101, 5, 1), Vector3(0, -1, 0), 10.0f, [&](Vector3, Vector3, Vector3) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 1);

    // A shape without an asset, or with an empty one, has the zero box and finds nothing.
    auto* empty = engine::GameObject::Create("Empty")->AddComponent<BvhTriangleMeshShape>();
    empty->transform()->SetPosition(Vector3(3, 4, 5));
    EXPECT_EQ(empty->LocalBounds(), Bounds());
    // The zero box is not moved by the transform: it stays at the origin although the object is at
    // (3, 4, 5).
    EXPECT_EQ(empty->CalculateWorldBounds(), Bounds());
    EXPECT_FALSE(empty->FindOverlapping(Bounds(Vector3::Zero(), Vector3(1e6f, 1e6f, 1e6f)), collect));
    empty->BVH = std::make_shared<IndexedTriangleMeshBVH>();
    EXPECT_EQ(empty->LocalBounds(), Bounds());
    EXPECT_EQ(empty->CalculateWorldBounds(), Bounds());
    RaycastResult result;
    // The ray runs straight through the object's position, so it is the lack of triangles that
    // makes it miss.
    EXPECT_FALSE(empty->PerformRaycast(Vector3(3, 10, 5), Vector3(0, -1, 0), 20.0f, result));
}

}  // namespace
}  // namespace kiln
