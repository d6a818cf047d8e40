/*
 * Counts waits down by frame time, including the frame they start in: with steps of 0.5, a wait of
 * 1.0 ends after two frames.
 */
#include "core/app/CoroutineUtils.h"

#include "engine/loop/Time.h"

namespace kiln {

engine::Routine CoroutineUtils::WaitForSeconds(float seconds) {
    float remaining = seconds;
    while (remaining > 0.0f) {
        remaining -= engine::Time::deltaTime();
        co_await engine::WaitForNextFrame{};
    }
}

engine::Routine CoroutineUtils::WaitForSecondsRealtime(float seconds) {
    float remaining = seconds;
    while (remaining > 0.0f) {
        remaining -= engine::Time::unscaledDeltaTime();
        co_await engine::WaitForNextFrame{};
    }
}

}  // namespace kiln
