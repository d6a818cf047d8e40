#pragma once

#include "engine/routines/Routine.h"

namespace kiln {

// Small waits that routines of every subsystem use: co_await CoroutineUtils::WaitForSeconds(1.5f);
// Each counts down by the current frame's time step, when it starts and at
// each resumption, and ends once nothing is left; a wait of 0 seconds or less
// ends at once, without a frame.
class CoroutineUtils {
public:
    CoroutineUtils() = delete;

    // Scaled frame time: it stands still while the game's time scale is 0.
    static engine::Routine WaitForSeconds(float seconds);
    // Unscaled frame time: it runs on while the game's time scale is 0.
    static engine::Routine WaitForSecondsRealtime(float seconds);
};

}  // namespace kiln
