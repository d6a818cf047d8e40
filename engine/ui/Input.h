#pragma once

namespace engine {

enum class KeyCode { Escape, Return, Space, Backspace };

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
};

}  // namespace engine
