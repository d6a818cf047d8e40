/*
 * Tests the separating-axis test between two convex hulls, from hand-worked contacts to thousands
 * of random pairs. A test poses two hulls, runs Test with a manifold, then reads the contacts and
 * the last separation query, which tells the winning feature and its depth. Negative separation
 * means overlap, and the winner is the axis with the largest separation, that is the shallowest
 * overlap. The random tests compare this with a slow search over all candidate axes and check that
 * the quick rejection never contradicts the full face scan. Each starts from a fixed seed, so its
 * failures can be repeated.
 */
#include "physics/AABB.h"
#include "physics/BoxShape.h"
#include "physics/ChassisShape.h"
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/QuadMeshConvexHullDecomposition.h"

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/loop/Engine.h"
#include "engine/random/Random.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kiln {
namespace {

using engine::Quaternion;
using engine::Vector3;
using Algorithm = ConvexHullConvexHullCollisionAlgorithm;

constexpr int kTopFace = 1;  // faces in the box table's order
constexpr int kBottomFace = 4;

// Refers to the one hull that boxes share; a test gives a box its size through the scale of its
// pose.
const HalfEdgeMesh& UnitCube() { return BoxShape::ConvexHull(); }

// The chassis hull with the creation defaults.
const HalfEdgeMesh& DefaultChassis() {
    // The engine lives only inside the lambda, so the hull is copied out before the engine and its
    // objects go away. The static keeps that copy for later calls.
    static const HalfEdgeMesh hull = [] {
        engine::Engine engine;
        return *engine::GameObject::Create()->AddComponent<ChassisShape>()->ConvexHull();
    }();
    return hull;
}

// Makes a frame straight from numbers, so these tests need no game object for a pose.
TransformFrame Pose(Vector3 position, Quaternion rotation = Quaternion::Identity(), Vector3 scale = Vector3::One()) {
    return TransformFrame::FromPose(position, rotation, scale);
}

// The random poses of the sampled pairs: any orientation, boxes 0.3 to 2 m a side.
Quaternion RandomRotation(engine::Random& random) {
    return Quaternion::Euler(random.Range(0.0f, 360.0f), random.Range(0.0f, 360.0f), random.Range(0.0f, 360.0f));
}

// No side gets near zero, so the scaled boxes keep a clear volume.
Vector3 RandomSize(engine::Random& random) {
    return Vector3(random.Range(0.3f, 2.0f), random.Range(0.3f, 2.0f), random.Range(0.3f, 2.0f));
}

TEST(ConvexHullConvexHull, StackedBoxesGiveFourFaceContacts) {
    Algorithm algorithm;
    CollisionManifold manifold(32);
    // The lower box ends at y = 0.5 and the upper begins at 0.75 - 0.5 = 0.25, so they overlap by
    // 0.25.
    ASSERT_TRUE(
        algorithm.Test(UnitCube(), Pose(Vector3::Zero()), UnitCube(), Pose(Vector3(0.0f, 0.75f, 0.0f)), manifold, {}));
    const Algorithm::SeparationQuery& q = algorithm.LastSeparationQuery();
    EXPECT_EQ(q.FeatureType, Algorithm::FeatureType::Face);
    // The facing face of either box gives the same separation of -0.25; on this tie the first hull
    // is the reference.
    EXPECT_EQ(q.ReferenceHullIndex, 0);
    EXPECT_EQ(q.Index1, kTopFace);
    EXPECT_FLOAT_EQ(q.Separation, -0.25f);

    ASSERT_EQ(manifold.ContactCount(), 4);
    // The points lie at y = 0.25, on the bottom face of the upper box, not on the reference face
    // at 0.5.
    std::vector<Vector3> expected = {Vector3(-0.5f, 0.25f, 0.5f), Vector3(0.5f, 0.25f, 0.5f),
                                     Vector3(0.5f, 0.25f, -0.5f), Vector3(-0.5f, 0.25f, -0.5f)};
    for (int i = 0; i < 4; ++i) {
        const Contact& c = manifold.GetContact(i);
        EXPECT_EQ(c.Normal, Vector3::Up());
        EXPECT_NEAR(c.Depth, -0.25f, 1e-6f);
        const auto found = std::find(expected.begin(), expected.end(), c.Point);
        ASSERT_NE(found, expected.end()) << c.Point.x << " " << c.Point.y << " " << c.Point.z;
        // Each corner is removed once matched, so a repeated contact would fail, while the order
        // of the contacts stays free.
        expected.erase(found);
    }
}

TEST(ConvexHullConvexHull, SeparationCases) {
    struct Case {
        const char* name;
        Vector3 offset;
        bool overlap;
        int contacts;
    };
    // At an offset of exactly 1 the separation is 0: that counts as overlap but gives no contact.
    // In the deep case the boxes overlap by 0.9 in x, 0.8 in y and 1 in z, so y wins and its faces
    // give four contacts.
    const Case cases[] = {
        {"touching faces", Vector3(0.0f, 1.0f, 0.0f), true, 0},
        {"apart", Vector3(0.0f, 1.01f, 0.0f), false, 0},
        {"apart sideways", Vector3(1.5f, 0.0f, 0.2f), false, 0},
        {"deep", Vector3(0.1f, 0.2f, 0.0f), true, 4},
    };
    for (const Case& c : cases) {
        Algorithm algorithm;
        CollisionManifold manifold(32);
        EXPECT_EQ(algorithm.Test(UnitCube(), Pose(Vector3::Zero()), UnitCube(), Pose(c.offset), manifold, {}),
                  c.overlap)
            << c.name;
        EXPECT_EQ(manifold.ContactCount(), c.contacts) << c.name;
        if (!c.overlap) {
            const Algorithm::SeparationQuery& q = algorithm.LastSeparationQuery();
            EXPECT_EQ(q.Index1, 0) << c.name;  // cleared
            EXPECT_EQ(q.Separation, 0.0f) << c.name;
        }
        for (int i = 0; i < manifold.ContactCount(); ++i) {
            EXPECT_LT(manifold.GetContact(i).Depth, 0.0f) << c.name;
        }
    }
}

// Two boxes turned 45 degrees about crossing axes meet ridge to ridge.
TEST(ConvexHullConvexHull, CrossingRidgesGiveOneEdgeContactOnTheSecondHull) {
    // Half the diagonal of a unit square, about 0.707: the height of a cube's edge above its
    // centre after a turn of 45 degrees.
    const float ridge = engine::Mathf::Sqrt(0.5f);
    const TransformFrame lower = Pose(Vector3::Zero(), Quaternion::Euler(0.0f, 0.0f, 45.0f));
    // The lower box's top ridge runs along z at height ridge. The upper box's bottom ridge runs
    // along x at 2 * ridge - 0.1 - ridge = ridge - 0.1, so the two cross with an overlap of 0.1.
    const TransformFrame upper = Pose(Vector3(0.0f, 2.0f * ridge - 0.1f, 0.0f), Quaternion::Euler(45.0f, 0.0f, 0.0f));
    Algorithm algorithm;
    CollisionManifold manifold(32);
    ASSERT_TRUE(algorithm.Test(UnitCube(), lower, UnitCube(), upper, manifold, {}));
    EXPECT_EQ(algorithm.LastSeparationQuery().FeatureType, Algorithm::FeatureType::Edge);
    EXPECT_NEAR(algorithm.LastSeparationQuery().Separation, -0.1f, 1e-5f);
    ASSERT_EQ(manifold.ContactCount(), 1);
    const Contact& c = manifold.GetContact(0);
    EXPECT_NEAR(c.Point.x, 0.0f, 1e-5f);
    // This is the height of the upper box's ridge, so the point is taken on the second hull and
    // not halfway between the two.
    EXPECT_NEAR(c.Point.y, ridge - 0.1f, 1e-5f);
    EXPECT_NEAR(c.Point.z, 0.0f, 1e-5f);
    EXPECT_NEAR(c.Normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(c.Depth, -0.1f, 1e-5f);

    // No space: the contact is dropped, the test still answers true.
    CollisionManifold full(1);
    // One blank contact fills the only slot.
    full.AddContact({});
    EXPECT_TRUE(algorithm.Test(UnitCube(), lower, UnitCube(), upper, full, {}));
    EXPECT_EQ(full.ContactCount(), 1);
}

TEST(ConvexHullConvexHull, InternalFacesOfTheFirstHull) {
    // The wall's own face would be the reference: excluded, no contacts.
    {
        Algorithm algorithm;
        CollisionManifold manifold(32);
        const std::array<int, 1> internal = {kTopFace};
        // The same poses gave four contacts in the stacked test, so the list alone changes the
        // answer. An internal reference face makes Test return false, unlike the internal incident
        // face further down.
        EXPECT_FALSE(algorithm.Test(UnitCube(), Pose(Vector3::Zero()), UnitCube(), Pose(Vector3(0.0f, 0.75f, 0.0f)),
                                    manifold, internal));
        EXPECT_EQ(manifold.ContactCount(), 0);
        EXPECT_EQ(algorithm.LastSeparationQuery().Index1, kTopFace);  // kept though excluded
    }
    // A tilted small wall hull on a wide chassis: the chassis face is the
    // reference and the wall's incident face is internal: overlap, no contacts.
    {
        const TransformFrame wall = Pose(Vector3(0.0f, 0.6f, 0.0f), Quaternion::Euler(0.0f, 0.0f, 10.0f));
        // The width decides which face wins. The chassis's top gives a separation of about -0.48,
        // while the wall's tilted bottom, measured to the chassis's far edge, gives about -0.75.
        // The larger value wins, so the chassis is the reference.
        const TransformFrame chassis = Pose(Vector3::Zero(), Quaternion::Identity(), Vector3(4.0f, 1.0f, 4.0f));
        Algorithm algorithm;
        CollisionManifold manifold(32);
        ASSERT_TRUE(algorithm.Test(UnitCube(), wall, UnitCube(), chassis, manifold, {}));
        ASSERT_EQ(algorithm.LastSeparationQuery().ReferenceHullIndex, 1);
        EXPECT_GT(manifold.ContactCount(), 0);
        for (int i = 0; i < manifold.ContactCount(); ++i) {
            // The normal runs from the first hull to the second even when the second is the
            // reference, so the chassis's upward face normal appears reversed.
            EXPECT_NEAR(manifold.GetContact(i).Normal.y, -1.0f, 1e-6f);  // from the wall toward the chassis
            EXPECT_NEAR(manifold.GetContact(i).Point.y, 0.5f, 1e-6f);    // moved onto the chassis face
        }

        // Emptied first, so a count of zero can only come from the second call.
        manifold.Clear();
        // The wall's bottom face looks down at the chassis and is the incident face here.
        const std::array<int, 1> internal = {kBottomFace};
        EXPECT_TRUE(algorithm.Test(UnitCube(), wall, UnitCube(), chassis, manifold, internal));
        EXPECT_EQ(manifold.ContactCount(), 0);
    }
}

TEST(ConvexHullConvexHull, ManifoldOneShortOfFullTakesTheFirstClippedPoint) {
    Algorithm algorithm;
    // A run with plenty of room records the order in which the clipped points are added.
    CollisionManifold reference(32);
    ASSERT_TRUE(
        algorithm.Test(UnitCube(), Pose(Vector3::Zero()), UnitCube(), Pose(Vector3(0.0f, 0.75f, 0.0f)), reference, {}));
    CollisionManifold manifold(32);
    // Leaves a single free slot out of 32.
    for (int i = 0; i < 31; ++i) {
        manifold.AddContact({});
    }
    ASSERT_TRUE(
        algorithm.Test(UnitCube(), Pose(Vector3::Zero()), UnitCube(), Pose(Vector3(0.0f, 0.75f, 0.0f)), manifold, {}));
    // The remaining points are dropped without changing the answer of Test.
    ASSERT_EQ(manifold.ContactCount(), 32);
    EXPECT_EQ(manifold.GetContact(31).Point, reference.GetContact(0).Point);
}

// A prism whose caps have `sides` corners, each face wound outward.
HalfEdgeMesh Prism(int sides, float radius, float halfHeight) {
    std::vector<std::vector<Vector3>> faces;
    std::vector<Vector3> top, bottom;
    for (int k = 0; k < sides; ++k) {
        // Corner k sits at k / sides of a full turn; with 12 sides, corner 3 is at a quarter turn.
        const float angle = 2.0f * engine::Mathf::PI * static_cast<float>(k) / static_cast<float>(sides);
        top.emplace_back(radius * engine::Mathf::Cos(angle), halfHeight, radius * engine::Mathf::Sin(angle));
        bottom.emplace_back(top.back().x, -halfHeight, top.back().z);
    }
    faces.push_back(top);
    faces.push_back(bottom);
    for (int k = 0; k < sides; ++k) {
        // Wraps around, so that the last side joins corner sides - 1 back to corner 0.
        const int next = (k + 1) % sides;
        faces.push_back({bottom[k], bottom[next], top[next], top[k]});
    }
    HalfEdgeMeshBuilder builder;
    for (std::vector<Vector3>& face : faces) {
        // The prism is centred on the origin, so an outward face has the origin behind its plane.
        // If the origin is in front, the corners run the wrong way round and are reversed. This
        // spares the code above from caring about winding, but it holds only for a solid that
        // contains the origin.
        if (Plane::FromTriangle(face[0], face[1], face[2]).CalculateDistanceToPlane(Vector3::Zero()) > 0.0f) {
            std::reverse(face.begin(), face.end());
        }
        builder.AddFace(face);
    }
    return *builder.Compile();
}

// Faces with more corners than the clip buffers hold keep a convex part of
// the face instead of writing past the buffers.
TEST(ConvexHullConvexHull, FacesWithManyCornersStayInsideTheClipBuffers) {
    const HalfEdgeMesh prism = Prism(12, 1.0f, 0.5f);
    struct Case {
        const char* name;
        const HalfEdgeMesh& first;
        TransformFrame firstPose;
        const HalfEdgeMesh& second;
        TransformFrame secondPose;
    };
    // In both cases the upper hull starts at 0.9 - 0.5 = 0.4 and the lower ends at 0.5, which
    // gives the depth of -0.1 checked below.
    const Case cases[] = {
        // A 12-cornered incident face on a wide box face.
        {"incident", UnitCube(), Pose(Vector3::Zero(), Quaternion::Identity(), Vector3(4.0f, 1.0f, 4.0f)), prism,
         Pose(Vector3(0.0f, 0.9f, 0.0f))},
        // A wide square clipped by the 12 side planes of the prism's cap.
        {"reference", prism, Pose(Vector3::Zero()), UnitCube(),
         Pose(Vector3(0.0f, 0.9f, 0.0f), Quaternion::Identity(), Vector3(4.0f, 1.0f, 4.0f))},
    };
    for (const Case& c : cases) {
        Algorithm algorithm;
        CollisionManifold manifold(32);
        ASSERT_TRUE(algorithm.Test(c.first, c.firstPose, c.second, c.secondPose, manifold, {})) << c.name;
        // The manifold has 32 slots, so it is the clip buffer that sets the number of contacts
        // here.
        ASSERT_EQ(manifold.ContactCount(), Algorithm::ClipBufferSize) << c.name;
        for (int i = 0; i < manifold.ContactCount(); ++i) {
            const Contact& contact = manifold.GetContact(i);
            EXPECT_NEAR(contact.Depth, -0.1f, 1e-5f) << c.name;
            EXPECT_EQ(contact.Normal, Vector3::Up()) << c.name;
            // The caps have their corners at radius 1, so a point farther from the axis would lie
            // outside the overlap of the two faces.
            const float r = Vector3(contact.Point.x, 0.0f, contact.Point.z).Magnitude();
            EXPECT_LE(r, 1.0f + 1e-5f) << c.name;  // on the prism's cap
        }
    }
}

// The largest gap between the two hulls' projections over every candidate
// separating axis: all face normals and all cross products of edge
// directions (for two boxes, the 15 axes). They overlap when it is not above 0.
float BruteForceSeparation(const HalfEdgeMesh& hullA, const TransformFrame& a, const HalfEdgeMesh& hullB,
                           const TransformFrame& b) {
    // Corners are moved into world space first, so scale and rotation are already in them when
    // edges and projections are taken.
    std::vector<Vector3> pointsA, pointsB, axes;
    for (const HalfEdgeMesh::Vertex& v : hullA.Vertices) {
        pointsA.push_back(a.TransformPoint(v.Position));
    }
    for (const HalfEdgeMesh::Vertex& v : hullB.Vertices) {
        pointsB.push_back(b.TransformPoint(v.Position));
    }
    for (const HalfEdgeMesh::Face& f : hullA.Faces) {
        axes.push_back(a.TransformPlane(f.Plane).Normal);
    }
    for (const HalfEdgeMesh::Face& f : hullB.Faces) {
        axes.push_back(b.TransformPlane(f.Plane).Normal);
    }
    // Each edge turns up as two half-edges, so axes repeat or appear reversed. That costs time but
    // does not change the maximum.
    for (const HalfEdgeMesh::HalfEdge& e1 : hullA.Edges) {
        // A half-edge stores its start vertex; its end is the start of the next half-edge in the
        // loop.
        const Vector3 d1 = (pointsA[hullA.Edges[e1.NextId].VertexId] - pointsA[e1.VertexId]).Normalized();
        for (const HalfEdgeMesh::HalfEdge& e2 : hullB.Edges) {
            const Vector3 d2 = (pointsB[hullB.Edges[e2.NextId].VertexId] - pointsB[e2.VertexId]).Normalized();
            const Vector3 axis = Vector3::Cross(d1, d2);
            // Nearly parallel edges have a cross product close to zero, which gives no usable
            // direction, so they add no axis.
            if (axis.Magnitude() > 1e-3f) {
                axes.push_back(axis.Normalized());
            }
        }
    }
    const auto project = [](const std::vector<Vector3>& points, Vector3 axis, float& min, float& max) {
        min = engine::Mathf::Infinity;
        max = -engine::Mathf::Infinity;
        for (const Vector3& p : points) {
            min = std::min(min, Vector3::Dot(p, axis));
            max = std::max(max, Vector3::Dot(p, axis));
        }
    };
    float best = -engine::Mathf::Infinity;
    for (const Vector3& axis : axes) {
        float minA, maxA, minB, maxB;
        project(pointsA, axis, minA, maxA);
        project(pointsB, axis, minB, maxB);
        // One difference applies when B lies beyond A along the axis and the other when A lies
        // beyond B. With A from -0.5 to 0.5 and B from 0.25 to 1.25 they are -0.25 and -1.75, and
        // the larger is the signed gap.
        best = std::max(best, std::max(minB - maxA, minA - maxB));
    }
    return best;
}

// A flat square of side 2 in the plane z = 0, built once and taken as the first hull of the
// decomposition. It stands for a wall, whose hull has no thickness.
const HalfEdgeMesh& TwoSidedQuad() {
    static const HalfEdgeMesh quad = [] {
        const std::vector<Vector3> vertices = {Vector3(1, 1, 0), Vector3(-1, 1, 0), Vector3(-1, -1, 0),
                                               Vector3(1, -1, 0)};
        const std::vector<int> triangles = {0, 1, 2, 0, 2, 3};
        return QuadMeshConvexHullDecomposition::Perform(vertices, triangles)->at(0);
    }();
    return quad;
}

// Seeded random poses; the separation test must agree with the brute force
// on the answer and on the depth of the chosen axis.
TEST(ConvexHullConvexHull, RandomPairsAgreeWithBruteForceSeparatingAxes) {
    struct Case {
        const char* name;
        const HalfEdgeMesh& first;
        const HalfEdgeMesh& second;
        // Boxes take their size from the transform; walls and cars are unscaled.
        bool scaleFirst;
        bool scaleSecond;
    };
    const Case cases[] = {
        {"box against box", UnitCube(), UnitCube(), true, true},
        {"quad against box", TwoSidedQuad(), UnitCube(), false, true},
        {"box against chassis", UnitCube(), DefaultChassis(), true, false},
        {"quad against chassis", TwoSidedQuad(), DefaultChassis(), false, false},
    };
    for (const Case& c : cases) {
        // Seeded again for each case, so the poses of one pair of hulls do not depend on how many
        // numbers the pair before it used.
        engine::Random random(20261227);
        const auto rotation = [&] { return RandomRotation(random); };
        const auto size = [&] { return RandomSize(random); };
        int compared = 0, overlapping = 0, edgeAxes = 0;
        for (int n = 0; n < 3000; ++n) {
            // The first hull stays at the origin, since only the relative position matters to the
            // result; the offset below moves the second.
            const TransformFrame a = Pose(Vector3::Zero(), rotation(), c.scaleFirst ? size() : Vector3::One());
            const TransformFrame b =
                Pose(Vector3(random.Range(-1.5f, 1.5f), random.Range(-1.5f, 1.5f), random.Range(-1.5f, 1.5f)),
                     rotation(), c.scaleSecond ? size() : Vector3::One());
            const float expected = BruteForceSeparation(c.first, a, c.second, b);
            if (engine::Mathf::Abs(expected) < 1e-4f) {
                continue;  // too close to touching to call either way in float32
            }
            ++compared;
            // A new algorithm and manifold for each pair, so nothing carries over from the pair
            // before.
            Algorithm algorithm;
            CollisionManifold manifold(32);
            const bool overlap = algorithm.Test(c.first, a, c.second, b, manifold, {});
            ASSERT_EQ(overlap, expected <= 0.0f) << c.name << ", case " << n << ", separation " << expected;
            if (!overlap) {
                continue;
            }
            ++overlapping;
            const Algorithm::SeparationQuery& q = algorithm.LastSeparationQuery();
            edgeAxes += q.FeatureType == Algorithm::FeatureType::Edge ? 1 : 0;
            // Agreement on the yes or no is not enough: the depth must match as well, which shows
            // that the shallowest axis was chosen and not merely one that overlaps.
            ASSERT_NEAR(q.Separation, expected, 1e-4f) << c.name << ", case " << n;
            // An overlapping pair may leave the manifold empty, so the count is not checked, only
            // the contacts that are present.
            for (int i = 0; i < manifold.ContactCount(); ++i) {
                const Contact& contact = manifold.GetContact(i);
                ASSERT_LE(contact.Depth, 0.0f) << c.name << ", case " << n;
                ASSERT_NEAR(contact.Normal.Magnitude(), 1.0f, 1e-5f) << c.name << ", case " << n;
            }
        }
        // The sample covers both answers and both kinds of axis.
        EXPECT_GT(compared, 2900) << c.name;
        // With 3000 draws, the check above lets at most 99 be skipped as too close to call. These
        // bounds then ask for more than 300 pairs of each answer.
        EXPECT_GT(overlapping, 300) << c.name;
        EXPECT_LT(overlapping, compared - 300) << c.name;
        EXPECT_GT(edgeAxes, 20) << c.name;
    }
}


// The quick claim of a separating face must never contradict the full face
// scan, scaled or not, near the origin or a kilometre out where float32 is
// coarse; and it must still fire on most pairs a few metres apart.
TEST(ConvexHullConvexHull, QuickFaceClaimAgreesWithTheFaceScan) {
    struct Case {
        const char* name;
        const HalfEdgeMesh& first;
        const HalfEdgeMesh& second;
        bool scaleFirst;
        bool scaleSecond;
        Vector3 origin;
    };
    // Near 1000 neighbouring float32 values are about 0.00006 apart, so positions out here carry
    // visible rounding.
    const Vector3 far(1000.0f, 6.0f, -700.0f);
    const Case cases[] = {
        {"box against box", UnitCube(), UnitCube(), true, true, Vector3::Zero()},
        {"box against box, far out", UnitCube(), UnitCube(), true, true, far},
        {"quad against chassis", TwoSidedQuad(), DefaultChassis(), false, false, Vector3::Zero()},
        {"box against chassis, far out", UnitCube(), DefaultChassis(), true, false, far},
    };
    for (const Case& c : cases) {
        engine::Random random(20261228);
        const auto rotation = [&] { return RandomRotation(random); };
        const auto size = [&] { return RandomSize(random); };
        int claimed = 0, wellApart = 0;
        for (int n = 0; n < 3000; ++n) {
            const TransformFrame a = Pose(c.origin, rotation(), c.scaleFirst ? size() : Vector3::One());
            // Offsets reach 6 along each axis, so the sample mixes overlapping pairs with pairs
            // that are far apart.
            const Vector3 offset(random.Range(-6.0f, 6.0f), random.Range(-6.0f, 6.0f), random.Range(-6.0f, 6.0f));
            const TransformFrame b = Pose(c.origin + offset, rotation(), c.scaleSecond ? size() : Vector3::One());
            const bool claim = Algorithm::ClearlyApartByFace(c.first, a, c.second, b);
            if (claim) {
                ++claimed;
                // The check runs one way only. A claim must be backed by a positive separation,
                // but a pair without a claim may still be apart and is left to the full test.
                ASSERT_GT(Algorithm::CalculateFaceOverlap(c.first, a, c.second, b, true).Separation, 0.0f)
                    << c.name << ", case " << n;
            }
            // Pairs with centres more than 5 apart cannot touch: the largest box, 2 on a side,
            // reaches about 1.73 from its centre, so two of them reach at most 3.47.
            wellApart += offset.Magnitude() > 5.0f ? 1 : 0;
        }
        // Closer pairs may be claimed too, so this compares totals. Its purpose is to fail if the
        // quick test stops claiming and leaves nearly everything to the full scan.
        EXPECT_GT(claimed, wellApart / 2) << c.name;
    }
}

}  // namespace
}  // namespace kiln
