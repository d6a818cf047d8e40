/*
 * Simulates a touch screen with a fixed table of finger slots. Press, Move and End stamp a slot
 * with the frame their input belongs to, and the readers work out listing and phase by comparing
 * those stamps with the current frame, so no per-frame update is needed. Writers use TargetFrame
 * and readers Time::frameCount(), which is why input given between frames shows up in the next
 * one.
 */
#include "engine/ui/Touchscreen.h"

#include <stdexcept>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/ui/Input.h"

namespace engine {

namespace {

struct State {
    bool present = true;
    long nextOrder = 0;
};

State& Global() {
    static State state;
    return state;
}

// The frame an input raised now belongs to (as for keys).
int TargetFrame() {
    // With frameCount() at 10, input raised inside the frame is stamped 10, and input raised
    // between frames 11.
    const bool inFrame = Engine::HasCurrent() && Engine::Current().inFrame();
    return Time::frameCount() + (inFrame ? 0 : 1);
}

}  // namespace

std::array<Touchscreen::Finger, Touchscreen::kMaxTouches>& Touchscreen::Fingers() {
    static std::array<Finger, kMaxTouches> fingers;
    return fingers;
}

bool Touchscreen::present() { return Global().present; }
void Touchscreen::SetPresent(bool present) { Global().present = present; }

bool Touchscreen::Listed(const Finger& finger, int frame) {
    // A finger down in frame 5 and up in 8 is listed in frames 5 to 8 and gone in 9.
    return finger.used && finger.downFrame <= frame && (finger.upFrame < 0 || finger.upFrame >= frame);
}

Touchscreen::Finger* Touchscreen::Find(int fingerId) {
    const int frame = TargetFrame();
    for (Finger& finger : Fingers()) {
        // Checked against the target frame, so a finger pressed between frames can be moved at
        // once. One lifted in that frame is still found, which makes Press refuse its id until a
        // later frame.
        if (finger.used && finger.fingerId == fingerId && (finger.upFrame < 0 || finger.upFrame >= frame)) {
            return &finger;
        }
    }
    return nullptr;
}

int Touchscreen::touchCount() {
    const int frame = Time::frameCount();
    int count = 0;
    for (const Finger& finger : Fingers()) count += Listed(finger, frame) ? 1 : 0;
    return count;
}

Touch Touchscreen::GetTouch(int index) {
    const int frame = Time::frameCount();
    // Fingers in the order they went down.
    const Finger* chosen = nullptr;
    // Each pass picks the lowest order above the previous pick, which avoids sorting or
    // allocating. Orders start at 0, so -1 lets the first one through.
    long after = -1;
    for (int seen = 0; seen <= index; ++seen) {
        chosen = nullptr;
        for (const Finger& finger : Fingers()) {
            if (!Listed(finger, frame) || finger.order <= after) continue;
            if (chosen == nullptr || finger.order < chosen->order) chosen = &finger;
        }
        if (chosen == nullptr) throw std::out_of_range("Touchscreen: no touch at that index");
        after = chosen->order;
    }
    Touch touch;
    touch.fingerId = chosen->fingerId;
    touch.position = chosen->position;
    // delta is not cleared when a frame ends, so it holds for this frame just when moveFrame
    // matches.
    const bool moved = chosen->moveFrame == frame;
    touch.deltaPosition = moved ? chosen->delta : Vector2();
    // Lifting outranks moving, and so does going down: a finger pressed and moved in one frame
    // reads Began but still carries its deltaPosition.
    if (chosen->upFrame == frame) {
        touch.phase = chosen->canceled ? TouchPhase::Canceled : TouchPhase::Ended;
    } else if (chosen->downFrame == frame) {
        touch.phase = TouchPhase::Began;
    } else {
        touch.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    return touch;
}

bool Touchscreen::Press(int fingerId, Vector2 screenPoint) {
    if (Find(fingerId) != nullptr) return false;
    const int frame = TargetFrame();
    for (Finger& finger : Fingers()) {
        // A slot whose finger has lifted before this frame is free again.
        if (finger.used && (finger.upFrame < 0 || finger.upFrame >= frame)) continue;
        // Clears the previous finger's stamps; a leftover upFrame would keep the new touch from
        // being listed.
        finger = Finger{};
        finger.used = true;
        finger.fingerId = fingerId;
        finger.position = screenPoint;
        finger.downFrame = frame;
        // Slots are reused in any order, so this rising number, not the slot index, tells which
        // finger went down first.
        finger.order = Global().nextOrder++;
        Input::NotePointerDown();
        return true;
    }
    return false;
}

bool Touchscreen::Move(int fingerId, Vector2 screenPoint) {
    Finger* finger = Find(fingerId);
    if (finger == nullptr || finger->upFrame >= 0) return false;
    const int frame = TargetFrame();
    if (finger->moveFrame != frame) {
        finger->moveFrame = frame;
        finger->delta = Vector2();
    }
    // Moves within one frame add up: x going from 10 to 15 to 12 gives 5 - 3 = 2.
    finger->delta = finger->delta + (screenPoint - finger->position);
    finger->position = screenPoint;
    return true;
}

bool Touchscreen::End(int fingerId, bool canceled) {
    Finger* finger = Find(fingerId);
    if (finger == nullptr || finger->upFrame >= 0) return false;
    // A finger lifted in the frame it went down still shows as down for that
    // frame and ends in the next.
    const int frame = TargetFrame();
    // Down and lifted in frame 5 gives upFrame 6: Began in 5, Ended or Canceled in 6.
    finger->upFrame = frame > finger->downFrame ? frame : finger->downFrame + 1;
    finger->canceled = canceled;
    return true;
}

bool Touchscreen::Release(int fingerId) { return End(fingerId, false); }
bool Touchscreen::Cancel(int fingerId) { return End(fingerId, true); }

// Also makes the screen present again and restarts the press order at 0.
void Touchscreen::Reset() {
    Fingers() = {};
    Global() = State{};
}

}  // namespace engine
