/*
 * Checks the transform hierarchy on a three-level chain whose rotations and non-uniform scales
 * make a wrong order of operations show up in the numbers. Two kinds of check are used:
 * bit-for-bit comparison where kept results must equal a fresh computation, and a small tolerance
 * where the expected value comes by another route, such as a matrix product or a round trip. Later
 * tests cover reparenting, sibling order, activation and anchored rectangles. Each test gets its
 * own fixture, so it may freely change the chain.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/scene/RectTransform.h"

namespace engine::test {
namespace {

// Absolute, not relative: it suits the single- and double-digit values used here, but would be too
// tight for large coordinates.
constexpr float kTolerance = 1e-4f;

void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// A quaternion and its negation describe the same rotation, so the sign of the dot product is
// dropped. The check means something only for unit quaternions, where a magnitude of 1 says that
// both rotations agree.
void ExpectSameRotation(Quaternion actual, Quaternion expected) {
    EXPECT_NEAR(std::fabs(Quaternion::Dot(actual, expected)), 1.0f, kTolerance);
}

// root (rotated about y, stretched in x) > middle (tilted about x, stretched
// in y) > leaf (rolled about z, stretched in z).
class TransformTest : public SceneTest {
protected:
    // Only local values are written, so the tests can rebuild world values from them
    // independently. The root's x scale of 2 and the middle's y scale of 3 sit above other
    // rotations, which makes the order of scale and rotation matter.
    TransformTest() {
        root = GameObject::Create("root")->transform();
        root->SetLocalPosition({1.0f, 2.0f, 3.0f});
        root->SetLocalRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        root->SetLocalScale({2.0f, 1.0f, 1.0f});
        middle = Child(root->gameObject(), "middle")->transform();
        middle->SetLocalPosition({0.0f, 1.0f, 0.0f});
        middle->SetLocalRotation(Quaternion::Euler(30.0f, 0.0f, 0.0f));
        middle->SetLocalScale({1.0f, 3.0f, 1.0f});
        leaf = Child(middle->gameObject(), "leaf")->transform();
        leaf->SetLocalPosition({1.0f, 0.0f, 0.0f});
        leaf->SetLocalRotation(Quaternion::Euler(0.0f, 0.0f, 45.0f));
        leaf->SetLocalScale({1.0f, 1.0f, 2.0f});
    }

    // Parents stand on the left, so a leaf-space point goes through the leaf's own scale, rotation
    // and translation first and the root's last. It is built from local values alone and so does
    // not depend on the world matrix the transforms report.
    Matrix4x4 ChainMatrix() const {
        return Matrix4x4::TRS(root->localPosition(), root->localRotation(), root->localScale()) *
               Matrix4x4::TRS(middle->localPosition(), middle->localRotation(), middle->localScale()) *
               Matrix4x4::TRS(leaf->localPosition(), leaf->localRotation(), leaf->localScale());
    }

    Transform* root;
    Transform* middle;
    Transform* leaf;
};

// The world pose is kept between reads; every change above or below it, by a
// setter or by reparenting, must show in the next read in exactly the bits a
// fresh walk of the chain gives.
TEST_F(TransformTest, KeptWorldPoseFollowsEveryChangeUpTheChain) {
    // Rebuilds the leaf's world pose from current local values and compares it with what the leaf
    // reports. The root, middle, leaf order is written into the products, so it can be called only
    // while the middle hangs directly under the root.
    const auto expectFresh = [this](const char* after) {
        const Vector3 position = middle->TransformPoint(leaf->localPosition());
        const Quaternion rotation = root->localRotation() * middle->localRotation() * leaf->localRotation();
        const Matrix4x4 matrix = root->localToWorldMatrix() *
                                 Matrix4x4::TRS(middle->localPosition(), middle->localRotation(), middle->localScale()) *
                                 Matrix4x4::TRS(leaf->localPosition(), leaf->localRotation(), leaf->localScale());
        const Vector3 kept = leaf->position();
        // memcmp is stricter than ==: it also tells 0.0 from -0.0. The expected product must
        // therefore be grouped in the same order as the engine's, since float multiplication is
        // not associative.
        EXPECT_EQ(std::memcmp(&position, &kept, sizeof(Vector3)), 0) << after;
        const Quaternion keptRotation = leaf->rotation();
        EXPECT_EQ(std::memcmp(&rotation, &keptRotation, sizeof(Quaternion)), 0) << after;
        EXPECT_TRUE(leaf->localToWorldMatrix() == matrix) << after;
    };
    expectFresh("first read");
    (void)leaf->position();
    root->SetLocalPosition({4.0f, -1.0f, 2.0f});
    expectFresh("moving the root");
    middle->SetLocalRotation(Quaternion::Euler(10.0f, 20.0f, 30.0f));
    expectFresh("turning the middle");
    root->SetLocalScale({1.0f, 2.0f, 0.5f});
    expectFresh("scaling the root");
    // This changes the leaf's local position, which expectFresh reads again on its next call. The
    // check is that the kept world pose agrees with the new local value, not that it equals (7, 8,
    // 9) exactly.
    leaf->SetPosition({7.0f, 8.0f, 9.0f});
    expectFresh("placing the leaf in world space");

    Transform* other = GameObject::Create("other")->transform();
    other->SetLocalPosition({-3.0f, 0.0f, 5.0f});
    (void)leaf->position();
    // The leaf itself is not touched here; only its grandparent changes. Its pose, read just
    // before, must still be dropped. expectFresh cannot serve while the middle is under another
    // parent, so the two positions are compared directly.
    middle->SetParent(other, false);
    EXPECT_EQ(leaf->position(), middle->TransformPoint(leaf->localPosition()));
    EXPECT_EQ(middle->position(), other->TransformPoint(middle->localPosition()));
    middle->SetParent(root, true);
    expectFresh("reparenting the middle back, world pose kept");
}

// Point and vector transforms keep what they work out from the local values
// between writes; after every kind of write (a rotation or scale set, one
// made by reparenting with the world pose kept, a copy) they must give the
// bits of the quaternion products walked up the chain.
TEST_F(TransformTest, PointAndVectorTransformsFollowEveryLocalWriteInTheSameBits) {
    const auto same = [](Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; };
    // Works out all four transforms for one sample point by plain quaternion steps and demands
    // identical bits from the methods. It reads the parent links on each call, so it fits any
    // chain, whatever its depth.
    const auto check = [&](const Transform* t, const char* after) {
        const Vector3 p(0.5f, -2.0f, 3.0f);
        Vector3 point = p;
        Vector3 vector = p;
        // Going from local to world climbs from the object to its root. Each level scales, then
        // rotates, then translates; the vector skips the translation.
        for (const Transform* up = t; up != nullptr; up = up->parent()) {
            point = up->localPosition() + up->localRotation() * Vector3::Scale(up->localScale(), point);
            vector = up->localRotation() * Vector3::Scale(up->localScale(), vector);
        }
        // The inverse has to undo the outermost level first, so the ancestors are gathered with
        // the root in front.
        std::vector<const Transform*> down;
        for (const Transform* up = t; up != nullptr; up = up->parent()) {
            down.insert(down.begin(), up);
        }
        Vector3 inversePoint = p;
        Vector3 inverseVector = p;
        for (const Transform* level : down) {
            const Vector3 s = level->localScale();
            const Quaternion inverse = Quaternion::Inverse(level->localRotation());
            // The steps are undone in reverse: subtract the position, rotate back, then divide by
            // the scale. The division needs non-zero scale components, which the transforms in
            // this test have. Multiplying by a reciprocal instead could round differently and fail
            // the bit comparison.
            const Vector3 q = inverse * (inversePoint - level->localPosition());
            const Vector3 v = inverse * inverseVector;
            inversePoint = {q.x / s.x, q.y / s.y, q.z / s.z};
            inverseVector = {v.x / s.x, v.y / s.y, v.z / s.z};
        }
        EXPECT_TRUE(same(t->TransformPoint(p), point)) << after;
        EXPECT_TRUE(same(t->TransformVector(p), vector)) << after;
        EXPECT_TRUE(same(t->InverseTransformPoint(p), inversePoint)) << after;
        EXPECT_TRUE(same(t->InverseTransformVector(p), inverseVector)) << after;
    };
    check(leaf, "first use");
    middle->SetLocalRotation(Quaternion::Euler(10.0f, 20.0f, 30.0f));
    check(leaf, "turning the middle");
    leaf->SetRotation(Quaternion::Euler(-40.0f, 5.0f, 60.0f));
    check(leaf, "turning the leaf in world space");
    // Going to a unit scale and back out checks that nothing worked out for one kind of scale
    // survives into the other.
    middle->SetLocalScale(Vector3::One());
    check(leaf, "a unit scale");
    middle->SetLocalScale({0.5f, 1.0f, 4.0f});
    check(leaf, "a non-unit scale again");
    // Keeping the world pose means new local values are written by SetParent rather than by a
    // setter, so this path must refresh the kept values as well.
    leaf->SetParent(root, true);
    check(leaf, "reparented with the world pose kept");
    leaf->SetParent(nullptr, true);
    check(leaf, "made a root with the world pose kept");
    GameObject* copy = Object::Instantiate(leaf->gameObject(), middle);
    check(copy->transform(), "a copy under the middle");
    // Deeper than the chain the inverse transforms gather at once.
    Transform* deep = copy->transform();
    // Twenty links below root, middle and the copy make 23 levels. Even links have unit scale and
    // odd ones stretch y by 1.5, so both kinds alternate along the chain.
    for (int i = 0; i < 20; ++i) {
        deep = Child(deep->gameObject(), "link")->transform();
        deep->SetLocalPosition({0.1f * static_cast<float>(i), 0.0f, 0.2f});
        deep->SetLocalRotation(Quaternion::Euler(3.0f, 5.0f * static_cast<float>(i), 1.0f));
        deep->SetLocalScale({1.0f, i % 2 == 0 ? 1.0f : 1.5f, 1.0f});
    }
    check(deep, "a long chain");
}

// Compares each transform with the matrix chain and then takes it back through its inverse. The
// hand-worked case: local (1, 0, 0) is doubled to (2, 0, 0), turned to (0, 0, -2) and moved by (1,
// 2, 3), giving (1, 2, 1).
TEST_F(TransformTest, PointVectorAndDirectionThroughARotatedNonUniformChain) {
    // By hand: the root turns local +x to world -z and doubles it.
    ExpectNear(root->TransformPoint({1.0f, 0.0f, 0.0f}), {1.0f, 2.0f, 1.0f}, "root point");

    const Matrix4x4 chain = ChainMatrix();
    const Quaternion rotation = root->localRotation() * middle->localRotation() * leaf->localRotation();
    // The origin exposes a missing or unwanted translation, the two unit axes separate the
    // columns, and the last sample mixes all components with a negative sign.
    const Vector3 samples[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.5f, -2.0f, 3.0f}};
    for (const Vector3& p : samples) {
        ExpectNear(leaf->TransformPoint(p), chain.MultiplyPoint3x4(p), "point");
        ExpectNear(leaf->localToWorldMatrix().MultiplyPoint3x4(p), chain.MultiplyPoint3x4(p), "matrix");
        ExpectNear(leaf->InverseTransformPoint(leaf->TransformPoint(p)), p, "point round trip");
        ExpectNear(leaf->worldToLocalMatrix().MultiplyPoint3x4(leaf->TransformPoint(p)), p, "inverse matrix");

        ExpectNear(leaf->TransformVector(p), chain.MultiplyVector(p), "vector (no translation)");
        ExpectNear(leaf->InverseTransformVector(leaf->TransformVector(p)), p, "vector round trip");

        ExpectNear(leaf->TransformDirection(p), rotation * p, "direction (rotation only)");
        // Directions ignore scale, so the length survives even under these stretched parents; for
        // a vector it generally would not.
        EXPECT_NEAR(leaf->TransformDirection(p).Magnitude(), p.Magnitude(), kTolerance);
        ExpectNear(leaf->InverseTransformDirection(leaf->TransformDirection(p)), p, "direction round trip");
    }
    ExpectNear(leaf->position(), chain.MultiplyPoint3x4(Vector3::Zero()), "position");
    ExpectSameRotation(leaf->rotation(), rotation);
    ExpectNear(leaf->forward(), rotation * Vector3::Forward(), "forward");
}

// The middle gets x = 2 * 1 and y = 1 * 3. Its tilt mixes the root's y and z, but both are scaled
// by 1 there, so the tilt leaves the result exact.
TEST_F(TransformTest, LossyScaleAlongTheObjectsOwnAxes) {
    ExpectNear(root->lossyScale(), {2.0f, 1.0f, 1.0f}, "root");
    // The root's x stretch lies along the middle's own x axis (its tilt is about x).
    ExpectNear(middle->lossyScale(), {2.0f, 3.0f, 1.0f}, "middle");
}

TEST_F(TransformTest, WorldWritesRoundTripAndRotationsAreNormalised) {
    leaf->SetPosition({-4.0f, 5.0f, 0.5f});
    ExpectNear(leaf->position(), {-4.0f, 5.0f, 0.5f}, "world position");

    const Quaternion wanted = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    // Three times a unit quaternion is still the same rotation once normalised. Stored as given,
    // it would make the dot product below 9 instead of 1.
    leaf->SetRotation(Quaternion(wanted.x * 3.0f, wanted.y * 3.0f, wanted.z * 3.0f, wanted.w * 3.0f));
    ExpectSameRotation(leaf->rotation(), wanted);
    const Quaternion local = leaf->localRotation();
    EXPECT_NEAR(Quaternion::Dot(local, local), 1.0f, kTolerance);

    // An identity rotation of length 2 must come out with w exactly 1, which shows that the local
    // setter normalises as well as the world one.
    root->SetLocalRotation(Quaternion(0.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(root->localRotation().w, 1.0f);
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseOrTheLocalOne) {
    const Vector3 worldPosition = leaf->position();
    const Quaternion worldRotation = leaf->rotation();
    leaf->SetParent(nullptr);  // world position stays by default
    EXPECT_EQ(leaf->parent(), nullptr);
    ExpectNear(leaf->position(), worldPosition, "kept position");
    ExpectSameRotation(leaf->rotation(), worldRotation);
    // The detached leaf joins the top level after the fixture's root, which holds index 0.
    EXPECT_EQ(leaf->GetSiblingIndex(), 1);

    const Vector3 local = leaf->localPosition();
    // With false the local position is left alone, hence the exact comparison, and the world
    // position moves with the new parent.
    leaf->SetParent(root, false);
    EXPECT_EQ(leaf->localPosition(), local);
    ExpectNear(leaf->position(), root->TransformPoint(local), "local kept");
}

TEST_F(TransformTest, ChildrenKeepTheirOrderAndCyclesAreRefused) {
    Transform* second = Child(root->gameObject(), "second")->transform();
    Transform* third = Child(root->gameObject(), "third")->transform();
    EXPECT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->GetChild(0), middle);
    EXPECT_EQ(third->GetSiblingIndex(), 2);

    // The children start as middle, second, third. This gives third, middle, second; index 99 then
    // gives middle, second, third; the last move gives middle, third, second.
    third->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), third);
    EXPECT_EQ(root->GetChild(1), middle);
    third->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(root->GetChild(2), third);
    second->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(2), second);

    EXPECT_THROW(root->GetChild(3), std::out_of_range);
    EXPECT_THROW(root->GetChild(-1), std::out_of_range);
    // Neither a descendant nor the object itself may become its parent, as the upward walks would
    // then never end. The refused calls must leave the root without a parent.
    EXPECT_THROW(root->SetParent(leaf), std::invalid_argument);
    EXPECT_THROW(root->SetParent(root), std::invalid_argument);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_TRUE(leaf->IsChildOf(root));
    EXPECT_EQ(leaf->root(), root);
}

TEST_F(TransformTest, ReparentingChangesActiveStateAndScene) {
    GameObject* sleeping = GameObject::Create("sleeping");
    sleeping->SetActive(false);
    Probe* probe = AddProbe(leaf->gameObject(), log);
    // Drops what was logged while the probe was added, so that the final list holds only the
    // callbacks caused by reparenting.
    log.clear();

    // The leaf's own active flag is not changed; the inactive parent alone switches it off. Moving
    // back under the root restores it, with exactly one OnDisable and one OnEnable.
    leaf->SetParent(sleeping->transform());
    EXPECT_FALSE(leaf->gameObject()->activeInHierarchy());
    EXPECT_FALSE(probe->isActiveAndEnabled());
    leaf->SetParent(root);
    EXPECT_TRUE(probe->isActiveAndEnabled());
    EXPECT_THAT(log, ::testing::ElementsAre("leaf.OnDisable", "leaf.OnEnable"));
}

TEST_F(TransformTest, RectTransformPlacesItsRectangleByAnchors) {
    GameObject* panel = GameObject::Create<RectTransform>("panel");
    auto* parentRect = static_cast<RectTransform*>(panel->transform());
    parentRect->SetSizeDelta({200.0f, 100.0f});
    parentRect->SetPosition({10.0f, 20.0f, 0.0f});
    EXPECT_EQ(parentRect->rect(), Rect(-100.0f, -50.0f, 200.0f, 100.0f));

    GameObject* item = GameObject::Create<RectTransform>("item");
    item->transform()->SetParent(panel->transform(), false);
    auto* rect = static_cast<RectTransform*>(item->transform());
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetPivot({0.0f, 1.0f});
    rect->SetSizeDelta({-20.0f, -10.0f});
    rect->SetAnchoredPosition({5.0f, -5.0f});
    // The anchors span the whole parent, so the size is the parent's plus the delta: 200 - 20 =
    // 180 by 100 - 10 = 90. With the pivot at the top left, the rectangle runs from y = -90 to 0.
    EXPECT_EQ(rect->rect(), Rect(0.0f, -90.0f, 180.0f, 90.0f));
    // The anchor reference for pivot (0, 1) is the parent's top-left corner, (-100, 50); adding
    // (5, -5) gives (-95, 45).
    ExpectNear(rect->localPosition(), {-95.0f, 45.0f, 0.0f}, "local position");

    std::array<Vector3, 4> corners;
    rect->GetWorldCorners(corners);
    // The parent's position (10, 20) puts the pivot corner at (-85, 65); the others follow from
    // the size 180 by 90.
    ExpectNear(corners[0], {-85.0f, -25.0f, 0.0f}, "bottom-left");
    ExpectNear(corners[1], {-85.0f, 65.0f, 0.0f}, "top-left");
    ExpectNear(corners[2], {95.0f, 65.0f, 0.0f}, "top-right");
    ExpectNear(corners[3], {95.0f, -25.0f, 0.0f}, "bottom-right");

    // The parent grows: the child keeps its anchored position and follows.
    parentRect->SetSizeDelta({300.0f, 100.0f});
    // The width becomes 300 - 20 = 280, and the parent's left edge moves to -150, so the local x
    // becomes -150 + 5 = -145.
    EXPECT_EQ(rect->rect(), Rect(0.0f, -90.0f, 280.0f, 90.0f));
    EXPECT_EQ(rect->anchoredPosition(), Vector2(5.0f, -5.0f));
    ExpectNear(rect->localPosition(), {-145.0f, 45.0f, 0.0f}, "followed");

    // Writing the local position writes the anchored position back.
    rect->SetLocalPosition({-150.0f, 50.0f, 2.0f});
    // The position (-150, 50) is the anchor reference itself, so the offset is zero. The z value
    // has no anchored counterpart and is kept as written.
    EXPECT_EQ(rect->anchoredPosition(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(rect->localPosition().z, 2.0f);
}

}  // namespace
}  // namespace engine::test
