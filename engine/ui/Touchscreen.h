#pragma once

#include <array>

#include "engine/math/Vector2.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    // Movement in this frame, pixels.
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// The device's touch screen, fed by tests and scripts as fingers would: a
// finger put down, moved or lifted between frames does so in the next frame,
// inside a frame for the rest of that frame. A lifted finger is listed as
// ended for the frame it lifted in and gone after. Screen points are pixels
// from the lower-left corner. Fixed storage: reading allocates nothing.
class Touchscreen {
public:
    static constexpr int kMaxTouches = 10;

    // Whether the device has a touch screen (handhelds do; tests may say not).
    static bool present();
    static void SetPresent(bool present);

    // The touches of this frame, in the order the fingers went down.
    static int touchCount();
    // std::out_of_range outside 0..touchCount()-1.
    static Touch GetTouch(int index);

    // Each returns false (and changes nothing) for a finger already down, not
    // down, or when all slots are taken.
    static bool Press(int fingerId, Vector2 screenPoint);
    static bool Move(int fingerId, Vector2 screenPoint);
    static bool Release(int fingerId);
    static bool Cancel(int fingerId);
    static void Reset();

private:
    struct Finger {
        bool used = false;
        int fingerId = 0;
        Vector2 position;
        Vector2 delta;
        int downFrame = 0;
        int moveFrame = -1;
        int upFrame = -1;  // -1: still down
        bool canceled = false;
        long order = 0;
    };
    static std::array<Finger, kMaxTouches>& Fingers();
    static bool Listed(const Finger& finger, int frame);
    static Finger* Find(int fingerId);
    static bool End(int fingerId, bool canceled);
};

}  // namespace engine
