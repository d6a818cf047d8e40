/*
 * Keeps at most one timing, the last one reported, in a slot shared by the whole process; a query
 * copies it out and leaves it there until the next report or a reset.
 */
#include "engine/loop/FrameTimingManager.h"

#include <optional>

namespace engine {

namespace {

std::optional<FrameTiming>& Latest() {
    static std::optional<FrameTiming> latest;
    return latest;
}

}  // namespace

void FrameTimingManager::CaptureFrameTimings() {}

std::uint32_t FrameTimingManager::GetLatestTimings(std::span<FrameTiming> timings) {
    if (!Latest() || timings.empty()) {
        return 0;
    }
    timings[0] = *Latest();
    return 1;
}

void FrameTimingManager::ReportFrameTiming(FrameTiming timing) { Latest() = timing; }

void FrameTimingManager::Reset() { Latest().reset(); }

}  // namespace engine
