/*
 * Keeps scripted input in one shared state. A key or pointer press is stored as the number of the
 * frame it counts for, and the queries compare that stamp with the current frame. Nothing has to
 * clear a press, since its stamp stops matching once the frame count moves on.
 */
#include "engine/ui/Input.h"

#include <array>
#include <stdexcept>

#include "engine/loop/Engine.h"
#include "engine/ui/Touchscreen.h"

namespace engine {

namespace {

constexpr int kKeyCount = 5;
// Negative, so an unpressed key does not match frame 0.
constexpr int kNever = -1;

struct InputState {
    std::array<int, kKeyCount> keyFrame{kNever, kNever, kNever, kNever, kNever};
    int pointerFrame = kNever;
    std::array<bool, 3> mouseButtons{};
    Vector2 mousePosition;
    float scroll = 0.0f;
    DeviceType deviceType = DeviceType::Desktop;
};

InputState& State() {
    static InputState state;
    return state;
}

// The frame an input raised now belongs to.
int TargetFrame() {
    // Between frames the count still names the last one, so the press goes to the next: after
    // frame 7 it is stamped 8, inside frame 7 it is stamped 7. Having no current engine counts as
    // between frames.
    const bool inFrame = Engine::HasCurrent() && Engine::Current().inFrame();
    return Time::frameCount() + (inFrame ? 0 : 1);
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) { return State().keyFrame[static_cast<int>(key)] == Time::frameCount(); }

bool Input::anyKeyDown() {
    const int frame = Time::frameCount();
    for (int keyFrame : State().keyFrame) {
        if (keyFrame == frame) return true;
    }
    return State().pointerFrame == frame;
}

void Input::PressKey(KeyCode key) {
    const int index = static_cast<int>(key);
    if (index < 0 || index >= kKeyCount) {
        throw std::invalid_argument("Input: unknown key");
    }
    // Only the latest press of a key is kept; a new one overwrites the stamp.
    State().keyFrame[index] = TargetFrame();
}

void Input::NotePointerDown() { State().pointerFrame = TargetFrame(); }

// An unknown button reads as not held, while setting one throws.
bool Input::GetMouseButton(int button) {
    return button >= 0 && button < 3 && State().mouseButtons[static_cast<std::size_t>(button)];
}
Vector2 Input::mousePosition() { return State().mousePosition; }
float Input::mouseScrollDelta() { return State().scroll; }
void Input::SetMouseButton(int button, bool held) {
    if (button < 0 || button >= 3) throw std::invalid_argument("Input: unknown mouse button");
    State().mouseButtons[static_cast<std::size_t>(button)] = held;
}
void Input::SetMousePosition(Vector2 position) { State().mousePosition = position; }
void Input::SetMouseScrollDelta(float steps) { State().scroll = steps; }
DeviceType Input::deviceType() { return State().deviceType; }
void Input::SetDeviceType(DeviceType type) { State().deviceType = type; }

void Input::Reset() {
    State() = InputState{};
    // The touch screen keeps its own state, so replacing InputState alone would leave its fingers
    // behind.
    Touchscreen::Reset();
}

}  // namespace engine
