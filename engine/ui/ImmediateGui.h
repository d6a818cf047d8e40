#pragma once

#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"

namespace engine {

// Whatever draws itself in the immediate-mode pass: debug overlays and
// authoring scenes, never the game's own screens.
class IImmediateGuiClient {
public:
    virtual ~IImmediateGuiClient() = default;
    virtual void OnGUI() = 0;
};

// The immediate-mode interface, headless: one pass (Draw) asks every
// registered client to draw; what they draw is recorded with the scale in
// force, and buttons report the presses a test or script queued by label.
// Labels and buttons inside an area stack downwards, one line each. Main thread only.
class ImmediateGui {
public:
    enum class Kind { Label, Button };
    struct Element {
        Kind kind = Kind::Label;
        std::string text;
        Rect rect;
        bool enabled = true;
        Vector3 scale = Vector3::One();
    };

    static constexpr float kLineHeight = 20.0f;

    static void Register(IImmediateGuiClient& client);
    static void Unregister(IImmediateGuiClient& client);
    // Clears the record and runs every client's OnGUI in registration order.
    static void Draw();

    static void SetMatrixScale(Vector3 scale);
    static Vector3 MatrixScale();
    static void BeginArea(Rect area);
    static void EndArea();
    static void Label(const std::string& text);
    // True when a press was queued for this label and the button is enabled (the press is used up).
    static bool Button(const std::string& text, bool enabled = true);

    static void QueuePress(const std::string& label);
    static const std::vector<Element>& Elements();
    static void Reset();
};

}  // namespace engine
