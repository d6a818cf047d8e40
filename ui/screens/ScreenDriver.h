#pragma once

#include <string>
#include <vector>

namespace engine {
class Button;
class InputModule;
}  // namespace engine

namespace kiln {

class UIScreenManager;
class UIViewController;

// Drives a screen hierarchy headless, the way a player's taps would: which
// screen has focus, which buttons can be pressed on the screens that have
// focus, and a press as a click through the event system (so a covered or
// disabled button does not fire).
class ScreenDriver {
public:
    ScreenDriver(UIScreenManager& manager, engine::InputModule& input) : mManager(manager), mInput(input) {}

    // The deepest screen with focus under the current root (the top of its
    // last child stack that has focus), or null while nothing has focus.
    UIViewController* FocusedScreen() const;
    // Its name, empty for none.
    std::string FocusedScreenName() const;
    // The object names of the active, interactable buttons in the views of
    // every screen that has focus, in hierarchy order; a name shown twice
    // is listed once.
    std::vector<std::string> Buttons() const;
    // Clicks the centre of the named button; true when its click fired.
    // The last of several buttons of that name (the one drawn on top) is
    // pressed.
    bool Press(const std::string& buttonName);

private:
    std::vector<engine::Button*> PressableButtons() const;

    UIScreenManager& mManager;
    engine::InputModule& mInput;
};

}  // namespace kiln
