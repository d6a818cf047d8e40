/*
 * Places shapes in a scene and checks the hull and bounds each one derives, then the contacts
 * found between a chassis and a wall of quads. Make adds a shape to a posed object while the
 * fixture's engine is alive, and the tests then ask the shape for its hull, local bounds or world
 * bounds. A composite shape answers as empty until Initialise hands it a hierarchy. The contact
 * generator is bound to a chassis and a manifold by Reset, and Calculate then tests it against one
 * wall, leaving the result in the manifold and in LastShapeCollided.
 */
#include "physics/AABB.h"
#include "physics/BoxShape.h"
#include "physics/ChassisShape.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullCompositeConvexHullShapeContactGenerator.h"
#include "physics/QuadMeshConvexHullDecomposition.h"

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

class CollisionShapesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so objects from one test never share an
    // engine with those of another.
    engine::Engine mEngine;
};

// The transform is filled in before AddComponent, so whatever the component works out when it is
// added already sees the final pose. The tests use the returned pointer without deleting it.
template <typename T>
T* Make(Vector3 position, Quaternion rotation = Quaternion::Identity(), Vector3 scale = Vector3::One()) {
    GameObject* object = GameObject::Create();
    object->transform()->SetPosition(position);
    object->transform()->SetRotation(rotation);
    object->transform()->SetLocalScale(scale);
    return object->AddComponent<T>();
}

// Suits hulls with volume only: the centre must lie strictly behind each face, while a flat hull
// has its centre on its faces, at distance 0.
void ExpectPairedAndOutward(const HalfEdgeMesh& hull) {
    for (std::size_t i = 0; i < hull.Edges.size(); ++i) {
        // Partners sit next to each other in the edge list, so flipping the lowest bit of an index
        // finds the other half: 6 pairs with 7 and 7 with 6.
        EXPECT_EQ(hull.Edges[i].PairId, static_cast<int>(i ^ 1u)) << i;
        EXPECT_NEAR(hull.Edges[i].Direction.Magnitude(), 1.0f, 1e-6f);
    }
    for (const HalfEdgeMesh::Face& face : hull.Faces) {
        EXPECT_LT(face.Plane.CalculateDistanceToPlane(hull.Center), 0.0f);
        for (const HalfEdgeMesh::Vertex& v : hull.Vertices) {
            // The face's own corners lie on its plane, so rounding may put them slightly in front;
            // the small tolerance allows for that.
            EXPECT_LE(face.Plane.CalculateDistanceToPlane(v.Position), 1e-5f);
        }
    }
}

TEST_F(CollisionShapesTest, ChassisHullWithTheDefaults) {
    const ChassisShape* chassis = Make<ChassisShape>(Vector3::Zero());
    const HalfEdgeMesh* hull = chassis->ConvexHull();
    ASSERT_NE(hull, nullptr);
    // The counts fit a closed solid: 40 half-edges are 20 edges, and 12 - 20 + 10 = 2.
    EXPECT_EQ(hull->Vertices.size(), 12u);
    EXPECT_EQ(hull->Faces.size(), 10u);
    EXPECT_EQ(hull->Edges.size(), 40u);
    ExpectPairedAndOutward(*hull);

    // B0, B3, B7, B4, B1, B2, B5, B6, then the roof R0 to R3.
    const std::array<Vector3, 8> b = AABB::CreateVertices(Vector3(0.5f, 0.5f, 0.5f));
    const std::array<Vector3, 12> expected = {b[0],
                                              b[3],
                                              b[7],
                                              b[4],
                                              b[1],
                                              b[2],
                                              b[5],
                                              b[6],
                                              Vector3(0.25f, 1.0f, 0.25f),
                                              Vector3(0.25f, 1.0f, -0.25f),
                                              Vector3(-0.25f, 1.0f, -0.25f),
                                              Vector3(-0.25f, 1.0f, 0.25f)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(hull->Vertices[i].Position, expected[i]) << i;
    }

    using V = ChassisShape::VertexTypes;
    // Slot i + 1 holds the answer for index i, so the first and last slots are -1 and 12, just
    // outside the 12 vertices, and both answer Roof. The Bottom answers at 0, 3, 4 and 6 are b[0],
    // b[4], b[1] and b[5] in the order above, so reordering the vertices means changing the
    // classification too.
    const std::array<V, 14> classes = {V::Roof,   V::Bottom, V::Side, V::Side, V::Bottom, V::Bottom, V::Side,
                                       V::Bottom, V::Side,   V::Roof, V::Roof, V::Roof,   V::Roof,   V::Roof};
    for (int i = -1; i <= 12; ++i) {
        EXPECT_EQ(ChassisShape::ClassifyVertex(i), classes[static_cast<std::size_t>(i + 1)]) << i;
    }
}

TEST_F(CollisionShapesTest, ChassisWhoseHullFailsHasNoHullAndNoBox) {
    ChassisShape* chassis = Make<ChassisShape>(Vector3(3.0f, 2.0f, 1.0f));
    // A roof as wide as the box, level with its top: the roof and a slope share a directed edge.
    chassis->RoofSize = engine::Vector2(1.0f, 1.0f);
    // Changing the fields does not rebuild the hull here; the explicit RefreshConvexHull below
    // does.
    chassis->RoofCenter = Vector3(0.0f, 0.5f, 0.0f);
    // The capture has to exist before the refresh, or the warning would go by unrecorded.
    engine::LogCapture log;
    chassis->RefreshConvexHull();
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Dupilcate edge in half edge mesh"));
    // The hull that the default sizes gave is dropped, not kept as a stale shape.
    EXPECT_EQ(chassis->ConvexHull(), nullptr);
    EXPECT_EQ(chassis->LocalBounds(), Bounds());
    // The object stands at (3, 2, 1), yet the world bounds are the default value, not a point at
    // that position.
    EXPECT_EQ(chassis->CalculateWorldBounds(), Bounds());
}

TEST_F(CollisionShapesTest, WorldBoundsOfBoxesAndHulls) {
    struct Case {
        const char* name;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        Vector3 center;
        Vector3 extents;
    };
    // In the turned case the half sizes along x and z are 2 and 1, so each of those world extents
    // is (2 + 1) * 0.7071068 = 2.1213203, while y keeps 0.5.
    const Case cases[] = {
        {"unit", Vector3::Zero(), Quaternion::Identity(), Vector3::One(), Vector3::Zero(), Vector3(0.5f, 0.5f, 0.5f)},
        {"scaled and turned 45 degrees", Vector3(1.0f, 2.0f, 3.0f), Quaternion::Euler(0.0f, 45.0f, 0.0f),
         Vector3(4.0f, 1.0f, 2.0f), Vector3(1.0f, 2.0f, 3.0f), Vector3(2.1213203f, 0.5f, 2.1213203f)},
    };
    for (const Case& c : cases) {
        const BoxShape* box = Make<BoxShape>(c.position, c.rotation, c.scale);
        // Local bounds leave out the transform's scale, so even the box scaled by 4 reports 0.5.
        EXPECT_EQ(box->LocalBounds().extents, Vector3(0.5f, 0.5f, 0.5f)) << c.name;
        const Bounds world = box->CalculateWorldBounds();
        EXPECT_NEAR((world.center - c.center).Magnitude(), 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR((world.extents - c.extents).Magnitude(), 0.0f, 1e-5f) << c.name;
    }
    // Every box shares one hull: the unit cube, 8 vertices, 6 faces, 24 half-edges.
    EXPECT_EQ(&BoxShape::ConvexHull(), &BoxShape::ConvexHull());
    EXPECT_EQ(BoxShape::ConvexHull().Edges.size(), 24u);
    ExpectPairedAndOutward(BoxShape::ConvexHull());

    // A turn about y leaves heights alone, so the hull reaches from 4.5 to 6 in the world: centre
    // 5.25, half height 0.75.
    const ChassisShape* chassis = Make<ChassisShape>(Vector3(0.0f, 5.0f, 0.0f), Quaternion::Euler(0.0f, 90.0f, 0.0f));
    const Bounds world = chassis->CalculateWorldBounds();
    EXPECT_NEAR(world.center.y, 5.25f, 1e-5f);  // the hull spans y -0.5 to 1
    EXPECT_NEAR(world.extents.y, 0.75f, 1e-5f);
}

// Builds a wall in the plane z = 0 from quads 1 wide and 2 high. Neighbouring quads share the two
// vertices of the column between them.
std::shared_ptr<const ConvexHullBVH> QuadWall(int quads) {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    for (int i = 0; i <= quads; ++i) {
        vertices.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
        vertices.emplace_back(static_cast<float>(i), 2.0f, 0.0f);
    }
    for (int i = 0; i < quads; ++i) {
        // Corners run bottom left, top left, top right, bottom right. Quad 1 uses vertices 2, 3,
        // 5, 4, split into triangles 2, 3, 5 and 2, 5, 4.
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 3, d = 2 * i + 2;
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
    return ConvexHullBVHBuilder().Create(*QuadMeshConvexHullDecomposition::Perform(vertices, triangles),
                                         ConvexHullBVH::Types::Quad, std::nullopt);
}

TEST_F(CollisionShapesTest, CompositeWithoutAssetContributesNothing) {
    const CompositeConvexHullShape* wall = Make<CompositeConvexHullShape>(Vector3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(wall->LocalBounds(), Bounds());
    EXPECT_EQ(wall->CalculateWorldBounds(), Bounds());
    EXPECT_FALSE(wall->IsInternalFace(0, 0));
    int calls = 0;
    // The box reaches 50 each way and so takes in the object at x = 4; the callback stays uncalled
    // because there is no hierarchy, not because the query misses.
    EXPECT_FALSE(wall->FindOverlapping(Bounds(Vector3::Zero(), Vector3(100, 100, 100)), [&](const HalfEdgeMesh&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 0);
}

TEST_F(CollisionShapesTest, CompositeQueriesInItsOwnFrame) {
    // Four quads along local x, the wall turned to run along world z.
    CompositeConvexHullShape* wall =
        Make<CompositeConvexHullShape>(Vector3(10.0f, 0.0f, 0.0f), Quaternion::Euler(0.0f, -90.0f, 0.0f));
    // QuadWall returns a const hierarchy, so the test edits a copy before handing it over.
    auto bvh = std::make_shared<ConvexHullBVH>(*QuadWall(4));
    // Two lists for four hulls: list 0 names no faces, list 1 names face 0, and hulls 2 and 3 have
    // no list.
    bvh->InternalFaces.emplace(2);
    (*bvh->InternalFaces)[1].FaceIds = std::vector<int>{0};
    wall->Initialise(bvh);

    // The turn by -90 degrees sends local x to world +z, so the wall's 0 to 4 along x becomes 0 to
    // 4 along z.
    EXPECT_NEAR(wall->CalculateWorldBounds().center.z, 2.0f, 1e-5f);
    EXPECT_NEAR(wall->CalculateWorldBounds().extents.z, 2.0f, 1e-5f);
    EXPECT_TRUE(wall->IsInternalFace(1, 0));
    EXPECT_FALSE(wall->IsInternalFace(1, 1));
    EXPECT_FALSE(wall->IsInternalFace(2, 0));  // beyond the lists
    EXPECT_FALSE(wall->IsInternalFace(-1, 0));

    // A world box around world z 2.5 reaches the third quad only.
    std::vector<float> centres;
    // The box spans world z 2.25 to 2.75, well inside the quad from 2 to 3. The callback receives
    // hulls in the wall's own frame, hence a centre of 2.5 in x although the wall stands at world
    // x = 10.
    wall->FindOverlapping(Bounds(Vector3(10.0f, 1.0f, 2.5f), Vector3(0.5f, 0.5f, 0.5f)), [&](const HalfEdgeMesh& h) {
        centres.push_back(h.AABB.center.x);
        return false;
    });
    EXPECT_EQ(centres, std::vector<float>{2.5f});
}

TEST_F(CollisionShapesTest, ChassisAgainstACompositeWall) {
    CompositeConvexHullShape* wall = Make<CompositeConvexHullShape>(Vector3::Zero());
    wall->Initialise(QuadWall(4));
    // The chassis leans 0.1 through the wall's plane (z = 0) from the +z side, over two quads.
    ChassisShape* chassis = Make<ChassisShape>(Vector3(2.0f, 1.0f, 0.4f));

    CollisionManifold manifold(32);
    ConvexHullCompositeConvexHullShapeContactGenerator generator;
    // Reset comes first because Calculate takes only the wall; the chassis and the manifold come
    // from here.
    generator.Reset(*chassis, manifold);
    generator.Calculate(*wall);
    EXPECT_TRUE(generator.LastShapeCollided);
    EXPECT_EQ(generator.CompositeConvexHullShape, wall);
    ASSERT_GT(manifold.ContactCount(), 0);
    for (int i = 0; i < manifold.ContactCount(); ++i) {
        const Contact& c = manifold.GetContact(i);
        EXPECT_NEAR(c.Normal.z, 1.0f, 1e-5f);  // pushes the chassis back out toward +z
        EXPECT_NEAR(c.Depth, -0.1f, 1e-5f);
    }

    // Moved clear of the wall: nothing, and the flag is cleared.
    chassis->transform()->SetPosition(Vector3(2.0f, 1.0f, 0.6f));
    // Emptied by hand, so the zero count below shows that the second pass added nothing.
    manifold.Clear();
    generator.Reset(*chassis, manifold);
    generator.Calculate(*wall);
    EXPECT_FALSE(generator.LastShapeCollided);
    EXPECT_EQ(manifold.ContactCount(), 0);

    // Without an asset nothing is tested.
    CompositeConvexHullShape* bare = Make<CompositeConvexHullShape>(Vector3::Zero());
    chassis->transform()->SetPosition(Vector3(2.0f, 1.0f, 0.4f));
    // No new Reset: the generator still works with the chassis and manifold of the last one, and
    // the chassis is back in the pose that touched the first wall.
    generator.Calculate(*bare);
    EXPECT_FALSE(generator.LastShapeCollided);
    EXPECT_EQ(manifold.ContactCount(), 0);
}

// What detection runs every step against walls and boxes touches no heap.
TEST_F(CollisionShapesTest, WallAndBoxContactsAllocateNothing) {
    CompositeConvexHullShape* wall = Make<CompositeConvexHullShape>(Vector3::Zero());
    wall->Initialise(QuadWall(4));
    BoxShape* box = Make<BoxShape>(Vector3(2.0f, 0.0f, 1.2f), Quaternion::Euler(0.0f, 30.0f, 0.0f));
    ChassisShape* chassis = Make<ChassisShape>(Vector3(2.0f, 1.0f, 0.4f), Quaternion::Euler(0.0f, 10.0f, 5.0f));
    CollisionManifold manifold(32);
    ConvexHullCompositeConvexHullShapeContactGenerator generator;
    ConvexHullConvexHullCollisionAlgorithm boxes;

    // The shared box hull is built on first use, at set-up (the track hierarchy asks for box bounds).
    ASSERT_GT(box->CalculateWorldBounds().extents.x, 0.0f);
    // Counting starts only after the shapes, manifold and generators exist, so their own storage
    // is left out.
    test::AllocationCounter allocations;
    for (int step = 0; step < 10; ++step) {
        // Without this the contacts of ten steps would pile up in 32 slots and later steps might
        // have no room to add theirs.
        manifold.Clear();
        generator.Reset(*chassis, manifold);
        generator.Calculate(*wall);
        boxes.Test(BoxShape::ConvexHull(), *box->transform(), *chassis->ConvexHull(), *chassis->transform(), manifold,
                   {});
        boxes.Overlap(BoxShape::ConvexHull(), *box->transform(), *chassis->ConvexHull(), *chassis->transform());
        // Shows that the steps really produce contacts; a count of zero allocations would mean
        // little if nothing had met.
        EXPECT_GT(manifold.ContactCount(), 0);
        wall->FindOverlapping(chassis->CalculateWorldBounds(), [](const HalfEdgeMesh&) { return false; });
    }
    EXPECT_EQ(allocations.Count(), 0u);
}

}  // namespace
}  // namespace kiln
