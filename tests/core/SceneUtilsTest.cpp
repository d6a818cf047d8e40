/*
 * Checks geometry and hierarchy helpers against small scenes built for the purpose. Boxes and
 * planes are mapped through transforms and compared with hand-worked values or with their mapped
 * points. Name searches, tree walks, bounds and layer changes run on one fixed tree, where the
 * order in which children were added decides which match comes first. The rectangle tests put a
 * panel under a scaled and rotated canvas, then move its pivot or clamp it and check where it ends
 * up.
 */
#include "core/math/TransformExtensionMethods.h"
#include "core/scene/ComponentUtils.h"
#include "core/scene/RectTransformUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/rendering/Renderer.h"
#include "engine/scene/RectTransform.h"
#include "tests/engine/SceneTestSupport.h"

namespace kiln {
namespace {

using engine::Bounds;
using engine::GameObject;
using engine::Quaternion;
using engine::Rect;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::test::Child;

// The looser default tolerance leaves room for rounding through chained rotations and scales.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using TransformExtensionsTest = engine::test::SceneTest;

TEST_F(TransformExtensionsTest, TransformBoundsHoldsTheTransformedBox) {
    // By hand: yaw 90 turns local x to world -z; scale (2, 1, 3).
    Transform* t = GameObject::Create("t")->transform();
    t->SetPosition({1.0f, 2.0f, 3.0f});
    t->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    t->SetLocalScale({2.0f, 1.0f, 3.0f});
    Bounds local;
    local.center = {1.0f, 0.0f, 0.0f};
    local.extents = {1.0f, 2.0f, 0.5f};
    // Centre: (1, 0, 0) scales to (2, 0, 0), turns to (0, 0, -2) and moves to (1, 2, 1). Extents:
    // (1, 2, 0.5) scales to (2, 2, 1.5), and the turn swaps x and z to give (1.5, 2, 2).
    const Bounds world = TransformExtensionMethods::TransformBounds(*t, local);
    ExpectNear(world.center, {1.0f, 2.0f, 1.0f});
    ExpectNear(world.extents, {1.5f, 2.0f, 2.0f});
    // A quarter-turn box maps back exactly.
    const Bounds back = TransformExtensionMethods::InverseTransformBounds(*t, world);
    ExpectNear(back.center, local.center);
    ExpectNear(back.extents, local.extents);

    // In general: the smallest box holding the eight transformed corners,
    // here under a parent, with rotation and non-uniform scale at both levels.
    Transform* child = Child(t->gameObject(), "child")->transform();
    const Vector3 eulers[] = {{0.0f, 0.0f, 0.0f}, {30.0f, 45.0f, 10.0f}, {-70.0f, 200.0f, 33.0f}};
    for (const Vector3& e : eulers) {
        // The child also inherits the yaw and scale of t, so the two levels together can shear the
        // box, which a single rotation and scale could not describe.
        child->SetLocalRotation(Quaternion::Euler(e));
        child->SetLocalScale({0.5f, 2.0f, 1.5f});
        child->SetLocalPosition({0.0f, -1.0f, 2.0f});
        const Bounds b = TransformExtensionMethods::TransformBounds(*child, local);
        // Starts as a zero-size box on a real corner, so that no point outside the transformed box
        // gets included.
        Bounds corners(child->TransformPoint(local.center - local.extents), Vector3::Zero());
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose the side on x, y and z: i = 5 gives (1, -1, 1). i = 0
            // is the starting corner again and changes nothing.
            const Vector3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
            corners.Encapsulate(child->TransformPoint(local.center + Vector3::Scale(sign, local.extents)));
        }
        ExpectNear(b.Min(), corners.Min());
        ExpectNear(b.Max(), corners.Max());
    }
}

TEST_F(TransformExtensionsTest, TransformPlaneKeepsPointsOnTheirPlane) {
    Transform* parent = GameObject::Create("parent")->transform();
    parent->SetPosition({0.0f, 5.0f, 0.0f});
    parent->SetLocalScale({1.0f, 2.0f, 1.0f});
    // y = 1 locally is y = 7 in the world.
    const Plane up = TransformExtensionMethods::TransformPlane(*parent, Plane::FromNormal(Vector3::Up(), 1.0f));
    ExpectNear(up.Normal, Vector3::Up());
    // D is the offset along the normal, and the point at local height 1 lands at 1 * 2 + 5 = 7.
    EXPECT_NEAR(up.D, 7.0f, 1e-5f);

    // x = -y locally; under scale (2, 1, 1) the world normal is (1, 2, 0) normalised, not the scaled normal.
    Transform* t = Child(parent->gameObject(), "t")->transform();
    t->SetLocalScale({2.0f, 0.5f, 1.0f});
    t->SetLocalRotation(Quaternion::Euler(20.0f, -35.0f, 60.0f));
    t->SetLocalPosition({3.0f, 0.0f, -1.0f});
    const Plane local = Plane::FromNormal(Vector3(1.0f, 1.0f, 0.0f).Normalized(), 0.5f);
    const Plane world = TransformExtensionMethods::TransformPlane(*t, local);
    // The distance checks below measure real distances only if the normal has unit length.
    EXPECT_NEAR(world.Normal.Magnitude(), 1.0f, 1e-5f);
    // The local normal has no z part, so Forward lies in the plane, and u, perpendicular to both,
    // does too. Any mix of the two added to Origin() therefore stays on the plane.
    const Vector3 u = Vector3::Cross(local.Normal, Vector3::Forward());
    const Vector3 onPlane[] = {local.Origin(), local.Origin() + u * 3.0f, local.Origin() + Vector3::Forward() * -2.0f,
                               local.Origin() + u - Vector3::Forward()};
    for (const Vector3& p : onPlane) {
        EXPECT_NEAR(world.CalculateDistanceToPlane(t->TransformPoint(p)), 0.0f, 1e-4f);
    }
    // Sides are kept.
    EXPECT_GT(world.CalculateDistanceToPlane(t->TransformPoint(local.Origin() + local.Normal)), 0.0f);
    EXPECT_LT(world.CalculateDistanceToPlane(t->TransformPoint(local.Origin() - local.Normal)), 0.0f);
}

// root
//   A
//     Wheel_FL
//     Target            (depth 2)
//   B  (named "Target")
//     Body
//   Wheel_RR
//     Target
class ComponentUtilsTest : public engine::test::SceneTest {
protected:
    // The order of creation is the order of siblings, and the expected results of the searches and
    // walks depend on it.
    ComponentUtilsTest() {
        root = GameObject::Create("root");
        a = Child(root, "A");
        wheelFL = Child(a, "Wheel_FL");
        aTarget = Child(a, "Target");
        b = Child(root, "Target");
        body = Child(b, "Body");
        wheelRR = Child(root, "Wheel_RR");
        rrTarget = Child(wheelRR, "Target");
    }

    // Two of these names mislead: b is the object called "Target", and three objects in the tree
    // share that name.
    GameObject *root, *a, *wheelFL, *aTarget, *b, *body, *wheelRR, *rrTarget;
};

TEST_F(ComponentUtilsTest, NameSearches) {
    EXPECT_EQ(ComponentUtils::FindFirstInChildren(root, "root"), root);
    EXPECT_EQ(ComponentUtils::FindFirstInChildren(root, "Target"), aTarget);  // depth first beats shallower B
    EXPECT_EQ(ComponentUtils::FindFirstInChildren(root, "target"), nullptr);  // case-sensitive
    // The starting object itself is a candidate, ahead of its children.
    EXPECT_EQ(ComponentUtils::FindFirstInChildren(b, "Target"), b);
    // The last match in the same depth-first order, which here is the Target under Wheel_RR.
    EXPECT_EQ(ComponentUtils::FindLastInChildren(root, "Target"), rrTarget);
    EXPECT_EQ(ComponentUtils::FindLastInChildren(a, "Wheel_FL"), wheelFL);
    EXPECT_EQ(ComponentUtils::FindLastInChildren(root, "none"), nullptr);

    struct PrefixCase {
        const char* prefix;
        int maxDepth;
        GameObject* expected;
    };
    // Depth counts from the start object: 0 looks at root alone and -1 sets no limit. At depth 1,
    // Wheel_FL is out of reach, so the later but shallower Wheel_RR is found; at depth 2, Wheel_FL
    // comes first again.
    const PrefixCase prefixes[] = {{"Wheel", -1, wheelFL}, {"Wheel", 2, wheelFL}, {"Wheel", 1, wheelRR},
                                   {"Wheel", 0, nullptr},  {"ro", 0, root},       {"Bo", 1, nullptr},
                                   {"Bo", 2, body}};
    for (const PrefixCase& c : prefixes) {
        EXPECT_EQ(ComponentUtils::FindFirstInChildrenPrefix(root, c.prefix, c.maxDepth), c.expected)
            << c.prefix << " " << c.maxDepth;
    }
    // Matches anywhere in the name: "_R" fits only Wheel_RR, while "eel" fits both wheels and
    // gives the first.
    EXPECT_EQ(ComponentUtils::FindFirstInChildrenContains(root, "_R"), wheelRR);
    EXPECT_EQ(ComponentUtils::FindFirstInChildrenContains(root, "eel"), wheelFL);

    EXPECT_EQ(ComponentUtils::FindFirstInParents(rrTarget, "root"), root);
    EXPECT_EQ(ComponentUtils::FindFirstInParents(rrTarget, "Target"), rrTarget);
    EXPECT_EQ(ComponentUtils::FindFirstInParents(body, "Target"), b);
    // Only the chain Wheel_FL, A, root is searched, so the sibling called "Target" is not found.
    EXPECT_EQ(ComponentUtils::FindFirstInParents(wheelFL, "Target"), nullptr);

    // A null start is an error and throws, unlike a name without a match, which gives null.
    EXPECT_THROW(ComponentUtils::FindFirstInChildren(nullptr, "x"), std::invalid_argument);
}

// A parent comes before its children, and a whole branch before the next sibling. The walk runs
// alongside the loop body instead of listing the tree up front.
TEST_F(ComponentUtilsTest, VisitAllChildrenIsALazyPreOrder) {
    std::vector<std::string> names;
    for (Transform* t : ComponentUtils::VisitAllChildren(root->transform())) {
        names.push_back(t->gameObject()->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"root", "A", "Wheel_FL", "Target", "Target", "Body", "Wheel_RR",
                                               "Target"}));

    // Children added while walking are picked up, since counts are read at each step.
    names.clear();
    for (Transform* t : ComponentUtils::VisitAllChildren(root->transform())) {
        const std::string name = t->gameObject()->name();
        names.push_back(name);
        // "Late" joins the branch being walked and comes right after Body; "Last" joins root and
        // comes after the Wheel_RR branch. A child count saved earlier would miss them.
        if (name == "Body") {
            Child(b, "Late");
            Child(root, "Last");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"root", "A", "Wheel_FL", "Target", "Target", "Body", "Late",
                                               "Wheel_RR", "Target", "Last"}));

    std::vector<std::string> leaf;
    for (Transform* t : ComponentUtils::VisitAllChildren(body->transform())) {
        leaf.push_back(t->gameObject()->name());
    }
    EXPECT_EQ(leaf, (std::vector<std::string>{"Body"}));
}

TEST_F(ComponentUtilsTest, RenderBoundsHoldDescendantPositionsAndRenderers) {
    a->transform()->SetLocalPosition({-2.0f, 0.0f, 1.0f});
    wheelFL->transform()->SetLocalPosition({0.0f, -1.0f, 0.0f});  // world (-2, -1, 1)
    rrTarget->transform()->SetPosition({3.0f, 4.0f, -5.0f});
    // There are no renderers yet, so positions alone span the box: the low x and y come from
    // Wheel_FL at (-2, -1, 1), while the low z and all but one of the high values come from
    // rrTarget at (3, 4, -5).
    const Bounds plain = ComponentUtils::GetRenderBounds(root);
    ExpectNear(plain.Min(), {-2.0f, -1.0f, -5.0f});
    ExpectNear(plain.Max(), {3.0f, 4.0f, 1.0f});

    // A lone object without a renderer gives a box of zero size at its position.
    EXPECT_EQ(ComponentUtils::GetRenderBounds(body).Size(), Vector3::Zero());

    auto* renderer = body->AddComponent<engine::Renderer>();
    // The second argument is the full size, so this box runs from 9 to 11 in y. Only the upper y
    // of the total grows, from 4 to 11.
    renderer->SetBounds(Bounds(Vector3(0.0f, 10.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f)));
    const Bounds drawn = ComponentUtils::GetRenderBounds(root);
    ExpectNear(drawn.Min(), {-2.0f, -1.0f, -5.0f});
    ExpectNear(drawn.Max(), {3.0f, 11.0f, 1.0f});
}

TEST_F(ComponentUtilsTest, SetLayerRecursivelyReportsChanges) {
    wheelRR->SetLayer(5);
    // The flag is passed in and out: a call sets it when some layer changed, so one flag can
    // gather the result of several calls, and the caller clears it in between.
    bool updated = false;
    ComponentUtils::SetLayerRecursively(wheelRR, 5, updated);
    EXPECT_TRUE(updated);  // the object was already there, its child was not
    EXPECT_EQ(rrTarget->layer(), 5);

    updated = false;
    ComponentUtils::SetLayerRecursively(wheelRR, 5, updated);
    EXPECT_FALSE(updated);

    ComponentUtils::SetLayerRecursively(root, 7, updated);
    EXPECT_TRUE(updated);
    // Includes the Wheel_RR branch, which was on layer 5 before, so existing layers are
    // overwritten.
    for (Transform* t : ComponentUtils::VisitAllChildren(root->transform())) {
        EXPECT_EQ(t->gameObject()->layer(), 7);
    }
    // Never set back to false.
    ComponentUtils::SetLayerRecursively(root, 7, updated);
    EXPECT_TRUE(updated);
}

TEST_F(ComponentUtilsTest, FrameworkPathAndGetOrAdd) {
    // Paths start with a slash and include the root's own name.
    EXPECT_EQ(framework::ComponentUtils::GetPath(root->transform()), "/root");
    EXPECT_EQ(framework::ComponentUtils::GetPath(wheelFL->transform()), "/root/A/Wheel_FL");

    auto* first = framework::ComponentUtils::GetOrAddComponent<engine::Renderer>(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(framework::ComponentUtils::GetOrAddComponent<engine::Renderer>(a), first);
    // The second call must not have added another renderer beside the one it returned.
    EXPECT_EQ(a->GetComponents<engine::Renderer>().size(), 1u);
}

class RectTransformUtilsTest : public engine::test::SceneTest {
protected:
    RectTransformUtilsTest() {
        canvas = static_cast<RectTransform*>(GameObject::Create<RectTransform>("canvas")->transform());
        canvas->SetSizeDelta({800.0f, 600.0f});
        // Scale and rotation make canvas units differ from world units, so a pivot correction
        // worked out in the wrong space would move the corners.
        canvas->SetLocalScale({2.0f, 2.0f, 1.0f});
        canvas->SetLocalRotation(Quaternion::Euler(0.0f, 0.0f, 30.0f));
        panel = static_cast<RectTransform*>(GameObject::Create<RectTransform>("panel")->transform());
        // Passing false keeps the panel's local values instead of its world pose, so it takes on
        // the canvas's scale and rotation.
        panel->SetParent(canvas, false);
        panel->SetSizeDelta({100.0f, 50.0f});
        panel->SetAnchoredPosition({10.0f, 20.0f});
    }

    RectTransform* canvas;
    RectTransform* panel;
};

TEST_F(RectTransformUtilsTest, SetPivotKeepsTheRectangleInPlace) {
    std::array<Vector3, 4> before;
    panel->GetWorldCorners(before);
    const Vector2 pivots[] = {{0.0f, 0.0f}, {1.0f, 0.25f}, {0.5f, 1.0f}};
    for (const Vector2& pivot : pivots) {
        // The pivots build on one another, while the corners are compared with the very first
        // ones, so an error would add up.
        RectTransformUtils::SetPivot(*panel, pivot);
        EXPECT_EQ(panel->pivot(), pivot);
        std::array<Vector3, 4> after;
        panel->GetWorldCorners(after);
        for (int i = 0; i < 4; ++i) {
            ExpectNear(after[i], before[i], 1e-3f);
        }
    }
    // Pivot (0.5, 1): the anchored position now names the top-centre.
    EXPECT_NEAR(panel->anchoredPosition().x, 10.0f, 1e-3f);
    // Going from the middle to the top edge is half the height, 25, so 20 becomes 45. The canvas
    // scale of 2 does not enter, as anchored positions are in canvas units.
    EXPECT_NEAR(panel->anchoredPosition().y, 45.0f, 1e-3f);
}

TEST_F(RectTransformUtilsTest, ClampToBoundsPerAxis) {
    // The panel's own rectangle is (-50, -25) to (50, 25) about its pivot.
    const Rect bounds(0.0f, 0.0f, 400.0f, 300.0f);
    struct Case {
        Rect bounds;
        Vector2 anchored;
        Vector2 clamped;
    };
    // For a panel of 100 by 50, the pivot may range from 50 to 350 in x and 25 to 275 in y. In
    // bounds 80 wide the limits cross, 50 against 30, and the low one wins. The last case does the
    // same in y: 5 + 25 = 30 against 45 - 25 = 20.
    const Case cases[] = {{bounds, {10.0f, 20.0f}, {50.0f, 25.0f}},
                          {bounds, {200.0f, 100.0f}, {200.0f, 100.0f}},
                          {bounds, {390.0f, 290.0f}, {350.0f, 275.0f}},
                          {Rect(0.0f, 0.0f, 80.0f, 300.0f), {70.0f, 400.0f}, {50.0f, 275.0f}},  // too narrow: low edge
                          {Rect(-10.0f, 5.0f, 400.0f, 40.0f), {0.0f, 0.0f}, {40.0f, 30.0f}}};  // too low: low edge
    for (const Case& c : cases) {
        panel->SetAnchoredPosition(c.anchored);
        RectTransformUtils::ClampToBounds(*panel, c.bounds);
        EXPECT_EQ(panel->anchoredPosition(), c.clamped) << c.anchored.x << ", " << c.anchored.y;
    }

    auto* area = static_cast<RectTransform*>(GameObject::Create<RectTransform>("area")->transform());
    area->SetSizeDelta({400.0f, 300.0f});
    // With its pivot at the low corner, the area's own rectangle is (0, 0) to (400, 300), the same
    // as the bounds above, so the same limits apply to this overload.
    area->SetPivot({0.0f, 0.0f});
    panel->SetAnchoredPosition({390.0f, -5.0f});
    RectTransformUtils::ClampToBounds(*panel, *area);
    EXPECT_EQ(panel->anchoredPosition(), Vector2(350.0f, 25.0f));
}

}  // namespace
}  // namespace kiln
