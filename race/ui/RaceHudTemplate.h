#pragma once

#include "engine/scene/Transform.h"
#include "race/ui/RaceView.h"

namespace kiln {

// The race HUD as the race screens lay it out by default: a screen canvas
// with the input module, the five touch buttons (steer left and right at the
// lower left, brake and accelerator at the lower right, restart at the top),
// the speed, time and checkpoint texts, the off-track warning, the pause
// button and the view's segments ("Idle", "Countdown", "Show", "Go",
// "Finished"). Built in code: the look is authored, the wiring is not.
struct RaceHud {
    engine::GameObject* Root = nullptr;
    RaceView* View = nullptr;
    TouchButtonsInputBinding* Buttons = nullptr;
    RaceHUDElements* Elements = nullptr;
    LocalisedText* CheckpointsText = nullptr;
    LocalisedText* OffTrackText = nullptr;

    // The screen point at the centre of a button's touch area.
    static engine::Vector2 CentreOf(const TouchButton& button);
};

// The countdown segment lasts this long; the view scrubs it by the race clock.
constexpr double kHudCountdownLength = 3.0;

RaceHud CreateRaceHud(engine::Transform* parent = nullptr);

// One named segment per state on a new player on the object.
PlayablesController& AddHudStates(engine::GameObject& object, std::initializer_list<const char*> states,
                                  double length = 0.25);

}  // namespace kiln
