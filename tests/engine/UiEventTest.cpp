/*
 * Feeds simulated pointer and key input through the event system and checks which objects receive
 * which events, and in what order. A listener component appends one line per event to a log shared
 * by the test, so a whole gesture is compared as one list of strings. Raycasting orders the
 * graphics under a point, and the input module passes presses, clicks and drags up the hierarchy
 * to an object that handles them. Pointer positions are in screen pixels while elements are placed
 * around the canvas centre.
 */
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine::test {
namespace {

// Logs "<object>.<event>" for every pointer event.
class PointerLog : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    // The copy keeps the same log pointer, so a cloned listener writes into the same list as its
    // source.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<PointerLog>(*this); }
    std::vector<std::string>* log = nullptr;

    void OnPointerDown(PointerEventData&) override { Write("down"); }
    void OnPointerUp(PointerEventData&) override { Write("up"); }
    void OnPointerClick(PointerEventData&) override { Write("click"); }
    void OnPointerEnter(PointerEventData&) override { Write("enter"); }
    void OnPointerExit(PointerEventData&) override { Write("exit"); }
    void OnBeginDrag(PointerEventData&) override { Write("begin"); }
    // The delta is the movement since the previous pointer event, not since the press, and the
    // cast drops its fraction.
    void OnDrag(PointerEventData& data) override {
        Write("drag(" + std::to_string(static_cast<int>(data.delta.x)) + ")");
    }
    void OnEndDrag(PointerEventData&) override { Write("end"); }

private:
    // Needs log to be set first, which Listen does right after adding the component.
    void Write(const std::string& event) { log->push_back(gameObject()->name() + "." + event); }
};

class UiEvents : public UiTest {
protected:
    // A full-size image at the screen centre (canvas space).
    GameObject* ImageAt(GameObject* parent, const std::string& name, Vector2 center, Vector2 size) {
        GameObject* object = Element(parent, name, center, size);
        // The image is what a raycast can hit; a bare Element takes no hits itself but can still
        // receive events from a child.
        object->AddComponent<Image>();
        return object;
    }
    PointerLog* Listen(GameObject* object) {
        auto* listener = object->AddComponent<PointerLog>();
        listener->log = &log;
        return listener;
    }
    // The middle of the 1000 x 2000 screen, which is canvas position (0, 0).
    static constexpr Vector2 kCentre{500.0f, 1000.0f};
};

TEST_F(UiEvents, TopmostByHierarchyThenSortOrder) {
    GameObject* back = ImageAt(rootObject, "Back", {}, {400.0f, 400.0f});
    GameObject* front = ImageAt(rootObject, "Front", {}, {200.0f, 200.0f});
    GameObject* child = ImageAt(back, "BackChild", {}, {100.0f, 100.0f});
    // Drawing goes depth first, Back, BackChild, Front, and the hits come in the reverse of that
    // order.
    std::vector<Graphic*> hits = EventSystem::RaycastAll(kCentre);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]->gameObject(), front);
    EXPECT_EQ(hits[1]->gameObject(), child);
    EXPECT_EQ(hits[2]->gameObject(), back);

    // A nested canvas sorting above wins whatever its place in the hierarchy.
    auto* overlay = back->AddComponent<Canvas>();
    // Without the override the nested canvas would keep the sorting of its parent. BackChild lies
    // under this canvas too, so it rises together with Back.
    overlay->SetOverrideSorting(true);
    overlay->SetSortingOrder(5);
    hits = EventSystem::RaycastAll(kCentre);
    EXPECT_EQ(hits[0]->gameObject(), child);
    EXPECT_EQ(hits[1]->gameObject(), back);
    EXPECT_EQ(hits[2]->gameObject(), front);
    // Only the part of the back image outside the front one.
    hits = EventSystem::RaycastAll({500.0f + 150.0f, 1000.0f});
    // At 150 from the centre the point is inside Back (half width 200) but outside Front (100) and
    // BackChild (50).
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->gameObject(), back);
}

// Panel has no graphic, so the hit lands on Icon, which has no listener, and the events climb from
// there. Root also listens but gets just the enter, because Panel has already taken the press.
TEST_F(UiEvents, DispatchGoesToTheNearestAncestorWithAHandler) {
    GameObject* panel = Element(rootObject, "Panel", {}, {400.0f, 400.0f});
    GameObject* icon = ImageAt(panel, "Icon", {}, {100.0f, 100.0f});
    Listen(panel);
    GameObject* outer = rootObject;
    Listen(outer);
    module->Click(kCentre);
    // Enter goes to every object entered; the press and click to the nearest.
    EXPECT_EQ(log, (std::vector<std::string>{"Panel.enter", "Root.enter", "Panel.down", "Panel.up", "Panel.click"}));
    (void)icon;
}

// Each filter is switched off again before the next is tried, so every result has a single cause.
TEST_F(UiEvents, FilteringByRaycastTargetGroupsRaycasterAndModule) {
    GameObject* back = ImageAt(rootObject, "Back", {}, {400.0f, 400.0f});
    GameObject* front = ImageAt(rootObject, "Front", {}, {200.0f, 200.0f});
    Listen(back);
    Listen(front);
    auto topmost = [] {
        const std::vector<Graphic*> hits = EventSystem::RaycastAll(kCentre);
        return hits.empty() ? std::string("none") : hits.front()->gameObject()->name();
    };
    EXPECT_EQ(topmost(), "Front");
    front->GetComponent<Image>()->SetRaycastTarget(false);
    EXPECT_EQ(topmost(), "Back");
    front->GetComponent<Image>()->SetRaycastTarget(true);
    auto* group = front->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    EXPECT_EQ(topmost(), "Back");
    group->blocksRaycasts = true;
    front->SetActive(false);
    EXPECT_EQ(topmost(), "Back");
    front->SetActive(true);
    // This is the root canvas's raycaster, so without it neither image can be hit.
    raycaster->SetEnabled(false);
    EXPECT_EQ(topmost(), "none");
    raycaster->SetEnabled(true);

    module->SetEnabled(false);
    EXPECT_FALSE(module->Click(kCentre));
    // A disabled module sends nothing at all, not even an enter. The raycasts above wrote nothing
    // either, since they query without dispatching.
    EXPECT_TRUE(log.empty());
    module->SetEnabled(true);
    EXPECT_TRUE(module->Click(kCentre));
    EXPECT_EQ(log.back(), "Front.click");
}

TEST_F(UiEvents, ClickNeedsTheUpOverTheObjectThatTookTheDown) {
    // A covers screen x 250 to 350 and B covers 650 to 750.
    GameObject* a = ImageAt(rootObject, "A", {-200.0f, 0.0f}, {100.0f, 100.0f});
    GameObject* b = ImageAt(rootObject, "B", {200.0f, 0.0f}, {100.0f, 100.0f});
    Listen(a);
    Listen(b);
    module->dragThreshold = 1000.0f;  // no drag in this test
    module->PointerDown({300.0f, 1000.0f});
    module->PointerMove({700.0f, 1000.0f});
    module->PointerUp({700.0f, 1000.0f});
    // The up still goes to A, which took the down, although the pointer is now over B; that
    // mismatch is why no click follows.
    EXPECT_EQ(log, (std::vector<std::string>{"A.enter", "A.down", "A.exit", "B.enter", "A.up"}));
    log.clear();
    module->PointerDown({700.0f, 1000.0f});
    module->PointerUp({710.0f, 1000.0f});
    // The pointer was left over B, so there is no second enter, and 710 is still inside B.
    EXPECT_EQ(log, (std::vector<std::string>{"B.down", "B.up", "B.click"}));
}

// The move to 5 stays below the threshold and the move to 15 passes it. The first drag reports 10,
// from 5 to 15, and the next reports 5. The list took both the press and the drag, so it still
// gets its click.
TEST_F(UiEvents, DragPastTheThreshold) {
    GameObject* list = ImageAt(rootObject, "List", {}, {400.0f, 400.0f});
    Listen(list);
    module->PointerDown(kCentre);
    module->PointerMove(kCentre + Vector2(5.0f, 0.0f));
    module->PointerMove(kCentre + Vector2(15.0f, 0.0f));
    module->PointerMove(kCentre + Vector2(20.0f, 0.0f));
    module->PointerUp(kCentre + Vector2(20.0f, 0.0f));
    EXPECT_EQ(log, (std::vector<std::string>{"List.enter", "List.down", "List.begin", "List.drag(10)", "List.drag(5)",
                                             "List.up", "List.click", "List.end"}));
}

// The button handles the press but not the drag, so the drag climbs to List. List's log has no
// down or click because the button took the press.
TEST_F(UiEvents, ADragTakenByAParentCancelsTheChildsClick) {
    GameObject* list = ImageAt(rootObject, "List", {}, {400.0f, 400.0f});
    Listen(list);
    GameObject* cell = ImageAt(list, "Cell", {}, {100.0f, 100.0f});
    auto* button = cell->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });
    module->PointerDown(kCentre);
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
    module->PointerMove(kCentre + Vector2(30.0f, 0.0f));
    // The press ends when the list takes the drag.
    EXPECT_NE(button->currentSelectionState(), SelectionState::Pressed);
    // The release is back over the button, so its position alone would have allowed a click.
    module->PointerUp(kCentre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"List.enter", "List.begin", "List.drag(30)", "List.end"}));
}

TEST_F(UiEvents, ButtonClicksOnlyWhileInteractable) {
    GameObject* object = ImageAt(rootObject, "Button", {}, {200.0f, 100.0f});
    auto* button = object->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });
    module->Click(kCentre);
    EXPECT_EQ(clicks, 1);
    // The group sits on the root, so this checks that the button obeys an ancestor's setting as
    // well as its own flag.
    auto* group = rootObject->AddComponent<CanvasGroup>();
    group->interactable = false;
    module->Click(kCentre);
    EXPECT_EQ(clicks, 1);
    group->interactable = true;
    button->SetInteractable(false);
    module->Click(kCentre);
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    module->Click(kCentre);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiEvents, BackKeyAndAnyKeyAreDownForOneFrame) {
    Input::PressBackButton();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));  // belongs to the next frame
    std::vector<bool> seen;
    GameObject* reader = GameObject::Create("Reader");
    auto* probe = AddProbe(reader, unread);
    // Each frame adds two entries, Escape and then any key, so two frames give four values.
    probe->onUpdate = [&seen](Probe&) {
        seen.push_back(Input::GetKeyDown(KeyCode::Escape));
        seen.push_back(Input::anyKeyDown());
    };
    Frame();
    Frame();
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));

    // A tap counts as any key but not as Escape.
    seen.clear();
    module->PointerDown(kCentre);
    Frame();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace engine::test
