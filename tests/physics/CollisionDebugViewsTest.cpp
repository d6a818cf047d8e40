/*
 * Each test sets up a debug view or collision function on simple shapes and checks the contacts
 * and the lines it produces. Views are given their inputs, a frame is run so that they build and
 * collide, and the gizmo method is then called by hand. The lines go to a recording sink installed
 * by the fixture, where tests count them by colour or compare their end points. The sink keeps
 * collecting until it is cleared, so a test that draws twice has to empty it in between. Many
 * expected counts are built from fixed pieces: 12 lines for a box, 3 for a triangle and 37 for a
 * contact.
 */
#include "engine/debug/Debug.h"
#include "engine/loop/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/rendering/Mesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/AABB.h"
#include "physics/BoxBvhTriangleMeshCollisionDebugger.h"
#include "physics/BoxTriangleCollisionDebugger.h"
#include "physics/BVHDebugDrawer.h"
#include "physics/Collisions.h"
#include "physics/ConvexHullCollisionDebugger.h"
#include "physics/MeshEdgeDetectionDebug.h"
#include "physics/QuadCompositieConvexHullCollisionDebugger.h"

#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace kiln {
namespace {

using engine::Color;
using engine::DebugLine;
using engine::Vector3;

class CollisionDebugViews : public ::testing::Test {
protected:
    void SetUp() override { engine::Debug::SetLineSink(&mSink); }
    // The debug class holds a pointer to a member of this fixture. It must be reset before the
    // fixture is destroyed, or later drawing would write to a dead object.
    void TearDown() override { engine::Debug::SetLineSink(nullptr); }

    int CountLines(Color color) const {
        int n = 0;
        for (const DebugLine& line : mSink.Lines) {
            n += line.LineColor == color ? 1 : 0;
        }
        return n;
    }

    engine::Engine mEngine;
    engine::RecordingDebugLineSink mSink;
};

// Components that build at wake-up get their fields on an inactive object first.
template <typename T>
T* AddInactive(engine::GameObject*& object) {
    // The object goes back through the reference because the caller has to activate it after
    // filling in the fields. Calling this again with the same variable redirects the pointer but
    // leaves the earlier object in the scene.
    object = engine::GameObject::Create("Debug view");
    object->SetActive(false);
    return object->AddComponent<T>();
}

TEST_F(CollisionDebugViews, QuadCompositeWithoutReadableMeshBuildsOneTwoSidedSquare) {
    // Two ways to have no usable mesh: none at all, and one whose last constructor argument marks
    // it unreadable. Both must lead to the same fallback, and the triangle's 5-unit sides would
    // show in the box below if the second mesh were used.
    const std::shared_ptr<const engine::Mesh> cases[] = {
        nullptr,
        std::make_shared<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, std::vector<int>{0, 1, 2},
                                       false),
    };
    for (const auto& mesh : cases) {
        auto* view = engine::GameObject::Create("Quad view")->AddComponent<QuadCompositieConvexHullCollisionDebugger>();
        view->Mesh = mesh;
        // The composite shape is looked up only after a frame has run, because the view builds it
        // then from the mesh assigned above.
        mEngine.RunFrame(1.0f / 60.0f);

        CompositeConvexHullShape* composite = view->CompositeConvexHullShape.Get();
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(composite->gameObject(), view->gameObject());
        ASSERT_TRUE(composite->BVH);
        EXPECT_EQ(composite->BVH->CollisionMode, ConvexHullBVH::Types::Quad);
        EXPECT_FALSE(composite->BVH->InternalFaces.has_value());
        ASSERT_EQ(composite->BVH->ConvexHulls.size(), 1u);
        const HalfEdgeMesh& quad = composite->BVH->ConvexHulls[0];
        EXPECT_EQ(quad.Vertices.size(), 4u);
        ASSERT_EQ(quad.Faces.size(), 2u);
        // The two faces lie on the same four corners with opposite normals, so the square can be
        // hit from either side.
        EXPECT_EQ(quad.Faces[0].Normal() * -1.0f, quad.Faces[1].Normal());
        EXPECT_EQ(quad.AABB.center, Vector3::Zero());
        // Extents are half sizes: the square runs from -1 to 1 in x and y and is flat in z.
        EXPECT_EQ(quad.AABB.extents, Vector3(1.0f, 1.0f, 0.0f));
    }
}

TEST_F(CollisionDebugViews, QuadCompositeMakesAndDrawsContactsForAChassisThroughTheQuad) {
    auto* view = engine::GameObject::Create("Quad view")->AddComponent<QuadCompositieConvexHullCollisionDebugger>();
    ChassisShape* chassis = engine::GameObject::Create("Chassis")->AddComponent<ChassisShape>();
    // The shift along z keeps the chassis across the square's plane at z = 0 without centring it
    // there, so contacts are still made.
    chassis->transform()->SetPosition(Vector3(0.0f, 0.0f, 0.3f));
    view->ChassisShape = chassis;
    mEngine.RunFrame(1.0f / 60.0f);

    const int contacts = view->Manifold.ContactCount();
    ASSERT_GT(contacts, 0);
    view->OnDrawGizmos();
    // Each contact is one red line plus a sphere of three 12-segment circles;
    // the quad's first face adds its red normal.
    EXPECT_EQ(CountLines(Color::Red()), contacts * 37 + 1);
}

TEST_F(CollisionDebugViews, BoxTriangleClampsTheDebugEdgeAndDrawsItWithItsFaces) {
    engine::GameObject* boxObject = engine::GameObject::Create("Box");
    auto* box = boxObject->AddComponent<engine::BoxCollider>();
    auto* view = engine::GameObject::Create("Box view")->AddComponent<BoxTriangleCollisionDebugger>();
    view->Box = box;
    std::array<engine::Transform*, 3> corners{};
    // The triangle is about ten units from the box, so no contacts arise and the recorded lines
    // come from the debug edge and its faces alone.
    const Vector3 far[3] = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        corners[i] = engine::GameObject::Create("Corner")->transform();
        corners[i]->SetPosition(far[i]);
    }
    view->V1 = corners[0];
    view->V2 = corners[1];
    view->V3 = corners[2];
    view->DoDrawTriangle = false;
    view->DoDrawDebugEdge = true;
    // A box has twelve edges, numbered 0 to 11, so 20 is out of range and must be brought down to
    // 11 before it is used as an index.
    view->DebugEdgeIndex = 20;
    mEngine.RunFrame(1.0f / 60.0f);

    EXPECT_EQ(view->DebugEdgeIndex, 11);
    EXPECT_EQ(view->ContactCount, 0);
    // Edge 11 joins corners 3 and 5 between the Right and Back faces.
    ASSERT_EQ(mSink.Lines.size(), 9u);
    const std::array<Vector3, 8> box1 = AABB::CreateVertices(Vector3::One());
    EXPECT_EQ(mSink.Lines[0].Start, box1[3]);
    EXPECT_EQ(mSink.Lines[0].End, box1[5]);
    EXPECT_EQ(mSink.Lines[0].LineColor, Color::White());
    EXPECT_EQ(CountLines(Color::Green()), 4);
    EXPECT_EQ(CountLines(CollisionDebugDraw::Yellow()), 4);
    const AABB::Face& right = AABB::GetFace(AABB::FaceNames::Right);
    EXPECT_EQ(mSink.Lines[1].Start, box1[right.VertexIds[0]]);
    EXPECT_EQ(mSink.Lines[1].End, box1[right.VertexIds[1]]);
}

// A unit box at the origin (faces at +-0.5) against triangles near its bottom.
TEST_F(CollisionDebugViews, BoxAgainstTriangleSeparatesAndBuildsContacts) {
    auto* box = engine::GameObject::Create("Box")->AddComponent<engine::BoxCollider>();
    struct Case {
        const char* name;
        std::array<Vector3, 3> triangle;
        bool overlapping;
        std::vector<Vector3> points;
        float depth;
        // The normal defaults to straight up, out of the triangle and into the box, and this holds
        // for both windings of the flat plane. Only the edge case needs another one.
        Vector3 normal = Vector3(0.0f, 1.0f, 0.0f);
    };
    // Half the square root of two, one component of a unit vector at 45 degrees. In the edge case
    // the triangle's edge lies on x - y = 0.95 and the box's edge on x - y = 1, so they overlap by
    // 0.05 * 0.7071, about 0.035. Depths are negative when shapes overlap.
    const float diagonal = 0.70710678f;
    const float big = 5.0f;
    const std::vector<Vector3> bottomCorners = {
        {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}};
    const Case cases[] = {
        {"apart", {{{-big, -0.6f, -big}, {0.0f, -0.6f, big}, {big, -0.6f, -big}}}, false, {}, 0.0f},
        // The plane 0.1 into the bottom: the four bottom corners, either winding.
        {"plane up", {{{-big, -0.4f, -big}, {0.0f, -0.4f, big}, {big, -0.4f, -big}}}, true, bottomCorners, -0.1f},
        {"plane down", {{{-big, -0.4f, -big}, {big, -0.4f, -big}, {0.0f, -0.4f, big}}}, true, bottomCorners, -0.1f},
        // A tip 0.05 into the bottom face: one contact on the face under it.
        {"tip", {{{-0.1f, -0.7f, 0.0f}, {0.1f, -0.7f, 0.0f}, {0.0f, -0.45f, 0.0f}}}, true, {{0.0f, -0.5f, 0.0f}}, -0.05f},
        // A flat triangle whose edge cuts the box's edge at x = 0.5, y = -0.5:
        // one contact on the box edge, along the two edges' common normal.
        {"edge",
         {{{0.35f, -0.6f, 0.0f}, {0.6f, -0.35f, 0.0f}, {1.5f, -1.5f, 0.0f}}},
         true,
         {{0.5f, -0.5f, 0.0f}},
         (-0.95f + 1.0f) * -diagonal,
         Vector3(-diagonal, diagonal, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Contact, 32> contacts{};
        int count = 0;
        EXPECT_EQ(Collisions::TestBoxAgainstTriangle(*box, c.triangle[0], c.triangle[1], c.triangle[2], contacts, count),
                  c.overlapping);
        ASSERT_EQ(count, static_cast<int>(c.points.size()));
        // The order of the contacts is left open: each one is looked up among the expected points,
        // while normal and depth must be the same for all of them.
        for (int i = 0; i < count; ++i) {
            const Contact& contact = contacts[i];
            EXPECT_LT((contact.Normal - c.normal).Magnitude(), 1e-5f);
            EXPECT_NEAR(contact.Depth, c.depth, 1e-5f);
            bool found = false;
            for (const Vector3& p : c.points) {
                found = found || (contact.Point - p).Magnitude() < 1e-5f;
            }
            EXPECT_TRUE(found) << contact.Point.x << ", " << contact.Point.y << ", " << contact.Point.z;
        }
    }
}

TEST_F(CollisionDebugViews, BoxAgainstTriangleWritesNoMoreThanTheArrayHolds) {
    auto* box = engine::GameObject::Create("Box")->AddComponent<engine::BoxCollider>();
    // The same plane gives four contacts in the test above. With room for two, the function must
    // still report the overlap and stop at a count of 2, without writing past the end.
    std::array<Contact, 2> contacts{};
    int count = 0;
    EXPECT_TRUE(Collisions::TestBoxAgainstTriangle(*box, {-5.0f, -0.4f, -5.0f}, {0.0f, -0.4f, 5.0f},
                                                   {5.0f, -0.4f, -5.0f}, contacts, count));
    EXPECT_EQ(count, 2);
}

TEST_F(CollisionDebugViews, ClosestPointsOnTwoLines) {
    Vector3 a;
    Vector3 b;
    // Each line is a point and a direction, and the direction needn't have unit length. The second
    // line reaches z = 0 at (5, 1, -3) + 1.5 * (0, 0, 2) = (5, 1, 0), straight above (5, 0, 0) on
    // the first.
    ASSERT_TRUE(Collisions::ClosestPointsOnTwoLines({0, 0, 0}, {1, 0, 0}, {5, 1, -3}, {0, 0, 2}, a, b));
    EXPECT_EQ(a, Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(b, Vector3(5.0f, 1.0f, 0.0f));
    // The directions are opposite, so the lines are parallel and have no single closest pair. The
    // function reports this by returning false.
    EXPECT_FALSE(Collisions::ClosestPointsOnTwoLines({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-3, 0, 0}, a, b));
}

// The faces share eight corners instead of having their own copies. Triangles on neighbouring
// faces thus use the same vertex numbers along their common edge, so the mesh counts as closed.
std::shared_ptr<const engine::Mesh> CubeMesh() {
    const std::array<Vector3, 8> corners = AABB::CreateVertices(Vector3(0.5f, 0.5f, 0.5f));
    std::vector<int> triangles;
    for (const AABB::Face& face : AABB::Faces()) {
        const auto& v = face.VertexIds;
        // A face with corners 0 to 3 becomes triangles 0, 1, 2 and 0, 2, 3. Both keep the face's
        // winding and share the diagonal from 0 to 2.
        triangles.insert(triangles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    return std::make_shared<engine::Mesh>(std::vector<Vector3>(corners.begin(), corners.end()), triangles);
}

TEST_F(CollisionDebugViews, MeshEdgesDrawOnlyTheOpenBoundary) {
    engine::GameObject* object = nullptr;
    auto* closed = AddInactive<MeshEdgeDetectionDebug>(object);
    closed->Mesh = CubeMesh();
    object->SetActive(true);
    ASSERT_TRUE(closed->HalfEdgeMesh.has_value());
    // Each edge of the cube lies between two triangles, the diagonals of the faces included, so
    // there is no boundary to draw.
    closed->OnDrawGizmosSelected();
    EXPECT_TRUE(mSink.Lines.empty());

    auto* quad = AddInactive<MeshEdgeDetectionDebug>(object);
    // Lifting the object by 2 shows that the outline is drawn through its transform, as the mesh
    // itself lies at y = 0.
    object->transform()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    // Two triangles have five different edges. The diagonal is shared and left out, which leaves
    // the four sides.
    quad->Mesh = std::make_shared<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
                                                std::vector<int>{0, 1, 2, 0, 2, 3});
    object->SetActive(true);
    quad->OnDrawGizmosSelected();
    ASSERT_EQ(mSink.Lines.size(), 4u);
    // The outline in the object's frame, each side once, chained end to start.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mSink.Lines[i].LineColor, Color::Red());
        EXPECT_FLOAT_EQ(mSink.Lines[i].Start.y, 2.0f);
        EXPECT_NEAR((mSink.Lines[i].End - mSink.Lines[i].Start).Magnitude(), 1.0f, 1e-6f);
    }
}

TEST_F(CollisionDebugViews, MeshEdgesRefuseAnUnreadableMeshWithAnError) {
    engine::GameObject* object = nullptr;
    auto* view = AddInactive<MeshEdgeDetectionDebug>(object);
    view->Mesh = std::make_shared<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                                std::vector<int>{0, 1, 2}, false);
    object->SetActive(true);
    // With no half-edge mesh built, drawing must still be possible and simply adds nothing.
    EXPECT_FALSE(view->HalfEdgeMesh.has_value());
    view->OnDrawGizmosSelected();
    EXPECT_TRUE(mSink.Lines.empty());
}

TEST_F(CollisionDebugViews, TwoHullsOverlapInYellowAndPartInWhite) {
    auto* view = engine::GameObject::Create("Hull view")->AddComponent<ConvexHullCollisionDebugger>();
    ChassisShape* a = testing::MakeChassis(0.0f);
    ChassisShape* b = testing::MakeChassis(0.0f, Vector3(0.0f, 0.0f, 0.9f));
    view->ConvexHullShape1 = a;
    view->ConvexHullShape2 = b;
    mEngine.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(view->Overlapping);
    EXPECT_GT(view->Manifold.ContactCount(), 0);
    view->OnDrawGizmos();
    EXPECT_EQ(CountLines(CollisionDebugDraw::Yellow()), 40);  // 20 edges per chassis hull

    // Moving the second hull away and running another frame makes the view test again. The earlier
    // overlap and contacts must be gone afterwards and not be carried over.
    b->transform()->SetPosition(Vector3(0.0f, 0.5f, 3.0f));
    mEngine.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(view->Overlapping);
    EXPECT_EQ(view->Manifold.ContactCount(), 0);
    // Without this the yellow lines from the first drawing would still be counted in the total of
    // 40 below, which also proves that no contact lines are left.
    mSink.Lines.clear();
    view->OnDrawGizmos();
    EXPECT_EQ(CountLines(Color::White()), 40);
    EXPECT_EQ(mSink.Lines.size(), 40u);
}

TEST_F(CollisionDebugViews, HullAgainstCompositeDrawsItsHierarchyAndTheNodesTheHullReaches) {
    auto* view = engine::GameObject::Create("Hull view")->AddComponent<ConvexHullCollisionDebugger>();
    view->ConvexHullShape1 = testing::MakeChassis(0.0f, Vector3(0.0f, 0.0f, 0.0f));
    // The wall's hierarchy has a single node, so the twelve yellow lines counted below are the
    // edges of one box.
    view->CompositeConvexHullShape = testing::MakeCubeWall(Vector3(0.0f, 0.5f, 0.9f), ConvexHullBVH::Types::BoxString);
    mEngine.RunFrame(1.0f / 60.0f);
    EXPECT_GT(view->Manifold.ContactCount(), 0);
    view->OnDrawGizmos();
    // The one-node hierarchy in white and, met by the chassis box, in yellow.
    EXPECT_EQ(CountLines(CollisionDebugDraw::Yellow()), 12);
}

TEST_F(CollisionDebugViews, TriangleMeshRayTestDrawsHitSegmentNodesAndTriangles) {
    BvhTriangleMeshShape* mesh = testing::MakeFlatSquare(2.0f, 0.0f);
    auto* view = engine::GameObject::Create("Mesh view")->AddComponent<BoxBvhTriangleMeshCollisionDebugger>();
    engine::Transform* start = engine::GameObject::Create("Start")->transform();
    engine::Transform* end = engine::GameObject::Create("End")->transform();
    // The ray drops straight down from y = 1 to y = -1 and crosses the square, which lies at y =
    // 0, halfway at (0.5, 0, -0.5). The blue hit marker must start there.
    start->SetPosition(Vector3(0.5f, 1.0f, -0.5f));
    end->SetPosition(Vector3(0.5f, -1.0f, -0.5f));
    view->TriangleMeshShape = mesh;
    view->RayStartPoint = start;
    view->RayEndPoint = end;
    view->DebugDrawingMode = BoxBvhTriangleMeshCollisionDebugger::DebugDrawingModes::DrawOverlappingBVHNodesAndTriangles;
    ASSERT_EQ(view->ProfileIterations, 1000);
    mEngine.RunFrame(1.0f / 60.0f);  // runs the 1000 timing casts

    view->OnDrawGizmos();
    // A node is drawn as a box of twelve edges. The segment adds one more white line, which gives
    // 13 for a single node.
    const int hierarchy = static_cast<int>(mesh->BVH->Nodes.size()) * 12;
    std::vector<DebugLine> blue;
    for (const DebugLine& line : mSink.Lines) {
        if (line.LineColor == Color::Blue()) {
            blue.push_back(line);
        }
    }
    ASSERT_EQ(blue.size(), 37u);  // the normal and the sphere
    EXPECT_EQ(blue[0].Start, Vector3(0.5f, 0.0f, -0.5f));
    EXPECT_EQ((blue[0].End - blue[0].Start).Magnitude() > 0.99f, true);
    // The white hierarchy and the segment; both triangles share the one leaf
    // the ray reaches, so both are handed over.
    ASSERT_EQ(mesh->BVH->Nodes.size(), 1u);
    EXPECT_EQ(CountLines(Color::White()), hierarchy + 1);
    EXPECT_EQ(CountLines(CollisionDebugDraw::Cyan()), 6);
    EXPECT_GT(CountLines(CollisionDebugDraw::Yellow()), 0);

    mSink.Lines.clear();
    view->DebugDrawingMode = BoxBvhTriangleMeshCollisionDebugger::DebugDrawingModes::None;
    // Triangles are now drawn on their own setting, with the overlap mode off. Two triangles add
    // six white lines to the hierarchy and the segment, 12 + 1 + 6 = 19 in all, and the cyan ones
    // disappear.
    view->DrawTriangles = true;
    view->OnDrawGizmos();
    EXPECT_EQ(CountLines(Color::White()), hierarchy + 1 + 2 * 3);
    EXPECT_EQ(CountLines(CollisionDebugDraw::Cyan()), 0);
}

TEST_F(CollisionDebugViews, TriangleMeshHullModeMakesGroundContacts) {
    BvhTriangleMeshShape* mesh = testing::MakeFlatSquare(2.0f, 0.0f);
    auto* view = engine::GameObject::Create("Mesh view")->AddComponent<BoxBvhTriangleMeshCollisionDebugger>();
    view->TriangleMeshShape = mesh;
    // The chassis is sunk 0.02 into the square, which comes back as a depth of -0.02 for the
    // contacts.
    view->ConvexHullShape = testing::MakeChassis(0.02f);
    view->CollisionMode = BoxBvhTriangleMeshCollisionDebugger::CollisionModes::ConvexHull;
    view->DebugDrawingMode = BoxBvhTriangleMeshCollisionDebugger::DebugDrawingModes::DrawOverlappingTriangles;
    mEngine.RunFrame(1.0f / 60.0f);
    // The four bottom corners; the two on the square's diagonal touch both triangles.
    ASSERT_EQ(view->Manifold.ContactCount(), 6);
    EXPECT_NEAR(view->Manifold.GetContact(0).Depth, -0.02f, 1e-5f);
    view->OnDrawGizmos();
    EXPECT_EQ(CountLines(CollisionDebugDraw::Cyan()), 6);  // both triangles under the chassis
    // Two corners touch one triangle each and two touch both, which makes 2 + 4 = 6 contacts. At
    // 37 red lines each that comes to 222.
    EXPECT_EQ(CountLines(Color::Red()), 6 * 37);
}

TEST_F(CollisionDebugViews, HierarchyDrawerPicksNodesByDepthAndLeaves) {
    // Two cubes far apart: a root and two leaves.
    std::vector<HalfEdgeMesh> hulls = {BoxShape::ConvexHull(), BoxShape::ConvexHull()};
    ConvexHullBVHBuilder builder;
    std::vector<HalfEdgeMesh> moved;
    for (int i = 0; i < 2; ++i) {
        HalfEdgeMesh hull = hulls[i];
        for (auto& v : hull.Vertices) {
            // The second cube is shifted ten units along x and the first stays in place. Cubes
            // with one common centre would end up together in a single leaf, and there would be no
            // levels to choose from.
            v.Position = v.Position + Vector3(10.0f * static_cast<float>(i), 0.0f, 0.0f);
        }
        moved.push_back(HalfEdgeMesh(hull.Vertices, hull.Edges, hull.Faces));
    }
    const auto bvh = builder.Create(moved, ConvexHullBVH::Types::BoxString, std::nullopt);
    ASSERT_EQ(bvh->Nodes.size(), 3u);
    struct Case {
        bool leavesOnly;
        int depth;
        std::size_t lines;
    };
    // A depth of -1 draws the nodes of all levels: three boxes make 36 lines, or 24 with leaves
    // only. Depth 0 is the root with 12 lines and depth 1 the two leaves with 24. Depth 2 lies
    // below the tree and draws nothing.
    for (const Case c : {Case{false, -1, 36}, Case{true, -1, 24}, Case{false, 0, 12}, Case{false, 1, 24},
                         Case{false, 2, 0}}) {
        ConvexHullBVHDebugDrawer drawer;
        drawer.DrawBVHLeafNodesOnly = c.leavesOnly;
        drawer.DrawBVHDepth = c.depth;
        // The sink is shared by all the cases in the loop, so it is emptied before each drawing to
        // make the count belong to one case.
        mSink.Lines.clear();
        drawer.Draw(*bvh, TransformFrame());
        EXPECT_EQ(mSink.Lines.size(), c.lines) << c.leavesOnly << " " << c.depth;
    }
}

}  // namespace
}  // namespace kiln
