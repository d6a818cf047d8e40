/*
 * Checks that a TransformFrame carries points, directions and planes consistently. The first test
 * builds a frame from a pose with uneven scale and compares planes with points carried by the same
 * frame, then undoes the mappings. The second takes a frame from a parented transform and compares
 * its results with those of the transform itself.
 */
#include "physics/TransformFrame.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/loop/Engine.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace kiln {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Points of a local plane land on the carried plane, under rotation and
// non-uniform scale, and the carried normal keeps its side.
TEST(TransformFrame, PlanesFollowPointsUnderScaleAndRotation) {
    // The uneven scale is what makes planes hard: a normal cannot be scaled like a point. Before
    // rotation, a normal along (1, 1, 0) has to become one along (1/4, 1, 0) under the scale (4,
    // 1, 2), or the plane would tilt away from its points.
    const TransformFrame frame = TransformFrame::FromPose(
        Vector3(1.0f, -2.0f, 3.0f), Quaternion::Euler(30.0f, 45.0f, 10.0f), Vector3(4.0f, 1.0f, 2.0f));
    const Plane planes[] = {
        Plane::FromNormal(Vector3::Up(), 0.5f),
        Plane::FromNormal(Vector3(1.0f, 1.0f, 0.0f).Normalized(), -0.25f),
        Plane::FromTriangle(Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)),
    };
    for (const Plane& local : planes) {
        const Plane world = frame.TransformPlane(local);
        // A normal of another length would also stretch the distances measured below.
        EXPECT_NEAR(world.Normal.Magnitude(), 1.0f, 1e-6f);
        // Three points on the local plane, and one in front of it.
        const Vector3 origin = local.Normal * local.D;
        Vector3 tangent = Vector3::Cross(local.Normal, Vector3::Forward());
        // A normal along z gives a zero cross product with forward, and the three test points
        // would collapse into one. The cross with up replaces it then.
        if (tangent.SqrMagnitude() < 0.1f) {
            tangent = Vector3::Cross(local.Normal, Vector3::Up());
        }
        const Vector3 bitangent = Vector3::Cross(local.Normal, tangent);
        // The three points are not in line, so together they fix the plane. The steps along
        // tangent and bitangent are at right angles to the normal and do not leave it.
        for (const Vector3& p : {origin, origin + tangent, origin - 2.0f * bitangent}) {
            EXPECT_NEAR(world.CalculateDistanceToPlane(frame.TransformPoint(p)), 0.0f, 1e-5f);
        }
        // A plane with its normal flipped would still pass the zero-distance checks; this point,
        // one unit in front, tells the sides apart.
        EXPECT_GT(world.CalculateDistanceToPlane(frame.TransformPoint(origin + local.Normal)), 0.0f);
    }
    const Vector3 p(0.3f, -0.7f, 2.0f);
    const Vector3 back = frame.InverseTransformPoint(frame.TransformPoint(p));
    EXPECT_NEAR((back - p).Magnitude(), 0.0f, 1e-5f);
    const Vector3 d = Vector3(1.0f, 2.0f, -1.0f).Normalized();
    EXPECT_NEAR((frame.InverseTransformDirection(frame.TransformDirection(d)) - d).Magnitude(), 0.0f, 1e-6f);
}

// A frame taken from a transform under a parent maps like the transform.
TEST(TransformFrame, FromTransformAgreesWithTheTransform) {
    engine::Engine engine;
    engine::GameObject* parent = engine::GameObject::Create("parent");
    engine::GameObject* child = engine::GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    parent->transform()->SetPosition(Vector3(5.0f, 0.0f, -1.0f));
    // The parent's scale is the same on each axis. An uneven one above a rotated child would add
    // shear, which a position, rotation and scale cannot express.
    parent->transform()->SetRotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
    parent->transform()->SetLocalScale(Vector3(2.0f, 2.0f, 2.0f));
    child->transform()->SetLocalPosition(Vector3(0.0f, 1.0f, 0.5f));
    child->transform()->SetLocalRotation(Quaternion::Euler(10.0f, 0.0f, 20.0f));
    const engine::Transform& t = *child->transform();

    const TransformFrame frame = TransformFrame::FromTransform(t);
    const Vector3 p(0.3f, -0.2f, 0.9f);
    EXPECT_NEAR((frame.TransformPoint(p) - t.TransformPoint(p)).Magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR((frame.InverseTransformPoint(p) - t.InverseTransformPoint(p)).Magnitude(), 0.0f, 1e-5f);
    // Here p is not of unit length, so both sides must also agree on what happens to a direction's
    // length.
    EXPECT_NEAR((frame.TransformDirection(p) - t.TransformDirection(p)).Magnitude(), 0.0f, 1e-6f);
    const Plane local = Plane::FromNormal(Vector3(0.0f, 0.6f, 0.8f), 0.25f);
    const Plane a = frame.TransformPlane(local);
    const Plane b = TransformExtensionMethods::TransformPlane(t, local);
    EXPECT_NEAR((a.Normal - b.Normal).Magnitude(), 0.0f, 1e-5f);
    // The tolerance is wider than for the normal, because D takes in the world position, several
    // units from the origin, and so carries larger rounding errors.
    EXPECT_NEAR(a.D, b.D, 1e-4f);
}

}  // namespace
}  // namespace kiln
