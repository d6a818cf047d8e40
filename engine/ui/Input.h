#pragma once

#include "engine/math/Vector2.h"

namespace engine {

enum class KeyCode { Escape, Return, Space, Backspace, R };

enum class DeviceType { Unknown, Handheld, Console, Desktop };

// Keys from a scripted source. A key pressed between frames is down during
// the next frame; one pressed inside a frame is down for the rest of that
// frame. The device's back button reports Escape.
class Input {
public:
    static bool GetKeyDown(KeyCode key);
    // Any key, button or tap went down this frame.
    static bool anyKeyDown();

    static void PressKey(KeyCode key);
    static void PressBackButton() { PressKey(KeyCode::Escape); }
    // A pointer press counts for anyKeyDown; the input module reports it.
    static void NotePointerDown();
    // Keys, pointer and the touch screen.
    static void Reset();

    // The mouse, as a script holds it: buttons 0 (left) and 1 (right) held,
    // the pointer in screen pixels, the wheel's steps this frame.
    static bool GetMouseButton(int button);
    static Vector2 mousePosition();
    static float mouseScrollDelta();
    static void SetMouseButton(int button, bool held);
    static void SetMousePosition(Vector2 position);
    static void SetMouseScrollDelta(float steps);

    // What kind of device this is; desktop unless a script says otherwise.
    static DeviceType deviceType();
    static void SetDeviceType(DeviceType type);
};

}  // namespace engine
