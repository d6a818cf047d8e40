/*
 * Reads focus and buttons from the live screen hierarchy and turns a button name into a click at a
 * screen position. Both focus walks start at the manager's current root, look at the top of each
 * child stack and go down only through screens that have focus. The button list and the press draw
 * on the same collection, so they agree on what can be pressed. No result is kept between calls,
 * so a list taken before a click or an update may no longer hold after it.
 */
#include "ui/screens/ScreenDriver.h"

#include <algorithm>
#include <array>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/views/UIView.h"

namespace kiln {

namespace {

// The focused screens from the root down, parents before their children.
void CollectFocused(UIViewController& controller, std::vector<UIViewController*>& out) {
    const ReadOnlyStackCollection& stacks = controller.Children();
    for (int i = 0; i < stacks.Count(); ++i) {
        UIViewController* top = stacks[i].Peek();
        // An empty stack or an unfocused top ends that branch: nothing beneath an unfocused screen
        // is collected, even if it reports focus itself.
        if (top != nullptr && top->HasFocus()) {
            out.push_back(top);
            CollectFocused(*top, out);
        }
    }
}

UIViewController* DeepestFocused(UIViewController& controller) {
    const ReadOnlyStackCollection& stacks = controller.Children();
    // Counts down so that the last focused stack wins. With stacks 0 and 2 focused, the search
    // goes into 2 and does not come back to 0.
    for (int i = stacks.Count() - 1; i >= 0; --i) {
        UIViewController* top = stacks[i].Peek();
        if (top != nullptr && top->HasFocus()) return DeepestFocused(*top);
    }
    // With no focused child the controller is its own answer, so the result is never null and the
    // recursion ends here.
    return &controller;
}

}  // namespace

UIViewController* ScreenDriver::FocusedScreen() const {
    UIRootViewController* root = mManager.CurrentRoot();
    if (root == nullptr || !root->HasFocus()) return nullptr;
    UIViewController* deepest = DeepestFocused(*root);
    // The root only holds screens, so reaching no further than it counts as no focused screen.
    return deepest == root ? nullptr : deepest;
}

std::string ScreenDriver::FocusedScreenName() const {
    const UIViewController* screen = FocusedScreen();
    return screen != nullptr ? screen->name() : std::string();
}

std::vector<engine::Button*> ScreenDriver::PressableButtons() const {
    std::vector<engine::Button*> buttons;
    UIRootViewController* root = mManager.CurrentRoot();
    if (root == nullptr || !root->HasFocus()) return buttons;
    std::vector<UIViewController*> focused;
    CollectFocused(*root, focused);
    // A parent's view holds its children's views: each button is taken once.
    for (UIViewController* screen : focused) {
        UIView* view = screen->View();
        // Skips only this view's own search; focused child screens have their own entries in the
        // list and are still checked.
        if (view == nullptr || !view->gameObject()->activeInHierarchy()) continue;
        for (engine::Button* button : view->gameObject()->GetComponentsInChildren<engine::Button>()) {
            if (!button->IsInteractable() || !button->isActiveAndEnabled()) continue;
            if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) buttons.push_back(button);
        }
    }
    return buttons;
}

std::vector<std::string> ScreenDriver::Buttons() const {
    std::vector<std::string> names;
    for (engine::Button* button : PressableButtons()) {
        const std::string& name = button->gameObject()->name();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

bool ScreenDriver::Press(const std::string& buttonName) {
    engine::Button* target = nullptr;
    for (engine::Button* button : PressableButtons()) {
        // No break here: a later match replaces an earlier one, so with matches at positions 1 and
        // 4 the button at 4 is clicked.
        if (button->gameObject()->name() == buttonName) target = button;
    }
    if (target == nullptr) return false;
    auto* rect = dynamic_cast<engine::RectTransform*>(target->transform());
    if (rect == nullptr) return false;
    std::array<engine::Vector3, 4> corners{};
    // Corners 0 and 2 are taken as opposite, so their average is the centre: (100, 50) and (300,
    // 110) give a click at (200, 80).
    rect->GetWorldCorners(corners);
    bool fired = false;
    const engine::Ref<engine::Button> held(target);
    // The click goes to a position, not to this button, so only this listener shows whether the
    // button received it. It captures a local by reference and must be gone before the method
    // returns if the button lives on.
    const int listener = target->onClick.AddListener([&fired] { fired = true; });
    // Overlay canvases: world space is screen space.
    mInput.Click({(corners[0].x + corners[2].x) / 2.0f, (corners[0].y + corners[2].y) / 2.0f});
    // The click may have destroyed the button's screen.
    if (engine::Button* alive = held.Get()) alive->onClick.RemoveListener(listener);
    return fired;
}

}  // namespace kiln
