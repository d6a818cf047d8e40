#include "engine/ui/Input.h"

#include <array>

#include "engine/loop/Engine.h"
#include "engine/ui/Touchscreen.h"

namespace engine {

namespace {

constexpr int kKeyCount = 4;
constexpr int kNever = -1;

struct InputState {
    std::array<int, kKeyCount> keyFrame{kNever, kNever, kNever, kNever};
    int pointerFrame = kNever;
};

InputState& State() {
    static InputState state;
    return state;
}

// The frame an input raised now belongs to.
int TargetFrame() {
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
    State().keyFrame[index] = TargetFrame();
}

void Input::NotePointerDown() { State().pointerFrame = TargetFrame(); }

void Input::Reset() {
    State() = InputState{};
    Touchscreen::Reset();
}

}  // namespace engine
