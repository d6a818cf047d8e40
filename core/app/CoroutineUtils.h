#pragma once

#include <stdexcept>

#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"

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

    // Until the animation-sequence controller is done: disabled (or gone, or
    // on an inactive object, where its director cannot advance), finished or
    // looping. Checked when it starts and at each resumption. A template so
    // that this layer needs no UI types: any component with IsFinished() and
    // IsLooping() will do. A null controller throws std::invalid_argument.
    template <typename TController>
    static engine::Routine WaitForPlayablesController(TController* controller) {
        if (controller == nullptr) {
            throw std::invalid_argument("CoroutineUtils::WaitForPlayablesController: the controller is null");
        }
        // Held weakly from here on: the controller may be destroyed while we wait.
        return WaitForPlayablesControllerRoutine(engine::Ref<TController>(controller));
    }

private:
    template <typename TController>
    static engine::Routine WaitForPlayablesControllerRoutine(engine::Ref<TController> controller) {
        for (;;) {
            TController* current = controller.Get();
            if (current == nullptr || !current->isActiveAndEnabled() || current->IsFinished() ||
                current->IsLooping()) {
                co_return;
            }
            co_await engine::WaitForNextFrame{};
        }
    }
};

}  // namespace kiln
