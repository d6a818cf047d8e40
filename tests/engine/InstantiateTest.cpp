/*
 * Checks what Object::Instantiate makes of a live object tree: where the copy's references point,
 * which state it carries over, which lifecycle hooks run and in what order, and when copying is
 * refused. The components defined here supply the Clone that the copying relies on. Tests build a
 * template in the active scene, instantiate it, usually under a parent, and compare the copy with
 * its original. The hook tests read the fixture's log, which has to be cleared after setup so that
 * it holds only what the copying or the next frame caused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/scene/RectTransform.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

class Label : public Component {
public:
    // Clone has to name its own class: the copy constructor called here decides the type of the
    // result, and a subclass that inherits it gets a plain Label.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Label>(*this); }
    std::string text;
};

// A widget with references of every kind: to a sibling component, to a child
// object and a component on it, to things outside the tree, and a list.
class Widget : public Component {
public:
    // This copies the fields one by one and knows nothing of the tree, so turning references
    // towards the copy is left to Instantiate.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Widget>(*this); }

    Ref<Label> _text;
    Ref<GameObject> _child;
    Ref<Label> _childLabel;
    Ref<Transform> _self;
    Ref<Label> _external;
    std::vector<Ref<Label>> _list;
    int _value = 0;

    // What Awake saw, to show it runs after the remap.
    GameObject* awakeSawChild = nullptr;

protected:
    // Reads the reference at the earliest hook, where one not yet remapped would still give the
    // template's child.
    void Awake() override { awakeSawChild = _child.Get(); }
};

class ForgotClone : public Label {};  // inherits Label's Clone: a copy would be sliced

using InstantiateTest = SceneTest;

TEST_F(InstantiateTest, InternalReferencesPointIntoTheCopyAndExternalOnesStay) {
    GameObject* outside = GameObject::Create("outside");
    Label* externalLabel = outside->AddComponent<Label>();

    GameObject* root = GameObject::Create("template");
    Label* rootLabel = root->AddComponent<Label>();
    rootLabel->text = "title";
    GameObject* child = Child(root, "child");
    Label* childLabel = child->AddComponent<Label>();
    Widget* widget = root->AddComponent<Widget>();
    widget->_text = rootLabel;
    widget->_child = child;
    widget->_childLabel = childLabel;
    widget->_self = root->transform();
    widget->_external = externalLabel;
    // Internal, external and internal again, so each element must be judged on its own and not the
    // list as a whole.
    widget->_list = {rootLabel, externalLabel, childLabel};
    widget->_value = 7;

    GameObject* parent = GameObject::Create("parent");
    // Passing a component copies the whole object it sits on, children included, and returns the
    // matching component of the copy.
    Widget* copy = Object::Instantiate(widget, parent->transform());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, widget);
    GameObject* copyRoot = copy->gameObject();
    GameObject* copyChild = copyRoot->transform()->GetChild(0)->gameObject();

    EXPECT_EQ(copyRoot->transform()->parent(), parent->transform());
    EXPECT_EQ(copyRoot->name(), "template");
    EXPECT_EQ(copy->_value, 7);
    EXPECT_EQ(copy->_text.Get(), copyRoot->GetComponent<Label>());
    EXPECT_EQ(copy->_text->text, "title");
    EXPECT_EQ(copy->_child.Get(), copyChild);
    EXPECT_EQ(copy->_childLabel.Get(), copyChild->GetComponent<Label>());
    EXPECT_EQ(copy->_self.Get(), copyRoot->transform());
    // The outside label is not part of the copied tree, so there is no counterpart to point at and
    // the reference stays.
    EXPECT_EQ(copy->_external.Get(), externalLabel);
    ASSERT_EQ(copy->_list.size(), 3u);
    EXPECT_EQ(copy->_list[0].Get(), copy->_text.Get());
    EXPECT_EQ(copy->_list[1].Get(), externalLabel);
    EXPECT_EQ(copy->_list[2].Get(), copy->_childLabel.Get());
    // Must be the copy's child; the template's child here would mean Awake ran before the remap.
    EXPECT_EQ(copy->awakeSawChild, copyChild);

    // The original is untouched.
    EXPECT_EQ(widget->_text.Get(), rootLabel);
    EXPECT_EQ(widget->_list[2].Get(), childLabel);
    EXPECT_NE(copyRoot->GetInstanceID(), root->GetInstanceID());
}

TEST_F(InstantiateTest, CopyKeepsLocalPoseStateAndRunsHooksInTreeOrder) {
    GameObject* root = GameObject::Create("root");
    root->SetTag("Prop");
    root->SetLayer(5);
    root->transform()->SetLocalPosition({1.0f, 2.0f, 3.0f});
    AddProbe(root, log, "root");
    GameObject* sleeping = Child(root, "sleeping");
    // Made inactive before its probe is added; neither this object nor its copy may show up in the
    // log.
    sleeping->SetActive(false);
    AddProbe(sleeping, log, "sleeping");
    GameObject* awake = Child(root, "awake");
    AddProbe(awake, log, "awake");
    // Drops what the template's own probes logged, so the next check sees the copy's hooks alone.
    log.clear();

    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10.0f, 0.0f, 0.0f});
    GameObject* copy = Object::Instantiate(root, parent->transform());
    EXPECT_THAT(log, ElementsAre("root.Awake", "root.OnEnable", "awake.Awake", "awake.OnEnable"));
    EXPECT_EQ(copy->tag(), "Prop");
    EXPECT_EQ(copy->layer(), 5);
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(1.0f, 2.0f, 3.0f));
    // The local pose is kept and the parent's added: x is 10 + 1 = 11, while y and z stay 2 and 3.
    EXPECT_EQ(copy->transform()->position(), Vector3(11.0f, 2.0f, 3.0f));
    GameObject* copySleeping = copy->transform()->GetChild(0)->gameObject();
    EXPECT_FALSE(copySleeping->activeSelf());
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 2);  // root and parent; the copy is a child

    log.clear();
    Frame();
    // No frame has run yet, so the template and the copy both start in this one. Each phase
    // finishes for all four active probes, the template's two first, before the next phase begins.
    EXPECT_THAT(log, ElementsAre("root.Start", "awake.Start", "root.Start", "awake.Start", "root.Update",
                                 "awake.Update", "root.Update", "awake.Update", "root.LateUpdate", "awake.LateUpdate",
                                 "root.LateUpdate", "awake.LateUpdate"));
}

// The inherited Clone yields a Label where a ForgotClone is needed, and Instantiate must refuse
// that instead of keeping a sliced copy.
TEST_F(InstantiateTest, ComponentWithoutItsOwnCloneIsRefusedAndNothingIsLeft) {
    GameObject* root = GameObject::Create("root");
    root->AddComponent<ForgotClone>();
    EXPECT_THROW(Object::Instantiate(root), std::logic_error);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1);
    // The one Label found is the ForgotClone itself, which derives from Label; a leftover copy
    // would make it two.
    EXPECT_EQ(Object::FindObjectsOfType<Label>(true).size(), 1u);
}

TEST_F(InstantiateTest, NullOrDestroyedOriginalOrParentIsRefused) {
    EXPECT_THROW(Object::Instantiate<GameObject>(nullptr), std::invalid_argument);
    GameObject* root = GameObject::Create("root");
    GameObject* gone = GameObject::Create("gone");
    // Inside a frame a destroyed object's memory is still there to be asked.
    int refused = 0;
    // The object is destroyed and used again within the same hook call, once as the original and
    // once as the parent, so two refusals are expected.
    engine.AddFrameHook(FrameHook::Input, [&] {
        if (!gone->IsAlive()) return;
        Object::DestroyImmediate(gone);
        try {
            Object::Instantiate(gone);
        } catch (const std::invalid_argument&) {
            ++refused;
        }
        try {
            Object::Instantiate(root, gone->transform());
        } catch (const std::invalid_argument&) {
            ++refused;
        }
    });
    Frame();
    EXPECT_EQ(refused, 2);
    // Only "root" is left: "gone" was destroyed, and neither refused call left a copy in the
    // scene.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1);
}

TEST_F(InstantiateTest, LiveRectTransformTreeIsCopiedWithItsLayout) {
    GameObject* canvas = GameObject::Create<RectTransform>("canvas");
    auto* canvasRect = static_cast<RectTransform*>(canvas->transform());
    canvasRect->SetSizeDelta({400.0f, 200.0f});
    GameObject* cell = GameObject::Create<RectTransform>("cell");
    cell->transform()->SetParent(canvas->transform(), false);
    auto* cellRect = static_cast<RectTransform*>(cell->transform());
    cellRect->SetAnchorMin({0.0f, 0.0f});
    cellRect->SetAnchorMax({1.0f, 0.0f});
    cellRect->SetSizeDelta({0.0f, 50.0f});
    cellRect->SetAnchoredPosition({0.0f, 25.0f});

    GameObject* copy = Object::Instantiate(cell, canvas->transform());
    // The cast shows that the copy has a RectTransform of its own and not a plain Transform; the
    // checks below need it.
    auto* copyRect = dynamic_cast<RectTransform*>(copy->transform());
    ASSERT_NE(copyRect, nullptr);
    EXPECT_EQ(copyRect->anchoredPosition(), cellRect->anchoredPosition());
    // The copy and the original share the same canvas, so equal layout settings must give equal
    // rectangles.
    EXPECT_EQ(copyRect->rect(), cellRect->rect());
    EXPECT_EQ(copyRect->localPosition(), cellRect->localPosition());
    // The cell is the canvas's first child at index 0, and the copy is added after it.
    EXPECT_EQ(copyRect->GetSiblingIndex(), 1);
}

}  // namespace
}  // namespace engine::test
